// SPDX-License-Identifier: MIT
#include "LiveTranscript.h"

#include <QHash>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <utility>
#include <vector>

namespace {

enum class CharacterClass { Word, Space, Other };

// A user-perceived character takes the class of its first code point, so combining marks stay with
// their base and an emoji sequence is one character.
CharacterClass classOfCharacterAt(const QString &text, qsizetype index)
{
    char32_t codePoint = text.at(index).unicode();
    if (QChar::isHighSurrogate(codePoint) && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
        codePoint = QChar::surrogateToUcs4(text.at(index), text.at(index + 1));
    if (QChar::isLetterOrNumber(codePoint))
        return CharacterClass::Word;
    if (QChar::isSpace(codePoint))
        return CharacterClass::Space;
    return CharacterClass::Other;
}

// Myers' shortest edit script in linear space: the middle snake of each box splits it into two
// smaller boxes with half the differences each, so the time is O((N+M)·D).
class ShortestEditScript final {
public:
    ShortestEditScript(const std::vector<int> &a, const std::vector<int> &b)
        : m_a(a), m_b(b), m_removed(a.size(), false), m_inserted(b.size(), false)
    {
        compare(0, qsizetype(a.size()), 0, qsizetype(b.size()));
    }

    const std::vector<bool> &removed() const { return m_removed; }
    const std::vector<bool> &inserted() const { return m_inserted; }

private:
    static constexpr qsizetype unreached = -1;

    struct Snake {
        qsizetype xStart, yStart, xEnd, yEnd;
    };

    void compare(qsizetype aLow, qsizetype aHigh, qsizetype bLow, qsizetype bHigh)
    {
        while (aLow < aHigh && bLow < bHigh && m_a[aLow] == m_b[bLow])
            ++aLow, ++bLow;
        while (aLow < aHigh && bLow < bHigh && m_a[aHigh - 1] == m_b[bHigh - 1])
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
    template<typename Same>
    static std::pair<qsizetype, qsizetype> reach(std::vector<qsizetype> &v, qsizetype offset, qsizetype d,
                                                 qsizetype k, qsizetype n, qsizetype m, const Same &same)
    {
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
        v[offset + k] = x;
        if (x == unreached)
            return {unreached, unreached};
        const qsizetype start = x;
        while (x < n && x - k < m && same(x, x - k))
            ++x;
        v[offset + k] = x;
        return {start, x};
    }

    Snake middleSnake(qsizetype aLow, qsizetype n, qsizetype bLow, qsizetype m)
    {
        const auto sameForward = [&](qsizetype x, qsizetype y) { return m_a[aLow + x] == m_b[bLow + y]; };
        const auto sameBackward = [&](qsizetype x, qsizetype y) {
            return m_a[aLow + n - 1 - x] == m_b[bLow + m - 1 - y];
        };
        const qsizetype delta = n - m;
        const bool odd = delta % 2 != 0;
        const qsizetype maxD = (n + m + 1) / 2;
        const qsizetype offset = maxD + 1;
        m_forward.assign(std::size_t(2 * maxD + 3), unreached);
        m_backward.assign(std::size_t(2 * maxD + 3), unreached);
        // The backward search runs on the reversed sequences, where forward diagonal k is delta − k.
        for (qsizetype d = 0;; ++d) {
            for (qsizetype k = -d; k <= d; k += 2) {
                const auto [start, x] = reach(m_forward, offset, d, k, n, m, sameForward);
                const qsizetype kBack = delta - k;
                if (!odd || x == unreached || kBack < 1 - d || kBack > d - 1)
                    continue;
                const qsizetype back = m_backward[offset + kBack];
                if (back != unreached && x + back >= n)
                    return {start, start - k, x, x - k};
            }
            for (qsizetype k = -d; k <= d; k += 2) {
                const auto [start, x] = reach(m_backward, offset, d, k, n, m, sameBackward);
                const qsizetype kForward = delta - k;
                if (odd || x == unreached || kForward < -d || kForward > d)
                    continue;
                const qsizetype forward = m_forward[offset + kForward];
                if (forward != unreached && x + forward >= n)
                    return {n - x, m - (x - k), n - start, m - (start - k)};
            }
        }
    }

    const std::vector<int> &m_a;
    const std::vector<int> &m_b;
    std::vector<bool> m_removed;
    std::vector<bool> m_inserted;
    std::vector<qsizetype> m_forward;
    std::vector<qsizetype> m_backward;
};

// Small integers in place of token strings, equal exactly when the strings are.
std::pair<std::vector<int>, std::vector<int>> internTokens(const QStringList &first, const QStringList &second)
{
    QHash<QString, int> ids;
    const auto intern = [&ids](const QStringList &tokens) {
        std::vector<int> result;
        result.reserve(std::size_t(tokens.size()));
        for (const QString &token : tokens) {
            auto id = ids.constFind(token);
            if (id == ids.constEnd())
                id = ids.insert(token, int(ids.size()));
            result.push_back(*id);
        }
        return result;
    };
    auto firstIds = intern(first);
    return {std::move(firstIds), intern(second)};
}

} // namespace

void LiveTranscript::rebaseUserEdits(const QString &recognition)
{
    if (text == recognized) {
        recognized = recognition;
        text = recognition;
        return;
    }
    const QStringList oldTokens = transcriptTokens(recognized);
    const QStringList newTokens = transcriptTokens(recognition);
    const QList<Edit> recognitionEdits = tokenEdits(oldTokens, newTokens);
    const QList<Edit> userEdits = tokenEdits(oldTokens, transcriptTokens(text));

    QStringList result = newTokens;
    // From the last to the first, so that each replacement leaves the earlier positions in place.
    for (auto edit = userEdits.crbegin(); edit != userEdits.crend(); ++edit) {
        const qsizetype start = mapThroughEdits(edit->lower, recognitionEdits, newTokens);
        const qsizetype end = std::max(start, mapThroughEdits(edit->upper, recognitionEdits, newTokens));
        result = result.first(start) + edit->replacement + result.sliced(end);
    }
    text = result.join(QString());
    recognized = recognition;
}

QStringList LiveTranscript::transcriptTokens(const QString &text)
{
    QStringList tokens;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    qsizetype tokenStart = 0;
    CharacterClass tokenClass = CharacterClass::Other;
    qsizetype start = 0;
    for (qsizetype end = characters.toNextBoundary(); end != -1; end = characters.toNextBoundary()) {
        const CharacterClass characterClass = classOfCharacterAt(text, start);
        if (start > tokenStart && (characterClass != tokenClass || characterClass == CharacterClass::Other)) {
            tokens.append(text.sliced(tokenStart, start - tokenStart));
            tokenStart = start;
        }
        tokenClass = characterClass;
        start = end;
    }
    if (start > tokenStart)
        tokens.append(text.sliced(tokenStart, start - tokenStart));
    return tokens;
}

QList<LiveTranscript::Edit> LiveTranscript::tokenEdits(const QStringList &oldTokens, const QStringList &newTokens)
{
    const auto [oldIds, newIds] = internTokens(oldTokens, newTokens);
    const ShortestEditScript script(oldIds, newIds);
    const std::vector<bool> &removed = script.removed();
    const std::vector<bool> &inserted = script.inserted();

    QList<Edit> edits;
    qsizetype o = 0;
    qsizetype n = 0;
    while (o < oldTokens.size() || n < newTokens.size()) {
        const qsizetype oStart = o;
        const qsizetype nStart = n;
        while (o < oldTokens.size() && removed[std::size_t(o)])
            ++o;
        while (n < newTokens.size() && inserted[std::size_t(n)])
            ++n;
        if (o > oStart || n > nStart)
            edits.append(Edit{oStart, o, newTokens.sliced(nStart, n - nStart)});
        if (o < oldTokens.size())
            ++o;
        if (n < newTokens.size())
            ++n;
    }
    return edits;
}

qsizetype LiveTranscript::mapThroughEdits(qsizetype position, const QList<Edit> &edits, const QStringList &newTokens)
{
    qsizetype shift = 0;
    for (const Edit &edit : edits) {
        if (edit.lower >= position)
            break;
        if (edit.upper >= position)
            return edit.lower + shift + std::min(edit.replacement.size(), position - edit.lower);
        shift += edit.replacement.size() - (edit.upper - edit.lower);
    }
    return std::clamp(position + shift, qsizetype(0), newTokens.size());
}
