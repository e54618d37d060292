#include "tools/AxisWords.h"

namespace {

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

qsizetype skipBlanks(QStringView line, qsizetype from)
{
    while (from < line.size() && isBlank(line[from])) {
        ++from;
    }
    return from;
}

/// The end of the bracketed expression that opens at \a from ("[").
qsizetype bracketEnd(QStringView line, qsizetype from)
{
    int depth = 0;
    for (qsizetype i = from; i < line.size(); ++i) {
        if (line[i] == u'[') {
            ++depth;
        } else if (line[i] == u']' && --depth == 0) {
            return i + 1;
        }
    }
    return line.size();
}

/// The end of the macro variable or expression at \a from ("#" or "[").
qsizetype macroEnd(QStringView line, qsizetype from)
{
    if (line[from] == u'[') {
        return bracketEnd(line, from);
    }
    qsizetype end = from + 1;
    if (end < line.size() && line[end] == u'[') {
        return bracketEnd(line, end);
    }
    while (end < line.size() && (line[end].isLetterOrNumber() || line[end] == u'_')) {
        ++end;
    }
    return end;
}

/// When the value of the word whose letter stands at \a letterAt is a macro
/// variable or expression (an optional sign, optional blanks, then "#" or
/// "["; with \a digitsToo also a plain number), the end of the word;
/// otherwise -1.
qsizetype macroWordEnd(QStringView line, qsizetype letterAt, bool digitsToo)
{
    qsizetype i = letterAt + 1;
    if (i < line.size() && (line[i] == u'+' || line[i] == u'-')) {
        ++i;
    }
    i = skipBlanks(line, i);
    if (i == line.size()) {
        return -1;
    }
    if (line[i] == u'#' || line[i] == u'[') {
        return macroEnd(line, i);
    }
    if (digitsToo && (line[i].isDigit() || line[i] == u'.')) {
        return AxisWords::valueEnd(line, i);
    }
    return -1;
}

/// The last address of \a letter in the macro part of \a line that starts at
/// \a from (a "#") and ends at a comment or tape mark: the letter not inside
/// a name ("MAX", "XOR") and followed by a value. Empty when there is none.
QStringView macroPartWord(QStringView line, qsizetype from, QChar letter)
{
    QStringView word;
    for (qsizetype i = from; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'(' || c == u'{' || c == u'%') {
            break;
        }
        if (c != letter || (i > 0 && isAsciiLetter(line[i - 1]))) {
            continue;
        }
        const qsizetype end = macroWordEnd(line, i, true);
        if (end > i) {
            word = line.sliced(i, end - i);
            i = end - 1;
        }
    }
    return word;
}

} // namespace

bool AxisWords::RewriteAxisWords(QStringView line, QChar letter, const Operation &operation,
                                 const AxisWordOptions &options, QString &out, LineFault &fault)
{
    bool plus = options.plus;
    const qsizetype n = line.size();
    qsizetype copied = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line[i];
        if (isStopChar(c)) {
            break;
        }
        if (c != letter) {
            continue;
        }
        const qsizetype end = valueEnd(line, i + 1);
        if (end == i + 1) {
            continue;
        }
        const QStringView value = line.sliced(i + 1, end - i - 1);
        if (value.contains(u'+')) {
            plus = true;
        }
        const std::optional<CncNumber> x = CncNumber::read(value, options.regionalSeparator, true);
        if (!x) {
            fault = {LineFault::Kind::NotANumber, line.sliced(i, end - i).toString()};
            return false;
        }
        const CncNumber y = operation.negate ? -*x : *x + operation.addend;
        out.append(line.sliced(copied, i + 1 - copied));
        if (plus && !y.isNegative()) {
            out += u'+';
        }
        y.appendText(out);
        copied = end;
        i = end - 1;
    }
    out.append(line.sliced(copied));
    return true;
}

bool AxisWords::ShiftByReference(QStringView line, QChar letter, const CncNumber &reference, bool toAbsolute,
                                 const AxisWordOptions &options, QString &out, LineFault &fault)
{
    return RewriteAxisWords(line, letter, {false, toAbsolute ? reference : -reference}, options, out, fault);
}

bool AxisWords::AddOffset(QStringView line, QChar letter, const CncNumber &offset, const AxisWordOptions &options,
                          QString &out, LineFault &fault)
{
    return RewriteAxisWords(line, letter, {false, offset}, options, out, fault);
}

bool AxisWords::NegateValue(QStringView line, QChar letter, const AxisWordOptions &options, QString &out,
                            LineFault &fault)
{
    return RewriteAxisWords(line, letter, {true, {}}, options, out, fault);
}

QStringView AxisWords::ReadAxisValue(QStringView line, QChar letter)
{
    QStringView value;
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line[i];
        if (isStopChar(c)) {
            break;
        }
        if (c == letter) {
            const qsizetype end = valueEnd(line, i + 1);
            if (end > i + 1) {
                value = line.sliced(i + 1, end - i - 1);
            }
            i = end - 1;
        }
    }
    return value;
}

AxisWords::AxisSetting AxisWords::ReadAxisSetting(QStringView line, QChar letter)
{
    AxisSetting setting;
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line[i];
        if (isStopChar(c)) {
            if (c == u'#') {
                const QStringView word = macroPartWord(line, i, letter);
                if (!word.isEmpty()) {
                    setting = {AxisSetting::Kind::Macro, word};
                }
            }
            break;
        }
        if (c != letter) {
            continue;
        }
        const qsizetype end = valueEnd(line, i + 1);
        const QStringView value = line.sliced(i + 1, end - i - 1);
        if (value.isEmpty() || value == u"+" || value == u"-") {
            const qsizetype wordEnd = macroWordEnd(line, i, false);
            if (wordEnd > i) {
                setting = {AxisSetting::Kind::Macro, line.sliced(i, wordEnd - i)};
                // Go on after a "[" expression; a "#" is met next as the stop character.
                const qsizetype macroStart = skipBlanks(line, end);
                i = (line[macroStart] == u'[' ? wordEnd : macroStart) - 1;
                continue;
            }
        }
        if (!value.isEmpty()) {
            setting = {AxisSetting::Kind::Value, value};
        }
        i = end - 1;
    }
    return setting;
}

QStringView AxisWords::FirstWord(QStringView line, QChar letter)
{
    const qsizetype n = line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = line[i];
        if (isStopChar(c)) {
            break;
        }
        if (c == letter) {
            const qsizetype end = valueEnd(line, i + 1);
            if (end > i + 1) {
                return line.sliced(i, end - i);
            }
            i = end - 1;
        }
    }
    return {};
}
