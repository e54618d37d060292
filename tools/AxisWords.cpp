#include "tools/AxisWords.h"

#include "tools/ShortCopy.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

/// The index of the first character from \a from on that is \a letter or a
/// stop character, or the line's size. Most characters are neither, so
/// eight are looked at a time.
qsizetype nextLetterOrStop(QStringView line, qsizetype from, QChar letter)
{
    const char16_t *const text = line.utf16();
    const qsizetype n = line.size();
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i wanted[] = {_mm_set1_epi16(short(letter.unicode())),
                              _mm_set1_epi16(u'#'),
                              _mm_set1_epi16(u'%'),
                              _mm_set1_epi16(u'('),
                              _mm_set1_epi16(u')'),
                              _mm_set1_epi16(u'{'),
                              _mm_set1_epi16(u'}')};
    for (; i + 8 <= n; i += 8) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + i));
        __m128i hit = _mm_cmpeq_epi16(chars, wanted[0]);
        for (int k = 1; k < 7; ++k) {
            hit = _mm_or_si128(hit, _mm_cmpeq_epi16(chars, wanted[k]));
        }
        const int mask = _mm_movemask_epi8(hit);
        if (mask != 0) {
            return i + __builtin_ctz(unsigned(mask)) / 2;
        }
    }
#endif
    for (; i < n; ++i) {
        if (text[i] == letter.unicode() || AxisWords::isStopChar(QChar(text[i]))) {
            return i;
        }
    }
    return n;
}

/// Calls \a visit(letterAt, valueEnd) for each word of \a letter with a value
/// before the first stop character, until it returns false.
template<typename Visit> void forEachWord(QStringView line, QChar letter, Visit visit)
{
    const qsizetype n = line.size();
    for (qsizetype i = nextLetterOrStop(line, 0, letter); i < n; i = nextLetterOrStop(line, i + 1, letter)) {
        if (AxisWords::isStopChar(line[i])) {
            return;
        }
        const qsizetype end = AxisWords::valueEnd(line, i + 1);
        if (end > i + 1 && !visit(i, end)) {
            return;
        }
        i = end - 1;
    }
}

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

/// Writes a line's new text straight into the output string, which is grown
/// only when the text outruns the room given at the start (a number much
/// longer than the value it replaces).
class TextWriter
{
public:
    TextWriter(QString &out, qsizetype room)
        : m_out(out)
        , m_base(out.size())
    {
        grow(0, room);
    }

    void put(const QChar *from, qsizetype count)
    {
        ensure(count);
        copyShort(m_p, from, size_t(count) * sizeof(QChar));
        m_p += count;
    }

    void put(QChar c)
    {
        ensure(1);
        *m_p++ = c;
    }

    void put(const CncNumber &number)
    {
        qsizetype length = number.writeText(reinterpret_cast<char16_t *>(m_p), m_end - m_p);
        if (length > m_end - m_p) {
            ensure(length);
            length = number.writeText(reinterpret_cast<char16_t *>(m_p), length);
        }
        m_p += length;
    }

    /// Cuts the output to what was written.
    void finish() { m_out.resize(m_p - m_out.constData()); }

private:
    void ensure(qsizetype count)
    {
        if (m_end - m_p < count) {
            grow(m_p - (m_out.constData() + m_base), count + 64);
        }
    }

    void grow(qsizetype written, qsizetype room)
    {
        m_out.resize(m_base + written + room);
        m_p = m_out.data() + m_base + written;
        m_end = m_out.data() + m_out.size();
    }

    QString &m_out;
    const qsizetype m_base;
    QChar *m_p = nullptr;
    QChar *m_end = nullptr;
};

} // namespace

bool AxisWords::RewriteAxisWords(QStringView line, QChar letter, const Operation &operation,
                                 const AxisWordOptions &options, QString &out, LineFault &fault)
{
    bool plus = options.plus;
    bool numbers = true;
    const QChar *const text = line.data();
    TextWriter writer(out, line.size() + 32);
    qsizetype copied = 0;
    forEachWord(line, letter, [&](qsizetype at, qsizetype end) {
        const QStringView value = line.sliced(at + 1, end - at - 1);
        if (value.contains(u'+')) {
            plus = true;
        }
        const std::optional<CncNumber> x = CncNumber::read(value, options.regionalSeparator, true);
        if (!x) {
            fault = {LineFault::Kind::NotANumber, line.sliced(at, end - at).toString()};
            numbers = false;
            return false;
        }
        const CncNumber y = operation.negate ? -*x : *x + operation.addend;
        writer.put(text + copied, at + 1 - copied);
        if (plus && !y.isNegative()) {
            writer.put(u'+');
        }
        writer.put(y);
        copied = end;
        return true;
    });
    writer.put(text + copied, line.size() - copied);
    writer.finish();
    return numbers;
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
    forEachWord(line, letter, [&](qsizetype at, qsizetype end) {
        value = line.sliced(at + 1, end - at - 1);
        return true;
    });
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
    QStringView word;
    forEachWord(line, letter, [&](qsizetype at, qsizetype end) {
        word = line.sliced(at, end - at);
        return false;
    });
    return word;
}
