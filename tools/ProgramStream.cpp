#include "tools/ProgramStream.h"

#include "base/Cp1252.h"
#include "tools/ShortCopy.h"

#include <QIODevice>
#include <QtEndian>

#include <array>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

/// Bytes read and written at a time.
constexpr qsizetype kChunk = 256 * 1024;

constexpr char16_t kLineSeparator = 0x2028;
constexpr char16_t kReplacementCharacter = 0xFFFD;

/// Windows-1252 both ways, built once from the code page helper. Every byte
/// decodes to a character of its own, so a decoded line encodes back to its
/// very bytes.
class CodePage
{
public:
    CodePage()
    {
        QByteArray all(256, Qt::Uninitialized);
        for (int b = 0; b < 256; ++b) {
            all[b] = char(b);
        }
        const QString chars = Cp1252::decode(all);
        for (int b = 0; b < 256; ++b) {
            m_toChar[b] = chars.at(b).unicode();
        }
    }

    char16_t toChar(uchar byte) const { return m_toChar[byte]; }
    const char16_t *table() const { return m_toChar.data(); }

    /// The byte of \a c; "?" when the code page cannot hold it.
    char toByte(char16_t c) const
    {
        if (c < 0x100 && m_toChar[c] == c) {
            return char(c);
        }
        for (int b = 0x80; b < 0xA0; ++b) {
            if (m_toChar[b] == c) {
                return char(b);
            }
        }
        return '?';
    }

private:
    std::array<char16_t, 256> m_toChar {};
};

const CodePage &codePage()
{
    static const CodePage page;
    return page;
}

/// The staging buffer of the output: pieces are gathered and handed to the
/// sink a chunk at a time.
class Output
{
public:
    explicit Output(const ProgramStream::Sink &sink)
        : m_sink(sink)
        , m_data(size_t(kChunk))
    { }

    void append(const char *data, qsizetype size)
    {
        if (m_size + size > capacity()) {
            flush();
            if (size > capacity()) {
                m_failed = m_failed || !m_sink(data, size);
                return;
            }
        }
        copyShort(m_data.data() + m_size, data, size_t(size));
        m_size += size;
    }

    /// Room for \a size bytes at the end; commit() then takes what was written.
    char *reserve(qsizetype size)
    {
        if (m_size + size > capacity()) {
            flush();
            if (size > capacity()) {
                m_data.resize(size_t(size));
            }
        }
        return m_data.data() + m_size;
    }
    void commit(qsizetype size) { m_size += size; }

    void flush()
    {
        if (m_size > 0 && !m_failed) {
            m_failed = !m_sink(m_data.data(), m_size);
        }
        m_size = 0;
    }

    bool failed() const { return m_failed; }

private:
    qsizetype capacity() const { return qsizetype(m_data.size()); }

    const ProgramStream::Sink &m_sink;
    std::vector<char> m_data;
    qsizetype m_size = 0;
    bool m_failed = false;
};

/// The input in chunks; the bytes not yet consumed stay when more is read.
class Input
{
public:
    explicit Input(QIODevice &device)
        : m_device(device)
        , m_data(size_t(kChunk))
    { }

    const char *begin() const { return m_data.data() + m_begin; }
    const char *end() const { return m_data.data() + m_end; }
    /// True when the device has no more bytes.
    bool atEnd() const { return m_atEnd; }
    void consume(const char *to) { m_begin = to - m_data.data(); }

    /// Reads more bytes behind the ones not consumed, until the buffer is
    /// full or the input ends (a pipe hands out what it has, a few bytes
    /// at times); false on a read error.
    bool more()
    {
        const qsizetype kept = m_end - m_begin;
        if (m_begin > 0) {
            std::memmove(m_data.data(), m_data.data() + m_begin, size_t(kept));
            m_begin = 0;
            m_end = kept;
        }
        if (m_end == qsizetype(m_data.size())) {
            m_data.resize(2 * m_data.size()); // a line longer than the buffer
        }
        while (m_end < qsizetype(m_data.size())) {
            const qint64 read = m_device.read(m_data.data() + m_end, qsizetype(m_data.size()) - m_end);
            if (read < 0) {
                return false;
            }
            if (read == 0) {
                m_atEnd = true;
                break;
            }
            m_end += read;
        }
        return true;
    }

private:
    QIODevice &m_device;
    std::vector<char> m_data;
    qsizetype m_begin = 0;
    qsizetype m_end = 0;
    bool m_atEnd = false;
};

/// 8-bit Windows-1252 lines.
struct AnsiCodec
{
    static constexpr int kUnit = 1;

    const CodePage &m_page = codePage();

    /// The first CR or LF in [p, end), or end.
    static const char *findBreak(const char *p, const char *end)
    {
#if defined(__SSE2__)
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i lf = _mm_set1_epi8('\n');
        while (end - p >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const int found = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
            if (found != 0) {
                return p + __builtin_ctz(unsigned(found));
            }
            p += 16;
        }
#endif
        while (p != end && *p != '\r' && *p != '\n') {
            ++p;
        }
        return p;
    }

    /// The length in bytes of the break at \a at (before \a end); -1 when
    /// the bytes after it are needed to tell.
    static int breakLength(const char *at, const char *end, bool atEnd)
    {
        if (*at == '\n') {
            return 1;
        }
        if (at + 1 == end) {
            return atEnd ? 1 : -1;
        }
        return at[1] == '\n' ? 2 : 1;
    }

    /// Decodes \a size bytes into \a out; returns the number of characters.
    qsizetype decode(const char *in, qsizetype size, char16_t *out) const
    {
        const auto *bytes = reinterpret_cast<const uchar *>(in);
        const char16_t *const table = m_page.table();
        qsizetype i = 0;
#if defined(__SSE2__)
        // Most of a program is ASCII: sixteen bytes widened at a time.
        const __m128i zero = _mm_setzero_si128();
        for (; i + 16 <= size; i += 16) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
            if (_mm_movemask_epi8(chunk) != 0) {
                for (int k = 0; k < 16; ++k) {
                    out[i + k] = table[bytes[i + k]];
                }
                continue;
            }
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_unpacklo_epi8(chunk, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i + 8), _mm_unpackhi_epi8(chunk, zero));
        }
#endif
        for (; i < size; ++i) {
            out[i] = table[bytes[i]];
        }
        return size;
    }

    void encode(QStringView text, Output &output) const
    {
        const auto *in = reinterpret_cast<const char16_t *>(text.utf16());
        const qsizetype size = text.size();
        char *out = output.reserve(size);
        qsizetype i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i nonAscii = _mm_set1_epi16(short(0xFF80));
        for (; i + 8 <= size; i += 8) {
            const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(chars, nonAscii), zero)) != 0xFFFF) {
                for (int k = 0; k < 8; ++k) {
                    out[i + k] = m_page.toByte(in[i + k]);
                }
                continue;
            }
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out + i), _mm_packus_epi16(chars, chars));
        }
#endif
        for (; i < size; ++i) {
            out[i] = in[i] < 0x80 ? char(in[i]) : m_page.toByte(in[i]);
        }
        output.commit(size);
    }
};

/// UTF-16 lines in the byte order of the file's byte-order mark.
template<bool BigEndian> struct Utf16Codec
{
    static constexpr int kUnit = 2;

    static char16_t unitAt(const char *p)
    {
        return BigEndian ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p);
    }

    static const char *findBreak(const char *p, const char *end)
    {
        for (; p != end; p += 2) {
            const char16_t unit = unitAt(p);
            if (unit == u'\r' || unit == u'\n' || unit == kLineSeparator) {
                return p;
            }
        }
        return p;
    }

    static int breakLength(const char *at, const char *end, bool atEnd)
    {
        if (unitAt(at) != u'\r') {
            return 2;
        }
        if (at + 2 == end) {
            return atEnd ? 2 : -1;
        }
        return unitAt(at + 2) == u'\n' ? 4 : 2;
    }

    static qsizetype decode(const char *in, qsizetype size, char16_t *out)
    {
        const qsizetype count = size / 2;
        for (qsizetype i = 0; i < count; ++i) {
            out[i] = unitAt(in + 2 * i);
        }
        return count;
    }

    static void encode(QStringView text, Output &output)
    {
        char *out = output.reserve(2 * text.size());
        for (const QChar c : text) {
            if (BigEndian) {
                qToBigEndian<quint16>(c.unicode(), out);
            } else {
                qToLittleEndian<quint16>(c.unicode(), out);
            }
            out += 2;
        }
        output.commit(2 * text.size());
    }
};

class StreamRun
{
public:
    StreamRun(QIODevice &input, const ToolRange &range, ToolPlan plan, const ProgramStream::Sink &sink)
        : m_input(input)
        , m_output(sink)
        , m_plan(std::move(plan))
        , m_first(range.wholeFile ? 1 : std::max(range.first, 1))
        , m_last(range.wholeFile ? -1 : range.last)
    { }

    ProgramStream::Result run()
    {
        ProgramStream::Status status = start();
        if (status == ProgramStream::Status::Completed) {
            m_output.flush();
            if (m_output.failed()) {
                status = ProgramStream::Status::WriteFailed;
            }
        }
        m_result.status = status;
        return m_result;
    }

private:
    /// Reads the byte-order mark, if any, and streams the lines.
    ProgramStream::Status start()
    {
        while (m_input.end() - m_input.begin() < 2 && !m_input.atEnd()) {
            if (!m_input.more()) {
                return ProgramStream::Status::ReadFailed;
            }
        }
        const auto *head = reinterpret_cast<const uchar *>(m_input.begin());
        const bool marked = m_input.end() - m_input.begin() >= 2;
        if (marked && head[0] == 0xFF && head[1] == 0xFE) {
            return withMark(Utf16Codec<false>());
        }
        if (marked && head[0] == 0xFE && head[1] == 0xFF) {
            return withMark(Utf16Codec<true>());
        }
        return lines(AnsiCodec());
    }

    template<typename Codec> ProgramStream::Status withMark(const Codec &codec)
    {
        m_output.append(m_input.begin(), 2);
        m_input.consume(m_input.begin() + 2);
        return lines(codec);
    }

    /// True when the tool is to see line \a number (from 1).
    bool transforms(qsizetype number) const
    {
        return m_plan.transform && number >= m_first && (m_last < 0 || number <= m_last);
    }

    template<typename Codec> ProgramStream::Status lines(const Codec &codec)
    {
        for (;;) {
            if (m_output.failed()) {
                return ProgramStream::Status::WriteFailed;
            }
            if (!m_plan.transform || (m_last >= 0 && m_lineNumber >= m_last)) {
                return copyRest();
            }
            const char *const begin = m_input.begin();
            const char *const end = m_input.end();
            const char *const whole = begin + (end - begin) / Codec::kUnit * Codec::kUnit;
            const char *const lineBreak = codec.findBreak(begin, whole);
            const int breakLength = lineBreak == whole ? -1 : codec.breakLength(lineBreak, whole, m_input.atEnd());
            if (breakLength < 0) {
                if (!m_input.atEnd()) {
                    keepPending();
                    if (!m_input.more()) {
                        return ProgramStream::Status::ReadFailed;
                    }
                    continue;
                }
                // The last line, without a break; half a UTF-16 character may follow.
                if (begin != end && !line(codec, begin, whole - begin, 0, int(end - whole))) {
                    return m_status;
                }
                m_input.consume(end);
                keepPending();
                return ProgramStream::Status::Completed;
            }
            if (!line(codec, begin, lineBreak - begin, breakLength, 0)) {
                return m_status;
            }
            m_input.consume(lineBreak + breakLength);
        }
    }

    /// Handles the next line: \a size bytes at \a bytes, followed by its
    /// break of \a breakLength bytes or, at the end of a UTF-16 file, by
    /// \a stray bytes of half a character. False when the run ends here.
    template<typename Codec>
    bool line(const Codec &codec, const char *bytes, qsizetype size, int breakLength, int stray)
    {
        ++m_lineNumber;
        if (!transforms(m_lineNumber)) {
            unchanged(bytes);
            return true;
        }
        if (qsizetype(m_text.size()) < size + 1) {
            m_text.resize(size_t(size + 1 + size / 2));
        }
        qsizetype length = codec.decode(bytes, size, m_text.data());
        if (stray != 0) {
            m_text[size_t(length++)] = kReplacementCharacter;
        }
        m_newText.resize(0);
        switch (ToolRun::rewriteLine(QStringView(m_text.data(), length), m_plan.reading, m_plan.transform, m_newText,
                                     m_fault)) {
        case LineOutcome::Unchanged:
            unchanged(bytes);
            return true;
        case LineOutcome::Changed: {
            keepPending();
            QStringView text = m_newText;
            if (stray != 0 && text.endsWith(QChar(kReplacementCharacter))) {
                // The half character goes back as it was read.
                codec.encode(text.chopped(1), m_output);
                m_output.append(bytes + size, stray);
            } else {
                codec.encode(text, m_output);
            }
            m_output.append(bytes + size, breakLength);
            ++m_result.changedLines;
            return true;
        }
        case LineOutcome::Refused:
            m_result.refusal = ToolRun::refusal(m_lineNumber, m_fault);
            m_status = ProgramStream::Status::Refused;
            return false;
        }
        return true;
    }

    /// Notes the line at \a bytes as unchanged: unchanged lines in a row go
    /// to the output in one piece when the next changed line comes or the
    /// input buffer moves.
    void unchanged(const char *bytes)
    {
        if (m_pending == nullptr) {
            m_pending = bytes;
        }
    }

    /// Writes the unchanged lines noted so far.
    void keepPending()
    {
        if (m_pending != nullptr) {
            m_output.append(m_pending, m_input.begin() - m_pending);
            m_pending = nullptr;
        }
    }

    /// Copies the rest of the input as it is.
    ProgramStream::Status copyRest()
    {
        keepPending();
        for (;;) {
            m_output.append(m_input.begin(), m_input.end() - m_input.begin());
            m_input.consume(m_input.end());
            if (m_output.failed()) {
                return ProgramStream::Status::WriteFailed;
            }
            if (m_input.atEnd()) {
                return ProgramStream::Status::Completed;
            }
            if (!m_input.more()) {
                return ProgramStream::Status::ReadFailed;
            }
        }
    }

    Input m_input;
    Output m_output;
    const ToolPlan m_plan; ///< its transform carries the tool's state from line to line
    const qsizetype m_first;
    const qsizetype m_last; ///< -1 for the whole file
    qsizetype m_lineNumber = 0;
    const char *m_pending = nullptr; ///< the first of the unchanged lines not yet written, in the input buffer
    std::vector<char16_t> m_text; ///< the line being worked on, decoded
    QString m_newText;
    LineFault m_fault;
    ProgramStream::Status m_status = ProgramStream::Status::Completed;
    ProgramStream::Result m_result;
};

} // namespace

ProgramStream::Result ProgramStream::run(QIODevice &input, const ToolRange &range, ToolPlan plan, const Sink &sink)
{
    return StreamRun(input, range, std::move(plan), sink).run();
}
