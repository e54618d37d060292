/*
 * Finds occurrences of a literal text or a regular expression inside a bounded range of a string,
 * in either direction, and expands replacement texts with captured groups. The constructor
 * compiles the expression once and records any error; each search first checks isValid() and a
 * non-empty pattern. Regular-expression matching goes through regexForward, which the backward
 * search also uses. Whole-word checks look at the full text, so a word that runs past the range's
 * end still rejects an occurrence.
 */
#include "editor/TextSearch.h"

namespace {

// These lookarounds use the same character classes as isWordCharacter. The group is non-capturing,
// so \1 and later still refer to the user's own groups.
constexpr QStringView kNotWordBefore = u"(?<![\\p{L}\\p{N}_])(?:";
constexpr QStringView kNotWordAfter = u")(?![\\p{L}\\p{N}_])";

} // namespace

SearchScope searchScope(qsizetype limitStart, qsizetype limitEnd, qsizetype selectionStart, qsizetype selectionEnd,
                        bool backwards, bool fromCaret)
{
    // Without fromCaret, a forward search starts at limitStart and a backward one at limitEnd. For
    // example, with limit [0, 100) and selection [10, 15), a forward search from the caret gives
    // from 15 and a backward one gives 10. A selection end of 120 would be clamped to 100.
    SearchScope scope {limitStart, limitEnd, backwards ? limitEnd : limitStart};
    if (fromCaret) {
        scope.from
            = std::clamp(backwards ? std::min(selectionStart, selectionEnd) : std::max(selectionStart, selectionEnd),
                         limitStart, limitEnd);
    }
    return scope;
}

TextSearch::TextSearch(const QString &pattern, const SearchOptions &options)
    : m_pattern(pattern)
    , m_options(options)
{
    if (!options.regularExpression) {
        return;
    }
    QRegularExpression::PatternOptions flags = QRegularExpression::MultilineOption;
    if (!options.caseSensitive) {
        flags |= QRegularExpression::CaseInsensitiveOption;
    }
    // An invalid expression leaves m_error set, which makes isValid() false and makes every search
    // return no match.
    m_regex = QRegularExpression(pattern, flags);
    if (!m_regex.isValid()) {
        m_error = m_regex.errorString();
        return;
    }
    if (options.wholeWords) {
        // Bounding the pattern lets it pick an alternative that is a whole
        // word; a pattern that cannot be wrapped is checked match by match.
        QRegularExpression bounded(kNotWordBefore + pattern + kNotWordAfter, flags);
        if (bounded.isValid()) {
            m_regex = bounded;
        }
    }
    // Compiles the expression now rather than on the first match.
    m_regex.optimize();
}

bool TextSearch::isWordCharacter(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

bool TextSearch::isValid() const
{
    return m_error.isEmpty();
}

QString TextSearch::errorString() const
{
    return m_error;
}

bool TextSearch::isWholeWord(QStringView text, qsizetype start, qsizetype length) const
{
    const qsizetype end = start + length;
    // Either end of the whole text counts as a non-word neighbour. For example, in "ab" an "a" at
    // 0 fails because 'b' follows it.
    return (start == 0 || !TextSearch::isWordCharacter(text[start - 1]))
        && (end >= text.size() || !TextSearch::isWordCharacter(text[end]));
}

TextMatch TextSearch::regexForward(QStringView text, qsizetype from, qsizetype end) const
{
    // The text is well-formed: checking it again on every call would make a
    // run over a long document quadratic.
    const QStringView subject = text.first(end);
    // Cutting the subject at end stops matches from running past it. A lookahead there sees the
    // subject's end, so isWholeWord rechecks the match against the full text.
    qsizetype position = from;
    while (position < end) {
        const QRegularExpressionMatch match = m_regex.match(subject, position, QRegularExpression::NormalMatch,
                                                            QRegularExpression::DontCheckSubjectStringMatchOption);
        if (!match.hasMatch()) {
            return {};
        }
        const qsizetype start = match.capturedStart();
        const qsizetype length = match.capturedLength();
        // Empty matches and rejected whole-word matches are skipped by retrying one position
        // later. Stepping over a low surrogate keeps the next try from starting inside a surrogate
        // pair.
        if (length > 0 && (!m_options.wholeWords || isWholeWord(text, start, length))) {
            return {start, length};
        }
        position = start + 1;
        if (position < end && text[position].isLowSurrogate()) {
            ++position;
        }
    }
    return {};
}

TextMatch TextSearch::findForward(QStringView text, qsizetype from, qsizetype end) const
{
    // end is clamped to the text. A negative or too-large from, an empty range or an empty pattern
    // finds nothing.
    end = std::min(end, text.size());
    if (!isValid() || m_pattern.isEmpty() || from < 0 || from >= end) {
        return {};
    }
    if (m_options.regularExpression) {
        return regexForward(text, from, end);
    }
    const Qt::CaseSensitivity cs = m_options.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const qsizetype length = m_pattern.size();
    // For example, "bc" with whole words in "abc bc" is first found at 1, rejected because 'a'
    // comes before it, then found at 4 and accepted.
    for (qsizetype position = from; position + length <= end;) {
        const qsizetype start = text.indexOf(m_pattern, position, cs);
        if (start < 0 || start + length > end) {
            return {};
        }
        if (!m_options.wholeWords || isWholeWord(text, start, length)) {
            return {start, length};
        }
        position = start + 1;
    }
    return {};
}

TextMatch TextSearch::findBackward(QStringView text, qsizetype start, qsizetype to) const
{
    to = std::min(to, text.size());
    if (!isValid() || m_pattern.isEmpty() || start < 0 || start >= to) {
        return {};
    }
    if (m_options.regularExpression) {
        // Backwards means the last of the occurrences a forward search would visit.
        TextMatch last;
        // Each search starts again at the previous match's end, so matches never overlap, as in
        // findAll. The cost grows with the number of matches before to.
        for (TextMatch match = regexForward(text, start, to); match.found();
             match = regexForward(text, match.end(), to)) {
            last = match;
        }
        return last;
    }
    const Qt::CaseSensitivity cs = m_options.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const qsizetype length = m_pattern.size();
    // lastIndexOf finds an occurrence starting at or before last, and last = to - length keeps it
    // inside to; for example, to 10 and length 3 give last 7.
    for (qsizetype last = to - length; last >= start;) {
        const qsizetype found = text.lastIndexOf(m_pattern, last, cs);
        // This covers both an occurrence before start and -1 for none.
        if (found < start) {
            return {};
        }
        if (!m_options.wholeWords || isWholeWord(text, found, length)) {
            return {found, length};
        }
        last = found - 1;
    }
    return {};
}

QList<TextMatch> TextSearch::findAll(QStringView text, qsizetype start, qsizetype end) const
{
    QList<TextMatch> matches;
    // Every match found has a positive length, so restarting at its end always moves forward and
    // the loop ends.
    for (TextMatch match = findForward(text, start, end); match.found(); match = findForward(text, match.end(), end)) {
        matches << match;
    }
    return matches;
}

QString TextSearch::replacementFor(QStringView text, const TextMatch &match, qsizetype end,
                                   const QString &replacement) const
{
    // Literal searches, and replacements without a backslash, are used exactly as typed.
    if (!m_options.regularExpression || !replacement.contains(u'\\')) {
        return replacement;
    }
    // Anchored at the occurrence's start the expression finds the same occurrence again.
    const QRegularExpressionMatch captured = m_regex.match(
        text.first(std::min(end, text.size())), match.start, QRegularExpression::NormalMatch,
        QRegularExpression::AnchorAtOffsetMatchOption | QRegularExpression::DontCheckSubjectStringMatchOption);
    // For example, the expression "(X)(\d+)" on "X12" with the replacement "\2\1" gives "12X". A
    // group that did not take part or does not exist adds nothing, and a backslash before any
    // other character is kept together with that character.
    QString result;
    result.reserve(replacement.size());
    for (qsizetype i = 0; i < replacement.size(); ++i) {
        const QChar c = replacement[i];
        if (c == u'\\' && i + 1 < replacement.size()) {
            const QChar next = replacement[i + 1];
            if (next >= u'0' && next <= u'9') {
                result += captured.captured(next.unicode() - u'0');
                ++i;
                continue;
            }
            if (next == u'\\') {
                result += u'\\';
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}
