// SPDX-License-Identifier: MIT
#include "dictation/LiveTranscript.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using Edit = LiveTranscript::Edit;

// Builds a QString from a UTF-16 literal. Characters beyond U+FFFF arrive as surrogate pairs,
// which are the same code units a QString stores.
QString q(const char16_t *text) {
    return QString::fromUtf16(text);
}

// Turns the literals into the expected token list, keeping their order. An empty list gives an
// empty QStringList.
QStringList tokens(std::initializer_list<const char16_t *> list) {
    QStringList result;
    for (const char16_t *token : list)
        result.append(q(token));
    return result;
}

std::string show(const QString &text) {
    return text.toStdString();
}

// Brackets the list and puts bars between tokens so white space tokens stay visible in failure
// output. For example, a, space, b prints as [a| |b].
std::string show(const QStringList &list) {
    return (u'[' + list.join(u'|') + u']').toStdString();
}

} // namespace

// The expectations show the classes transcriptTokens uses. Letters, digits and combining marks run
// together, along with the zero width non-joiner. A white space run of any mix forms one token.
// Each punctuation mark or emoji cluster stands alone. Digits split around a point, so 3.14 gives
// 3, ., 14. A flag takes two regional indicators, so a fifth, odd one is left as its own token.
TEST(LiveTranscriptTest, TokensFollowUnicodeClasses) {
    struct Case {
        QString text;
        QStringList expected;
    };
    // The empty QString row requires an empty list, not a list holding one empty token.
    const Case cases[] = {
        {q(u"Hi, you  there!"), tokens({u"Hi", u",", u" ", u"you", u"  ", u"there", u"!"})},
        {QString(), {}},
        // Decomposed accents stay inside their word.
        {q(u"cafe\u0301 ok"), tokens({u"cafe\u0301", u" ", u"ok"})},
        // A zero width non-joiner belongs to the letter before it, so a Persian word stays one token.
        {q(u"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645 \u0645\u0646"),
         tokens({u"\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645", u" ", u"\u0645\u0646"})},
        // Letters outside the Basic Multilingual Plane are word characters; emoji are single others,
        // also with a skin-tone modifier or as a joined sequence.
        {q(u"\U0001D400\U0001D401 \U00020000x"), tokens({u"\U0001D400\U0001D401", u" ", u"\U00020000x"})},
        {q(u"a\U0001F600\U0001F600b"), tokens({u"a", u"\U0001F600", u"\U0001F600", u"b"})},
        {q(u"x\U0001F44D\U0001F3FDy"), tokens({u"x", u"\U0001F44D\U0001F3FD", u"y"})},
        {q(u"\U0001F468\u200D\U0001F469!"), tokens({u"\U0001F468\u200D\U0001F469", u"!"})},
        {q(u"\U0001F468\u200D\U0001F469\u200D\u2764\uFE0F"),
         tokens({u"\U0001F468\u200D\U0001F469\u200D\u2764\uFE0F"})},
        // A joiner ending a word does not pull the punctuation after it into the word.
        {q(u"\u0D05\u0D35\u0D28\u0D4D\u200D\u2026"), tokens({u"\u0D05\u0D35\u0D28\u0D4D\u200D", u"\u2026"})},
        {q(u"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7\U0001F1EE"),
         tokens({u"\U0001F1E9\U0001F1EA", u"\U0001F1EB\U0001F1F7", u"\U0001F1EE"})},
        // White space of every kind forms one run; a line break pair is one character.
        {q(u"line\r\n\t next\u00A0end"), tokens({u"line", u"\r\n\t ", u"next", u"\u00A0", u"end"})},
        {q(u"3.14 \u00BD"), tokens({u"3", u".", u"14", u" ", u"\u00BD"})},
        {q(u"\u4F60\u597D\uFF0C\u4E16\u754C"), tokens({u"\u4F60\u597D", u"\uFF0C", u"\u4E16\u754C"})},
        {q(u"..."), tokens({u".", u".", u"."})},
    };
    for (const Case &c : cases) {
        const QStringList result = LiveTranscript::transcriptTokens(c.text);
        EXPECT_EQ(result, c.expected) << show(c.text) << " gave " << show(result);
    }
}

// An Edit replaces the old tokens from lower up to, but not including, upper with its replacement;
// both bounds index the old list. In the third row, old a, space, b and new a, space, bc, space, d
// share a and the space, so b at index 2 becomes {2, 3, [bc, space, d]}. Unchanged tokens separate
// the edits, which come in ascending order, as the last row's two edits show.
TEST(LiveTranscriptTest, EditsBetweenUnchangedTokens) {
    struct Case {
        QString from;
        QString to;
        QList<Edit> expected;
    };
    const Case cases[] = {
        {q(u"a b"), q(u"a b"), {}},
        {q(u"a b"), q(u"a b d"), {Edit{3, 3, tokens({u" ", u"d"})}}},
        {q(u"a b"), q(u"a bc d"), {Edit{2, 3, tokens({u"bc", u" ", u"d"})}}},
        {QString(), q(u"x"), {Edit{0, 0, tokens({u"x"})}}},
        {q(u"x"), QString(), {Edit{0, 1, {}}}},
        {q(u"one two three"),
         q(u"uno two tres"),
         {Edit{0, 1, tokens({u"uno"})}, Edit{4, 5, tokens({u"tres"})}}},
    };
    // tokenEdits works on token lists, so both texts are tokenized with the same rules first.
    for (const Case &c : cases) {
        const auto edits = LiveTranscript::tokenEdits(LiveTranscript::transcriptTokens(c.from),
                                                      LiveTranscript::transcriptTokens(c.to));
        EXPECT_EQ(edits, c.expected) << show(c.from) << " -> " << show(c.to);
    }
}

// mapThroughEdits carries an old token index into the new list. A position inside an edit moves at
// most the replacement's size into it, and a position after an edit shifts by the net change. The
// result is capped at the size passed in. In row four, 5 shifts by 3 - 1 = 2 to 7, then is capped
// at 6. In row three, 4 ends {1, 4}: its offset of 3 is cut to the replacement's 1 token, giving
// 2.
TEST(LiveTranscriptTest, PositionsMapThroughRecognitionEdits) {
    // Only its size, 6, is passed, as the upper bound for every mapped position.
    const QStringList newTokens = tokens({u"a", u" ", u"bc", u" ", u"d", u"!"});
    struct Case {
        qsizetype position;
        QList<Edit> edits;
        qsizetype expected;
    };
    const Case cases[] = {
        // At the start of a changed stretch: the start of its replacement.
        {3, {Edit{3, 3, tokens({u" ", u"d"})}}, 3},
        // Inside or at the end: at most that many tokens into the replacement.
        {3, {Edit{2, 3, tokens({u"bc", u" ", u"d"})}}, 3},
        {4, {Edit{1, 4, tokens({u"x"})}}, 2},
        // After an edit: shifted by what it added or removed, within the new list.
        {5, {Edit{0, 1, tokens({u"a", u"a", u"a"})}}, 6},
        {9, {}, 6},
        {4, {Edit{0, 2, {}}}, 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LiveTranscript::mapThroughEdits(c.position, c.edits, newTokens.size()), c.expected)
            << c.position;
}

// Each row starts from the last recognition and the text the user sees. rebaseUserEdits replays
// the recognizer's change onto the shown text, so the user's deletions, insertions and
// replacements remain. In the appended-word row, the recognizer turns b into bc, space, d while
// the user had added space, c after b. The user's tokens land after bc, giving a bc c d. Where the
// user replaced a word, the recognizer's change to that same stretch loses.
TEST(LiveTranscriptTest, UserEditsSurviveNewRecognitions) {
    struct Case {
        const char *what;
        QString recognized;
        QString shown;
        QString recognition;
        QString expected;
    };
    const Case cases[] = {
        {"no edit, longer", q(u"hello"), q(u"hello"), q(u"hello world"), q(u"hello world")},
        {"no edit, shorter", q(u"hello world"), q(u"hello world"), q(u"help"), q(u"help")},
        {"deleted word stays deleted", q(u"I really like it"), q(u"I like it"), q(u"I really like it a lot"),
         q(u"I like it a lot")},
        {"appended word before later words", q(u"a b"), q(u"a b c"), q(u"a b d"), q(u"a b c d")},
        {"appended word when the last word changes", q(u"a b"), q(u"a b c"), q(u"a bc d"), q(u"a bc c d")},
        {"user replacement wins", q(u"meet at ate"), q(u"meet at 8"), q(u"meet at eight thirty"),
         q(u"meet at 8 thirty")},
        {"user replacement wins over the same word", q(u"meet at ate"), q(u"meet at eight"),
         q(u"meet at eighth"), q(u"meet at eight")},
        {"punctuation survives a change of the next word", q(u"yes I think so"), q(u"yes, I think so"),
         q(u"yes eye think so"), q(u"yes, eye think so")},
        {"empty recognition keeps inserted tokens", q(u"a"), q(u"a b"), QString(), q(u" b")},
        {"white space exactly as typed and recognised", q(u"one two"), q(u"one  two\n"), q(u"one two\tthree"),
         q(u"one  two\n\tthree")},
    };
    for (const Case &c : cases) {
        LiveTranscript transcript{c.recognized, c.shown};
        transcript.rebaseUserEdits(c.recognition);
        EXPECT_EQ(transcript.text, c.expected) << c.what << ": " << show(transcript.text);
        // recognized must become the new recognition, so the next rebase diffs against it rather
        // than against the older one.
        EXPECT_EQ(transcript.recognized, c.recognition) << c.what;
    }
}

// A growing recognition, rebased repeatedly, must keep one set of user edits. The capital T, the
// dropped quick and the added comma all survive while jumps over the dog is appended.
TEST(LiveTranscriptTest, EditsKeptWhileTheTranscriptGrows) {
    LiveTranscript transcript;
    transcript.rebaseUserEdits(q(u"the quick brown fox"));
    // Assigning text directly stands for the user's typing, while recognized still holds the first
    // recognition.
    transcript.text = q(u"The brown fox,");
    for (const char16_t *recognition : {u"the quick brown fox jumps", u"the quick brown fox jumps over",
                                        u"the quick brown fox jumps over the dog"})
        transcript.rebaseUserEdits(q(recognition));
    EXPECT_EQ(transcript.text, q(u"The brown fox, jumps over the dog"));
}

namespace {

// Random texts over pieces that exercise every token class and their joins.
class RandomTexts {
public:
    // A fixed seed gives the same sequence on every run, so a failing round can be reproduced.
    explicit RandomTexts(unsigned seed)
        : m_random(seed) {}

    // Neighbouring pieces can merge into one token, such as a followed by cat, which is what tests
    // the joins between classes.
    QString text(int pieces) {
        QString result;
        for (int i = 0; i < pieces; ++i)
            result += piece();
        return result;
    }

    // Deletes, inserts or replaces a few random stretches of `text`.
    int count(int most) { return std::uniform_int_distribution<int>(0, most)(m_random); }

    // Makes one to three random changes to the token list. Each removes up to two tokens at an
    // index from 0 to the list size and, half the time, inserts a new piece there; an index equal
    // to the size appends. The joined string is returned, so any inserted piece may fuse with its
    // neighbours when retokenized.
    QString edited(const QString &text) {
        QStringList parts = LiveTranscript::transcriptTokens(text);
        const int edits = std::uniform_int_distribution<int>(1, 3)(m_random);
        for (int i = 0; i < edits; ++i) {
            const auto at = std::uniform_int_distribution<qsizetype>(0, parts.size())(m_random);
            const auto length = std::uniform_int_distribution<qsizetype>(
                0, std::min<qsizetype>(2, parts.size() - at))(m_random);
            parts.remove(at, length);
            if (std::uniform_int_distribution<int>(0, 1)(m_random) == 1)
                parts.insert(at, piece());
        }
        return parts.join(QString());
    }

private:
    // Chooses uniformly among sixteen pieces. They cover words, a decomposed accent, a letter
    // beyond U+FFFF, digits, an emoji, several kinds of white space and punctuation.
    QString piece() {
        static const char16_t *const pieces[] = {
            u"a", u"b",  u"cat", u"dog", u"e\u0301", u"\U0001D400", u"42", u"\U0001F600",
            u" ", u"  ", u"\n",  u",",   u".",       u"!",          u"\t", u"\u00A0"};
        const auto index = std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(m_random);
        return q(pieces[index]);
    }

    // One engine serves every draw, so the sequence depends on the order of calls.
    std::mt19937 m_random;
};

// table[i][j] holds the longest common subsequence length of the suffixes a[i..] and b[j..]. The
// extra row and column stay zero for empty suffixes, and filling from the ends means both
// neighbours are already computed. Example: with a = [x, y] and b = [y], the match gives
// table[1][0] = 1, then table[0][0] = max(1, 0) = 1.
qsizetype longestCommonSubsequence(const QStringList &a, const QStringList &b) {
    std::vector<std::vector<qsizetype>> table(std::size_t(a.size() + 1),
                                              std::vector<qsizetype>(std::size_t(b.size() + 1)));
    for (qsizetype i = a.size() - 1; i >= 0; --i)
        for (qsizetype j = b.size() - 1; j >= 0; --j)
            table[i][j] = a[i] == b[j] ? table[i + 1][j + 1] + 1 : std::max(table[i + 1][j], table[i][j + 1]);
    return table[0][0];
}

} // namespace

// There are 400 rounds. Even rounds edit the old text and odd rounds draw an unrelated one, so
// both small and wholesale changes are covered.
TEST(LiveTranscriptTest, RandomTextsAndEdits) {
    RandomTexts random(20261216);
    for (int round = 0; round < 400; ++round) {
        const QString recognized = random.text(random.count(30));
        const QString shown = random.edited(recognized);
        const QString recognition =
            round % 2 == 0 ? random.edited(recognized) : random.text(random.count(30));
        const QStringList oldTokens = LiveTranscript::transcriptTokens(recognized);
        const QStringList newTokens = LiveTranscript::transcriptTokens(recognition);
        // Joining the tokens must give back the text exactly, so tokenizing drops or alters
        // nothing.
        ASSERT_EQ(oldTokens.join(QString()), recognized);
        ASSERT_EQ(newTokens.join(QString()), recognition);

        // The edits are a shortest script: applied from the last they give the new tokens, and they
        // touch exactly the tokens outside a longest common subsequence.
        const QList<Edit> edits = LiveTranscript::tokenEdits(oldTokens, newTokens);
        QStringList applied = oldTokens;
        qsizetype cost = 0;
        // Applying from the last edit backwards leaves the prefix before it untouched, so earlier
        // edits' bounds still point at the right tokens. This relies on the edits being ascending
        // and not overlapping.
        for (auto edit = edits.crbegin(); edit != edits.crend(); ++edit) {
            applied = applied.first(edit->lower) + edit->replacement + applied.sliced(edit->upper);
            // Cost counts removed plus inserted tokens. Tokens in a longest common subsequence
            // need not be touched, so the least possible cost is the two sizes summed minus twice
            // its length. For one two three to uno two tres, that is 5 + 5 - 2 * 3 = 4.
            cost += edit->upper - edit->lower + edit->replacement.size();
        }
        ASSERT_EQ(applied, newTokens) << show(recognized) << " -> " << show(recognition);
        ASSERT_EQ(cost,
                  oldTokens.size() + newTokens.size() - 2 * longestCommonSubsequence(oldTokens, newTokens))
            << show(recognized) << " -> " << show(recognition);

        // With no user edits, the rebased text must equal the recognition exactly.
        LiveTranscript unedited{recognized, recognized};
        unedited.rebaseUserEdits(recognition);
        ASSERT_EQ(unedited.text, recognition);

        // A recognition identical to the last one must leave whatever the user did untouched.
        LiveTranscript sameRecognition{recognized, shown};
        sameRecognition.rebaseUserEdits(recognized);
        ASSERT_EQ(sameRecognition.text, shown) << show(recognized) << " edited to " << show(shown);
    }
}

// Six hundred pieces per side make long, mostly unrelated token lists. This checks that the script
// stays minimal beyond the short random rounds.
TEST(LiveTranscriptTest, UnrelatedLongTextsGiveAShortestScript) {
    RandomTexts random(7);
    const QStringList a = LiveTranscript::transcriptTokens(random.text(600));
    const QStringList b = LiveTranscript::transcriptTokens(random.text(600));
    const QList<Edit> edits = LiveTranscript::tokenEdits(a, b);
    qsizetype cost = 0;
    for (const Edit &edit : edits)
        cost += edit.upper - edit.lower + edit.replacement.size();
    EXPECT_EQ(cost, a.size() + b.size() - 2 * longestCommonSubsequence(a, b));
}
