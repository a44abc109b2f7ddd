// SPDX-License-Identifier: MIT
#include "LiveTranscript.h"

#include <QHashFunctions>
#include <algorithm>
#include <memory>
#include <numeric>
#include <utility>
#include <vector>

namespace {

// Tokens as views into the text they were cut from, so that merging allocates little.
using Tokens = std::vector<QStringView>;

enum class CharacterClass { Word, Space, Other };

CharacterClass classOf(char32_t codePoint) {
    if (QChar::isLetterOrNumber(codePoint))
        return CharacterClass::Word;
    if (QChar::isSpace(codePoint))
        return CharacterClass::Space;
    return CharacterClass::Other;
}

bool isRegionalIndicator(char32_t codePoint) {
    return codePoint >= 0x1F1E6 && codePoint <= 0x1F1FF;
}

// Whether `codePoint` continues the user-perceived character before it instead of starting one:
// combining marks, ZERO WIDTH NON-JOINER (inside Persian words, for one), emoji modifiers and tags,
// the pictographs of a sequence joined by ZERO WIDTH JOINER, the second half of a flag, and LF after CR.
// A character takes the class of its first code point.
bool continuesCharacter(char32_t previous, char32_t codePoint, bool openFlag) {
    if (codePoint < 0x300)
        return previous == u'\r' && codePoint == u'\n';
    switch (QChar::category(codePoint)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
        return true;
    default:
        break;
    }
    // A joiner glues pictographs together; after a word-final one (Malayalam, Sinhala) a new character
    // starts.
    const bool joinedPictograph = previous == 0x200D && QChar::category(codePoint) == QChar::Symbol_Other;
    return codePoint == 0x200C || codePoint == 0x200D || joinedPictograph ||
           (codePoint >= 0x1F3FB && codePoint <= 0x1F3FF) || (codePoint >= 0xE0020 && codePoint <= 0xE007F) ||
           (openFlag && isRegionalIndicator(codePoint));
}

// Myers' shortest edit script in linear space: the middle snake of each box splits it into two
// smaller boxes with half the differences each, so the time is O((N+M)·D).
class ShortestEditScript final {
public:
    ShortestEditScript(const Tokens &a, const Tokens &b)
        : m_a(a)
        , m_b(b)
        , m_aHashes(hashes(a))
        , m_bHashes(hashes(b))
        , m_removed(a.size(), false)
        , m_inserted(b.size(), false) {
        compare(0, qsizetype(a.size()), 0, qsizetype(b.size()));
    }

    const std::vector<bool> &removed() const { return m_removed; }
    const std::vector<bool> &inserted() const { return m_inserted; }

private:
    static constexpr qsizetype unreached = -1;

    struct Snake {
        qsizetype xStart, yStart, xEnd, yEnd;
    };

    // Hashes first, so that most unequal tokens differ at the cost of comparing two integers.
    static std::vector<std::size_t> hashes(const Tokens &tokens) {
        std::vector<std::size_t> result;
        result.reserve(tokens.size());
        for (const QStringView token : tokens)
            result.push_back(qHash(token));
        return result;
    }

    bool same(qsizetype i, qsizetype j) const {
        return m_aHashes[std::size_t(i)] == m_bHashes[std::size_t(j)] &&
               m_a[std::size_t(i)] == m_b[std::size_t(j)];
    }

    void compare(qsizetype aLow, qsizetype aHigh, qsizetype bLow, qsizetype bHigh) {
        while (aLow < aHigh && bLow < bHigh && same(aLow, bLow))
            ++aLow, ++bLow;
        while (aLow < aHigh && bLow < bHigh && same(aHigh - 1, bHigh - 1))
            --aHigh, --bHigh;
        if (aLow == aHigh || bLow == bHigh) {
            std::fill(m_removed.begin() + aLow, m_removed.begin() + aHigh, true);
            std::fill(m_inserted.begin() + bLow, m_inserted.begin() + bHigh, true);
            return;
        }
        const Snake snake = middleSnake(aLow, aHigh - aLow, bLow, bHigh - bLow);
        compare(aLow, aLow + snake.xStart, bLow, bLow + snake.yStart);
        compare(aLow + snake.xEnd, aHigh, bLow + snake.yEnd, bHigh);
    }

    // Furthest x on diagonal k (x − y = k) with d differences, from round d − 1 held in `v`; stores it
    // in `v` and returns where its final snake starts and ends (both `unreached` off the box).
    template <typename Same>
    static std::pair<qsizetype, qsizetype> reach(qsizetype *v, qsizetype offset, qsizetype d, qsizetype k,
                                                 qsizetype n, qsizetype m, const Same &same) {
        qsizetype x = d == 0 ? 0 : unreached;
        if (d > 0 && k < d) {
            const qsizetype down = v[offset + k + 1];
            if (down != unreached && down - k <= m)
                x = down;
        }
        if (d > 0 && k > -d) {
            const qsizetype right = v[offset + k - 1];
            if (right != unreached && right < n)
                x = std::max(x, right + 1);
        }
        if (x == unreached) {
            v[offset + k] = unreached;
            return {unreached, unreached};
        }
        const qsizetype start = x;
        while (x < n && x - k < m && same(x, x - k))
            ++x;
        v[offset + k] = x;
        return {start, x};
    }

    Snake middleSnake(qsizetype aLow, qsizetype n, qsizetype bLow, qsizetype m) {
        const auto sameForward = [&](qsizetype x, qsizetype y) { return same(aLow + x, bLow + y); };
        const auto sameBackward = [&](qsizetype x, qsizetype y) {
            return same(aLow + n - 1 - x, bLow + m - 1 - y);
        };
        const qsizetype delta = n - m;
        const bool odd = delta % 2 != 0;
        const qsizetype maxD = (n + m + 1) / 2;
        const qsizetype offset = maxD + 1;
        if (!m_forward) {
            // Left uninitialised: each round writes its diagonals before the next one reads them, and
            // the first box is the largest.
            m_forward = std::make_unique_for_overwrite<qsizetype[]>(std::size_t(2 * offset + 1));
            m_backward = std::make_unique_for_overwrite<qsizetype[]>(std::size_t(2 * offset + 1));
        }
        // The backward search runs on the reversed sequences, where forward diagonal k is delta − k.
        for (qsizetype d = 0;; ++d) {
            for (qsizetype k = -d; k <= d; k += 2) {
                const auto [start, x] = reach(m_forward.get(), offset, d, k, n, m, sameForward);
                const qsizetype kBack = delta - k;
                if (!odd || x == unreached || kBack < 1 - d || kBack > d - 1)
                    continue;
                const qsizetype back = m_backward[offset + kBack];
                if (back != unreached && x + back >= n)
                    return {start, start - k, x, x - k};
            }
            for (qsizetype k = -d; k <= d; k += 2) {
                const auto [start, x] = reach(m_backward.get(), offset, d, k, n, m, sameBackward);
                const qsizetype kForward = delta - k;
                if (odd || x == unreached || kForward < -d || kForward > d)
                    continue;
                const qsizetype forward = m_forward[offset + kForward];
                if (forward != unreached && x + forward >= n)
                    return {n - x, m - (x - k), n - start, m - (start - k)};
            }
        }
    }

    const Tokens &m_a;
    const Tokens &m_b;
    const std::vector<std::size_t> m_aHashes;
    const std::vector<std::size_t> m_bHashes;
    std::vector<bool> m_removed;
    std::vector<bool> m_inserted;
    std::unique_ptr<qsizetype[]> m_forward;
    std::unique_ptr<qsizetype[]> m_backward;
};

Tokens tokensOf(QStringView text) {
    Tokens tokens;
    qsizetype tokenStart = 0;
    CharacterClass tokenClass = CharacterClass::Other;
    char32_t previous = 0;
    bool openFlag = false;
    for (qsizetype index = 0; index < text.size();) {
        char32_t codePoint = text.at(index).unicode();
        qsizetype length = 1;
        if (QChar::isHighSurrogate(codePoint) && index + 1 < text.size() &&
            text.at(index + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text.at(index), text.at(index + 1));
            length = 2;
        }
        if (index == 0 || !continuesCharacter(previous, codePoint, openFlag)) {
            const CharacterClass characterClass = classOf(codePoint);
            if (index > 0 && (characterClass != tokenClass || characterClass == CharacterClass::Other)) {
                tokens.push_back(text.sliced(tokenStart, index - tokenStart));
                tokenStart = index;
            }
            tokenClass = characterClass;
            openFlag = isRegionalIndicator(codePoint);
        } else {
            openFlag = false;
        }
        previous = codePoint;
        index += length;
    }
    if (text.size() > tokenStart)
        tokens.push_back(text.sliced(tokenStart));
    return tokens;
}

QStringList toStrings(Tokens::const_iterator first, Tokens::const_iterator last) {
    QStringList strings;
    strings.reserve(last - first);
    for (; first != last; ++first)
        strings.append(first->toString());
    return strings;
}

QList<LiveTranscript::Edit> editsBetween(const Tokens &oldTokens, const Tokens &newTokens) {
    const ShortestEditScript script(oldTokens, newTokens);
    const std::vector<bool> &removed = script.removed();
    const std::vector<bool> &inserted = script.inserted();

    QList<LiveTranscript::Edit> edits;
    qsizetype o = 0;
    qsizetype n = 0;
    while (o < qsizetype(oldTokens.size()) || n < qsizetype(newTokens.size())) {
        const qsizetype oStart = o;
        const qsizetype nStart = n;
        while (o < qsizetype(oldTokens.size()) && removed[std::size_t(o)])
            ++o;
        while (n < qsizetype(newTokens.size()) && inserted[std::size_t(n)])
            ++n;
        if (o > oStart || n > nStart)
            edits.append(LiveTranscript::Edit{
                oStart, o, toStrings(newTokens.cbegin() + nStart, newTokens.cbegin() + n)});
        if (o < qsizetype(oldTokens.size()))
            ++o;
        if (n < qsizetype(newTokens.size()))
            ++n;
    }
    return edits;
}

} // namespace

void LiveTranscript::rebaseUserEdits(const QString &recognition) {
    if (text == recognized) {
        recognized = recognition;
        text = recognition;
        return;
    }
    const QString newRecognition = recognition; // the argument may be one of the fields
    const Tokens oldTokens = tokensOf(recognized);
    const Tokens newTokens = tokensOf(newRecognition);
    const QList<Edit> recognitionEdits = editsBetween(oldTokens, newTokens);
    const QList<Edit> userEdits = editsBetween(oldTokens, tokensOf(text));

    Tokens result = newTokens;
    // From the last to the first, so that each replacement leaves the earlier positions in place.
    for (auto edit = userEdits.crbegin(); edit != userEdits.crend(); ++edit) {
        const qsizetype newCount = qsizetype(newTokens.size());
        const qsizetype start = mapThroughEdits(edit->lower, recognitionEdits, newCount);
        const qsizetype end = std::max(start, mapThroughEdits(edit->upper, recognitionEdits, newCount));
        const auto at = result.erase(result.cbegin() + start, result.cbegin() + end);
        result.insert(at, edit->replacement.cbegin(), edit->replacement.cend());
    }
    QString merged;
    merged.reserve(std::accumulate(result.cbegin(), result.cend(), qsizetype(0),
                                   [](qsizetype size, QStringView token) { return size + token.size(); }));
    for (const QStringView token : result)
        merged += token;
    text = merged;
    recognized = newRecognition;
}

QStringList LiveTranscript::transcriptTokens(const QString &text) {
    const Tokens tokens = tokensOf(text);
    return toStrings(tokens.cbegin(), tokens.cend());
}

QList<LiveTranscript::Edit> LiveTranscript::tokenEdits(const QStringList &oldTokens,
                                                       const QStringList &newTokens) {
    return editsBetween(Tokens(oldTokens.cbegin(), oldTokens.cend()),
                        Tokens(newTokens.cbegin(), newTokens.cend()));
}

qsizetype LiveTranscript::mapThroughEdits(qsizetype position, const QList<Edit> &edits,
                                          qsizetype newTokenCount) {
    qsizetype shift = 0;
    for (const Edit &edit : edits) {
        if (edit.lower >= position)
            break;
        if (edit.upper >= position)
            return edit.lower + shift + std::min(edit.replacement.size(), position - edit.lower);
        shift += edit.replacement.size() - (edit.upper - edit.lower);
    }
    return std::clamp(position + shift, qsizetype(0), newTokenCount);
}
