// SPDX-License-Identifier: MIT
#include "dictation/LiveTranscript.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Tokens as views into the text they were cut from, so that merging allocates little.
using Tokens = std::vector<QStringView>;

// An edit as positions: old tokens [lower, upper) become the new tokens [newLower, newUpper).
struct Span {
    qsizetype lower, upper, newLower, newUpper;
};

enum class CharacterClass { Word, Space, Other };

CharacterClass asciiClassOf(char16_t unit) {
    if ((unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9'))
        return CharacterClass::Word;
    if (unit == u' ' || (unit >= u'\t' && unit <= u'\r'))
        return CharacterClass::Space;
    return CharacterClass::Other;
}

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

// A shortest edit script between two token sequences (which tokens of each are outside a longest
// common subsequence). Myers' linear-space search (the middle snake of each box splits it in two, time
// O((N+M)·D)) serves the common case of few differences; once a box shows many, a bit-parallel longest
// common subsequence table (time O(N·M/64)) takes over, so that two unrelated texts cost no more than
// a quadratic table would. The working memory lives as long as the thread and is reused by every merge,
// so the heap neither grows nor shrinks from one recognition to the next.
class ShortestEditScript final {
public:
    // `sameOld`: `a` is the sequence of the previous call, unchanged since (its hashes are kept).
    void compute(const Tokens &a, const Tokens &b, bool sameOld = false) {
        if (!sameOld)
            hash(a, m_aHashes);
        m_a = &a;
        m_b = &b;
        hash(b, m_bHashes);
        m_removed.assign(a.size(), false);
        m_inserted.assign(b.size(), false);
        compare(0, qsizetype(a.size()), 0, qsizetype(b.size()));
    }

    bool removed(qsizetype i) const { return m_removed[std::size_t(i)]; }
    bool inserted(qsizetype j) const { return m_inserted[std::size_t(j)]; }

private:
    static constexpr qsizetype unreached = -1;

    struct Snake {
        qsizetype xStart, yStart, xEnd, yEnd;
    };

    // Hashes first, so that most unequal tokens differ at the cost of comparing two integers. FNV-1a
    // over the UTF-16 units: tokens are short, and no outside party chooses them to collide.
    static void hash(const Tokens &tokens, std::vector<std::size_t> &hashes) {
        hashes.resize(tokens.size());
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            quint64 value = 0xcbf29ce484222325;
            for (const QChar c : tokens[i])
                value = (value ^ c.unicode()) * 0x100000001b3;
            hashes[i] = std::size_t(value);
        }
    }

    bool same(qsizetype i, qsizetype j) const {
        if (m_aHashes[std::size_t(i)] != m_bHashes[std::size_t(j)])
            return false;
        return equal((*m_a)[std::size_t(i)], (*m_b)[std::size_t(j)]);
    }

    // Tokens are a few characters long: a plain loop beats a library call.
    static bool equal(QStringView a, QStringView b) {
        return a.size() == b.size() && std::equal(a.utf16(), a.utf16() + a.size(), b.utf16());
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
        const std::optional<Snake> snake = middleSnake(aLow, aHigh - aLow, bLow, bHigh - bLow);
        if (!snake) {
            compareByTable(aLow, aHigh, bLow, bHigh);
            return;
        }
        compare(aLow, aLow + snake->xStart, bLow, bLow + snake->yStart);
        compare(aLow + snake->xEnd, aHigh, bLow + snake->yEnd, bHigh);
    }

    // Furthest x on diagonal k (x − y = k) with d differences, from round d − 1 held in `v`; stores it
    // in `v` and returns where its final snake starts and ends (both `unreached` off the box).
    template <typename Same>
    static std::pair<qsizetype, qsizetype> reach(qsizetype *v, qsizetype d, qsizetype k, qsizetype n,
                                                 qsizetype m, const Same &same) {
        qsizetype x = d == 0 ? 0 : unreached;
        if (d > 0 && k < d) {
            const qsizetype down = v[k + 1];
            if (down != unreached && down - k <= m)
                x = down;
        }
        if (d > 0 && k > -d) {
            const qsizetype right = v[k - 1];
            if (right != unreached && right < n)
                x = std::max(x, right + 1);
        }
        if (x == unreached) {
            v[k] = unreached;
            return {unreached, unreached};
        }
        const qsizetype start = x;
        while (x < n && x - k < m && same(x, x - k))
            ++x;
        v[k] = x;
        return {start, x};
    }

    // None once the search has cost about as much as the table would.
    std::optional<Snake> middleSnake(qsizetype aLow, qsizetype n, qsizetype bLow, qsizetype m) {
        const auto sameForward = [&](qsizetype x, qsizetype y) { return same(aLow + x, bLow + y); };
        const auto sameBackward = [&](qsizetype x, qsizetype y) {
            return same(aLow + n - 1 - x, bLow + m - 1 - y);
        };
        const qsizetype delta = n - m;
        const bool odd = delta % 2 != 0;
        const qsizetype offset = (n + m + 1) / 2 + 1;
        const qsizetype tableCost = 8 * n * ((m + 63) / 64) + 1024;
        // Left uninitialised: each round writes its diagonals before the next one reads them, and only
        // the diagonals reached are touched.
        if (m_diagonals < 2 * offset + 1) {
            m_diagonals = 2 * offset + 1;
            m_forward = std::make_unique_for_overwrite<qsizetype[]>(std::size_t(m_diagonals));
            m_backward = std::make_unique_for_overwrite<qsizetype[]>(std::size_t(m_diagonals));
        }
        qsizetype *forward = m_forward.get() + offset;
        qsizetype *backward = m_backward.get() + offset;
        // The backward search runs on the reversed sequences, where forward diagonal k is delta − k.
        for (qsizetype d = 0; d * (n + m) <= tableCost; ++d) {
            for (qsizetype k = -d; k <= d; k += 2) {
                const auto [start, x] = reach(forward, d, k, n, m, sameForward);
                const qsizetype kBack = delta - k;
                if (!odd || x == unreached || kBack < 1 - d || kBack > d - 1)
                    continue;
                const qsizetype back = backward[kBack];
                if (back != unreached && x + back >= n)
                    return Snake{start, start - k, x, x - k};
            }
            for (qsizetype k = -d; k <= d; k += 2) {
                const auto [start, x] = reach(backward, d, k, n, m, sameBackward);
                const qsizetype kForward = delta - k;
                if (odd || x == unreached || kForward < -d || kForward > d)
                    continue;
                const qsizetype forwardX = forward[kForward];
                if (forwardX != unreached && x + forwardX >= n)
                    return Snake{n - x, m - (x - k), n - start, m - (start - k)};
            }
        }
        return std::nullopt;
    }

    // Row i of the table holds, for every column j, whether the longest common subsequence of the
    // first i old and the first j + 1 new tokens is longer than that of the first j (bit clear) or not
    // (bit set); each row follows from the one before with word-wide additions.
    void compareByTable(qsizetype aLow, qsizetype aHigh, qsizetype bLow, qsizetype bHigh) {
        const qsizetype n = aHigh - aLow;
        const qsizetype m = bHigh - bLow;
        const auto words = std::size_t((m + 63) / 64);
        indexNewTokens(bLow, bHigh);
        m_rows.resize(std::size_t(n + 1) * words);
        std::fill_n(m_rows.begin(), words, ~quint64(0));
        m_match.assign(words, 0);
        m_masks.clear();
        for (qsizetype i = 0; i < n; ++i) {
            const quint64 *match = matchOf(aLow + i, words);
            const quint64 *previous = m_rows.data() + std::size_t(i) * words;
            quint64 *row = m_rows.data() + std::size_t(i + 1) * words;
            quint64 carry = 0;
            for (std::size_t w = 0; w < words; ++w) {
                const quint64 v = previous[w];
                const quint64 sum = v + (v & match[w]);
                const quint64 withCarry = sum + carry;
                carry = quint64(sum < v) | quint64(withCarry < sum);
                row[w] = withCarry | (v & ~match[w]);
            }
            if (match == m_match.data())
                std::fill(m_match.begin(), m_match.end(), 0);
        }

        // From the end of both back to the start: a pair of equal tokens is always part of some longest
        // common subsequence; otherwise the step keeps the length of the table entry.
        const auto length = [&](qsizetype i, qsizetype j) {
            const quint64 *row = m_rows.data() + std::size_t(i) * words;
            qsizetype set = 0;
            for (qsizetype w = 0; w < j / 64; ++w)
                set += std::popcount(row[w]);
            if (j % 64)
                set += std::popcount(row[j / 64] & ((quint64(1) << (j % 64)) - 1));
            return j - set;
        };
        qsizetype i = n;
        qsizetype j = m;
        qsizetype common = length(n, m);
        while (i > 0 && j > 0) {
            if (same(aLow + i - 1, bLow + j - 1)) {
                --i, --j, --common;
            } else if (length(i - 1, j) == common) {
                m_removed[std::size_t(aLow + --i)] = true;
            } else {
                m_inserted[std::size_t(bLow + --j)] = true;
            }
        }
        std::fill(m_removed.begin() + aLow, m_removed.begin() + aLow + i, true);
        std::fill(m_inserted.begin() + bLow, m_inserted.begin() + bLow + j, true);
    }

    // The box's new tokens grouped by equality in an open-addressing table, for finding where an old
    // token occurs among them.
    void indexNewTokens(qsizetype bLow, qsizetype bHigh) {
        std::size_t slotCount = 16;
        while (slotCount < std::size_t(2 * (bHigh - bLow)))
            slotCount *= 2;
        m_slots.assign(slotCount, Slot{0, unreached, unreached});
        m_groupCount = 0;
        for (qsizetype j = bLow; j < bHigh; ++j) {
            Slot &slot = slotOf(m_bHashes[std::size_t(j)], [&](qsizetype k) { return sameNew(k, j); });
            if (slot.group == unreached) {
                slot = Slot{m_bHashes[std::size_t(j)], qsizetype(m_groupCount), j};
                if (m_groupCount == m_groups.size())
                    m_groups.emplace_back();
                m_groups[m_groupCount].positions.clear();
                m_groups[m_groupCount++].mask = unreached;
            }
            m_groups[std::size_t(slot.group)].positions.push_back(j - bLow);
        }
    }

    struct Slot {
        std::size_t hash;
        qsizetype group;
        qsizetype representative; // a new token of the group
    };

    struct Group {
        std::vector<qsizetype> positions;
        qsizetype mask = unreached; // where its bits are kept in m_masks, once made
    };

    bool sameNew(qsizetype j, qsizetype k) const {
        return equal((*m_b)[std::size_t(j)], (*m_b)[std::size_t(k)]);
    }

    template <typename Equal> Slot &slotOf(std::size_t hash, const Equal &equal) {
        const std::size_t mask = m_slots.size() - 1;
        std::size_t index = hash & mask;
        while (m_slots[index].group != unreached &&
               (m_slots[index].hash != hash || !equal(m_slots[index].representative)))
            index = (index + 1) & mask;
        return m_slots[index];
    }

    // The bits of the box's new tokens equal to old token i: set in the shared row for a few, kept
    // for a token that occurs often (a space between words).
    const quint64 *matchOf(qsizetype i, std::size_t words) {
        const Slot &slot = slotOf(m_aHashes[std::size_t(i)], [&](qsizetype j) { return same(i, j); });
        if (slot.group == unreached)
            return m_match.data();
        Group &group = m_groups[std::size_t(slot.group)];
        const auto setBits = [&](quint64 *bits) {
            for (const qsizetype j : group.positions)
                bits[std::size_t(j) / 64] |= quint64(1) << (j % 64);
        };
        if (group.positions.size() <= words) {
            setBits(m_match.data());
            return m_match.data();
        }
        if (group.mask == unreached) {
            group.mask = qsizetype(m_masks.size());
            m_masks.resize(m_masks.size() + words, 0);
            setBits(m_masks.data() + group.mask);
        }
        return m_masks.data() + group.mask;
    }

    const Tokens *m_a = nullptr;
    const Tokens *m_b = nullptr;
    std::vector<std::size_t> m_aHashes;
    std::vector<std::size_t> m_bHashes;
    std::vector<char> m_removed;
    std::vector<char> m_inserted;
    std::unique_ptr<qsizetype[]> m_forward;
    std::unique_ptr<qsizetype[]> m_backward;
    qsizetype m_diagonals = 0;
    std::vector<quint64> m_rows;
    std::vector<quint64> m_match;
    std::vector<Slot> m_slots;
    // Groups beyond the count are kept, emptied, for their memory.
    std::vector<Group> m_groups;
    std::size_t m_groupCount = 0;
    std::vector<quint64> m_masks;
};

void tokensOf(QStringView text, Tokens &tokens) {
    tokens.clear();
    qsizetype tokenStart = 0;
    CharacterClass tokenClass = CharacterClass::Other;
    char32_t previous = 0;
    bool openFlag = false;
    tokens.reserve(std::size_t(text.size() / 4));
    for (qsizetype index = 0; index < text.size();) {
        char32_t codePoint = text.at(index).unicode();
        // ASCII, the bulk of most transcripts, needs no Unicode tables: nothing continues a character
        // there but the line feed of a CR LF pair.
        if (codePoint < 0x80 && (previous != u'\r' || codePoint != u'\n')) {
            const CharacterClass characterClass = asciiClassOf(char16_t(codePoint));
            if (index > 0 && (characterClass != tokenClass || characterClass == CharacterClass::Other)) {
                tokens.push_back(text.sliced(tokenStart, index - tokenStart));
                tokenStart = index;
            }
            tokenClass = characterClass;
            openFlag = false;
            // The rest of an ASCII word or space run at once.
            ++index;
            if (characterClass != CharacterClass::Other) {
                while (index < text.size() && text.at(index).unicode() < 0x80 &&
                       asciiClassOf(text.at(index).unicode()) == characterClass)
                    ++index;
            }
            previous = text.at(index - 1).unicode();
            continue;
        }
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
}

// Each run of removed and inserted tokens between two unchanged ones is one edit.
void editsBetween(ShortestEditScript &script, const Tokens &oldTokens, const Tokens &newTokens,
                  std::vector<Span> &edits, bool sameOld = false) {
    script.compute(oldTokens, newTokens, sameOld);
    edits.clear();
    qsizetype o = 0;
    qsizetype n = 0;
    while (o < qsizetype(oldTokens.size()) || n < qsizetype(newTokens.size())) {
        const qsizetype oStart = o;
        const qsizetype nStart = n;
        while (o < qsizetype(oldTokens.size()) && script.removed(o))
            ++o;
        while (n < qsizetype(newTokens.size()) && script.inserted(n))
            ++n;
        if (o > oStart || n > nStart)
            edits.push_back(Span{oStart, o, nStart, n});
        if (o < qsizetype(oldTokens.size()))
            ++o;
        if (n < qsizetype(newTokens.size()))
            ++n;
    }
}

qsizetype mapThrough(qsizetype position, const std::vector<Span> &edits, qsizetype newTokenCount) {
    qsizetype shift = 0;
    for (const Span &edit : edits) {
        const qsizetype replacementCount = edit.newUpper - edit.newLower;
        if (edit.lower >= position)
            break;
        if (edit.upper >= position)
            return edit.lower + shift + std::min(replacementCount, position - edit.lower);
        shift += replacementCount - (edit.upper - edit.lower);
    }
    return std::clamp(position + shift, qsizetype(0), newTokenCount);
}

// Everything a merge works in, kept for the next merge on the same thread.
struct MergeMemory {
    Tokens oldTokens;
    Tokens newTokens;
    Tokens shownTokens;
    std::vector<Span> recognitionEdits;
    std::vector<Span> userEdits;
    ShortestEditScript script;
};

MergeMemory &mergeMemory() {
    thread_local MergeMemory memory;
    return memory;
}

QStringList toStrings(Tokens::const_iterator first, Tokens::const_iterator last) {
    QStringList strings;
    strings.reserve(last - first);
    for (; first != last; ++first)
        strings.append(first->toString());
    return strings;
}

} // namespace

void LiveTranscript::rebaseUserEdits(const QString &recognition) {
    if (text == recognized) {
        recognized = recognition;
        text = recognition;
        return;
    }
    // The argument may be one of the fields.
    const QString newRecognition = recognition; // NOLINT(performance-unnecessary-copy-initialization)
    MergeMemory &memory = mergeMemory();
    tokensOf(recognized, memory.oldTokens);
    tokensOf(newRecognition, memory.newTokens);
    tokensOf(text, memory.shownTokens);
    editsBetween(memory.script, memory.oldTokens, memory.newTokens, memory.recognitionEdits);
    editsBetween(memory.script, memory.oldTokens, memory.shownTokens, memory.userEdits, true);

    // Each user edit replaces the stretch of new tokens that its old range maps to. Edits are ordered and
    // apart, and the mapping keeps order, so the stretches follow each other: the text is built from
    // the first to the last, the new tokens between stretches copied in runs.
    const Tokens &newTokens = memory.newTokens;
    const qsizetype newCount = qsizetype(newTokens.size());
    QString merged;
    merged.reserve(newRecognition.size() + text.size());
    const auto append = [&](const Tokens &tokens, qsizetype first, qsizetype last) {
        // Neighbours that follow each other in their text are appended as one piece.
        while (first < last) {
            const QChar *start = tokens[std::size_t(first)].data();
            qsizetype length = 0;
            for (; first < last && tokens[std::size_t(first)].data() == start + length; ++first)
                length += tokens[std::size_t(first)].size();
            merged += QStringView(start, length);
        }
    };
    qsizetype copied = 0;
    for (const Span &edit : memory.userEdits) {
        const qsizetype start = std::max(copied, mapThrough(edit.lower, memory.recognitionEdits, newCount));
        const qsizetype end = std::max(start, mapThrough(edit.upper, memory.recognitionEdits, newCount));
        append(newTokens, copied, start);
        append(memory.shownTokens, edit.newLower, edit.newUpper);
        copied = end;
    }
    append(newTokens, copied, newCount);
    text = merged;
    recognized = newRecognition;
}

QStringList LiveTranscript::transcriptTokens(const QString &text) {
    Tokens tokens;
    tokensOf(text, tokens);
    return toStrings(tokens.cbegin(), tokens.cend());
}

QList<LiveTranscript::Edit> LiveTranscript::tokenEdits(const QStringList &oldTokens,
                                                       const QStringList &newTokens) {
    const Tokens from(oldTokens.cbegin(), oldTokens.cend());
    const Tokens to(newTokens.cbegin(), newTokens.cend());
    ShortestEditScript script;
    std::vector<Span> spans;
    editsBetween(script, from, to, spans);
    QList<Edit> edits;
    for (const Span &span : spans)
        edits.append(Edit{span.lower, span.upper,
                          toStrings(to.cbegin() + span.newLower, to.cbegin() + span.newUpper)});
    return edits;
}

qsizetype LiveTranscript::mapThroughEdits(qsizetype position, const QList<Edit> &edits,
                                          qsizetype newTokenCount) {
    std::vector<Span> spans;
    for (const Edit &edit : edits)
        spans.push_back(Span{edit.lower, edit.upper, 0, edit.replacement.size()});
    return mapThrough(position, spans, newTokenCount);
}
