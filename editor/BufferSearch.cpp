#include "editor/BufferSearch.h"

#include <QList>

#include <algorithm>
#include <cstring>

namespace {

bool isContinuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

/// The UTF-8 length of one UTF-16 code unit; a surrogate pair counts 2 + 2.
int utf8Length(char16_t unit)
{
    return unit < 0x80 ? 1 : unit < 0x800 || QChar::isSurrogate(unit) ? 2 : 3;
}

/// How many UTF-16 code units the UTF-8 bytes \a bytes decode to.
qsizetype utf16Length(QByteArrayView bytes)
{
    qsizetype units = 0;
    for (const char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        if ((b & 0xC0) != 0x80) {
            units += b >= 0xF0 ? 2 : 1;
        }
    }
    return units;
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

/// Whether a search that ignores case can find \a pattern by its bytes:
/// ASCII only, and none of "k" and "s", which the Kelvin sign and the long s
/// fold to.
bool foldsOnlyWithinAscii(const QString &pattern)
{
    for (const QChar c : pattern) {
        const char16_t u = c.unicode();
        if (u >= 0x80 || u == u'k' || u == u'K' || u == u's' || u == u'S') {
            return false;
        }
    }
    return true;
}

} // namespace

qint64 BufferSearch::Window::byteAt(qsizetype index) const
{
    const char16_t *data = reinterpret_cast<const char16_t *>(text.constData());
    while (cursorIndex < index) {
        cursorByte += utf8Length(data[cursorIndex++]);
    }
    while (cursorIndex > index) {
        cursorByte -= utf8Length(data[--cursorIndex]);
    }
    return cursorByte;
}

BufferSearch::ByteRange BufferSearch::Window::bytesOf(const TextMatch &match) const
{
    const qint64 start = byteAt(match.start);
    return {start, byteAt(match.end())};
}

BufferSearch::BufferSearch(QByteArrayView document, const TextSearch &search)
    : m_document(document)
    , m_search(search)
{
    const SearchOptions &options = search.options();
    if (options.regularExpression || search.pattern().isEmpty()) {
        return;
    }
    if (options.caseSensitive) {
        m_bytes = search.pattern().toUtf8();
    } else if (foldsOnlyWithinAscii(search.pattern())) {
        m_bytes = search.pattern().toUtf8();
        std::transform(m_bytes.begin(), m_bytes.end(), m_bytes.begin(), lowerAscii);
        m_foldAscii = true;
    }
}

/// The next place of either of two bytes, as memchr finds one: each byte's
/// next place is kept until the search passes it, so no stretch is scanned
/// twice however often the other byte turns up.
class BufferSearch::TwoBytes
{
public:
    TwoBytes(const char *data, char a, char b, bool backwards)
        : m_data(data)
        , m_bytes {a, b}
        , m_backwards(backwards)
    { }

    /// Forwards the first place in [from, end), backwards the last in
    /// [start, to); -1 when there is none.
    qint64 next(qint64 low, qint64 high)
    {
        qint64 best = -1;
        for (int k = 0; k < (m_bytes[0] == m_bytes[1] ? 1 : 2); ++k) {
            qint64 &cached = m_cached[k];
            const bool stale = cached == kUnknown
                || (m_backwards ? (cached >= high || (cached >= 0 && cached < low)) : (cached >= 0 && cached < low));
            if (stale) {
                const void *hit = m_backwards ? memrchr(m_data + low, m_bytes[k], size_t(high - low))
                                              : std::memchr(m_data + low, m_bytes[k], size_t(high - low));
                cached = hit ? static_cast<const char *>(hit) - m_data : -1;
            }
            if (cached >= 0 && cached >= low && cached < high
                && (best < 0 || (m_backwards ? cached > best : cached < best))) {
                best = cached;
            }
        }
        return best;
    }

private:
    static constexpr qint64 kUnknown = -2;
    const char *m_data;
    char m_bytes[2];
    bool m_backwards;
    qint64 m_cached[2] = {kUnknown, kUnknown};
};

BufferSearch::TwoBytes BufferSearch::firstBytes(bool backwards) const
{
    // Both cases of the first byte when case is ignored; the places found
    // are kept for the whole walk, so each stretch is scanned once.
    const char first = m_bytes.front();
    const char upper = m_foldAscii && first >= 'a' && first <= 'z' ? char(first - ('a' - 'A')) : first;
    return TwoBytes(m_document.data(), first, upper, backwards);
}

bool BufferSearch::bytesMatchAt(qint64 at) const
{
    const char *data = m_document.data() + at;
    for (qint64 i = 1, n = m_bytes.size(); i < n; ++i) {
        if ((m_foldAscii ? lowerAscii(data[i]) : data[i]) != m_bytes[i]) {
            return false;
        }
    }
    return true;
}

qint64 BufferSearch::bytesForward(TwoBytes &starts, qint64 from, qint64 end) const
{
    const qint64 lastStart = end - m_bytes.size();
    for (qint64 at = from; at <= lastStart;) {
        const qint64 candidate = starts.next(at, lastStart + 1);
        if (candidate < 0) {
            return -1;
        }
        if (bytesMatchAt(candidate)) {
            return candidate;
        }
        at = candidate + 1;
    }
    return -1;
}

qint64 BufferSearch::bytesBackward(TwoBytes &starts, qint64 start, qint64 to) const
{
    for (qint64 high = to - m_bytes.size() + 1; high > start;) {
        const qint64 candidate = starts.next(start, high);
        if (candidate < 0) {
            return -1;
        }
        if (bytesMatchAt(candidate)) {
            return candidate;
        }
        high = candidate;
    }
    return -1;
}

bool BufferSearch::isWholeWordAt(qint64 start, qint64 end) const
{
    // As the text search sees it: the code unit on either side, so a
    // character beyond the 16-bit range (two units) never joins a word.
    const auto touches = [this](qint64 first, qint64 last) {
        const QString character = QString::fromUtf8(m_document.sliced(first, last - first));
        return character.size() == 1 && TextSearch::isWordCharacter(character.front());
    };
    return !(start > 0 && touches(previousCharacter(start), start))
        && !(end < m_document.size() && touches(end, nextCharacter(end)));
}

void BufferSearch::walkBytesForward(qint64 from, qint64 end, const Visit &visit) const
{
    const Window none;
    const bool wholeWords = m_search.options().wholeWords;
    TwoBytes starts = firstBytes(false);
    for (qint64 at = from;;) {
        const qint64 found = bytesForward(starts, at, end);
        if (found < 0) {
            return;
        }
        const ByteRange range {found, found + m_bytes.size()};
        if (wholeWords && !isWholeWordAt(range.start, range.end)) {
            at = found + 1;
            continue;
        }
        if (!visit(range, none, {})) {
            return;
        }
        at = range.end;
    }
}

void BufferSearch::walkBytesBackward(qint64 start, qint64 to, const Visit &visit) const
{
    const Window none;
    const bool wholeWords = m_search.options().wholeWords;
    TwoBytes starts = firstBytes(true);
    for (qint64 bound = to;;) {
        const qint64 found = bytesBackward(starts, start, bound);
        if (found < 0) {
            return;
        }
        const ByteRange range {found, found + m_bytes.size()};
        if (wholeWords && !isWholeWordAt(range.start, range.end)) {
            bound = range.end - 1;
            continue;
        }
        if (!visit(range, none, {})) {
            return;
        }
        bound = range.start;
    }
}

qint64 BufferSearch::characterStart(qint64 position) const
{
    position = std::clamp<qint64>(position, 0, m_document.size());
    while (position > 0 && position < m_document.size() && isContinuation(m_document[position])) {
        --position;
    }
    return position;
}

qint64 BufferSearch::previousCharacter(qint64 position) const
{
    return position <= 0 ? 0 : characterStart(position - 1);
}

qint64 BufferSearch::nextCharacter(qint64 position) const
{
    if (position >= m_document.size()) {
        return m_document.size();
    }
    ++position;
    while (position < m_document.size() && isContinuation(m_document[position])) {
        ++position;
    }
    return position;
}

qint64 BufferSearch::lineStart(qint64 position) const
{
    while (position > 0 && m_document[position - 1] != '\n' && m_document[position - 1] != '\r') {
        --position;
    }
    return position;
}

qint64 BufferSearch::longestMatch() const
{
    // A code unit of the text matches one of the same count, in a search
    // that ignores case too, and none takes more than three bytes.
    return 3 * qint64(m_search.pattern().size());
}

bool BufferSearch::searchable() const
{
    return m_search.isValid() && !m_search.pattern().isEmpty();
}

BufferSearch::Window BufferSearch::decode(qint64 first, qint64 last) const
{
    // One character either side lets a whole-words search see what touches the stretch.
    Window window;
    window.firstByte = previousCharacter(first);
    const qint64 after = nextCharacter(last);
    window.text = QString::fromUtf8(m_document.sliced(window.firstByte, after - window.firstByte));
    window.from = utf16Length(m_document.sliced(window.firstByte, first - window.firstByte));
    window.to = window.text.size() - utf16Length(m_document.sliced(last, after - last));
    window.cursorByte = window.firstByte;
    return window;
}

void BufferSearch::walkForward(qint64 from, qint64 end, const Visit &visit) const
{
    from = characterStart(from);
    end = characterStart(std::min<qint64>(end, m_document.size()));
    if (from >= end || !searchable()) {
        return;
    }
    if (byBytes()) {
        walkBytesForward(from, end, visit);
        return;
    }
    if (m_search.options().regularExpression) {
        const qint64 line = lineStart(from);
        const Window window = decode(line, end);
        qsizetype position = window.from + utf16Length(m_document.sliced(line, from - line));
        for (TextMatch match = m_search.findForward(window.text, position, window.to); match.found();
             match = m_search.findForward(window.text, position, window.to)) {
            if (!visit(window.bytesOf(match), window, match)) {
                return;
            }
            position = match.end();
        }
        return;
    }
    // An occurrence that starts in a piece lies wholly in the piece and the
    // overlap after it; one that starts in the overlap is the next piece's.
    const qint64 span = std::max(m_pieceSize, 2 * longestMatch() + 16);
    for (qint64 piece = from; piece < end;) {
        qint64 pieceEnd = characterStart(std::min(end, piece + span));
        if (pieceEnd <= piece) {
            pieceEnd = nextCharacter(piece);
        }
        const qint64 last = pieceEnd >= end ? end : nextCharacter(std::min(end, pieceEnd + longestMatch()) - 1);
        const Window window = decode(piece, std::min(last, end));
        qsizetype position = window.from;
        qint64 next = pieceEnd;
        for (TextMatch match = m_search.findForward(window.text, position, window.to); match.found();
             match = m_search.findForward(window.text, position, window.to)) {
            const ByteRange range = window.bytesOf(match);
            if (range.start >= pieceEnd) {
                break;
            }
            if (!visit(range, window, match)) {
                return;
            }
            position = match.end();
            next = std::max(pieceEnd, range.end);
        }
        piece = next;
    }
}

void BufferSearch::walkBackward(qint64 start, qint64 to, const Visit &visit) const
{
    start = characterStart(start);
    to = characterStart(std::min<qint64>(to, m_document.size()));
    if (start >= to || !searchable()) {
        return;
    }
    if (byBytes()) {
        walkBytesBackward(start, to, visit);
        return;
    }
    if (m_search.options().regularExpression) {
        // Backwards means the occurrences a forward run visits, last first.
        const Window window = decode(start, to);
        const QList<TextMatch> all = m_search.findAll(window.text, window.from, window.to);
        for (auto match = all.crbegin(); match != all.crend(); ++match) {
            if (!visit(window.bytesOf(*match), window, *match)) {
                return;
            }
        }
        return;
    }
    // The last occurrence that ends by the bound and starts in the window
    // is the last of all; those that start before it end at most one
    // occurrence's length into it.
    const qint64 span = std::max(m_pieceSize, 2 * longestMatch() + 16);
    qint64 bound = to;
    qint64 windowEnd = to;
    while (bound > start) {
        qint64 windowStart = std::max(start, characterStart(windowEnd - span));
        if (windowStart >= windowEnd) {
            windowStart = std::max(start, previousCharacter(windowEnd));
        }
        const Window window = decode(windowStart, windowEnd);
        const qint64 limit = std::min(bound, windowEnd);
        qsizetype upTo = window.to - utf16Length(m_document.sliced(limit, windowEnd - limit));
        for (TextMatch match = m_search.findBackward(window.text, window.from, upTo); match.found();
             match = m_search.findBackward(window.text, window.from, upTo)) {
            const ByteRange range = window.bytesOf(match);
            if (!visit(range, window, match)) {
                return;
            }
            bound = range.start;
            upTo = match.start;
        }
        if (windowStart <= start) {
            return;
        }
        windowEnd = std::min(bound, nextCharacter(std::min(bound, windowStart + longestMatch()) - 1));
    }
}

BufferSearch::ByteRange BufferSearch::findForward(qint64 from, qint64 end) const
{
    ByteRange found;
    walkForward(from, end, [&found](const ByteRange &range, const Window &, const TextMatch &) {
        found = range;
        return false;
    });
    return found;
}

BufferSearch::ByteRange BufferSearch::findBackward(qint64 start, qint64 to) const
{
    ByteRange found;
    walkBackward(start, to, [&found](const ByteRange &range, const Window &, const TextMatch &) {
        found = range;
        return false;
    });
    return found;
}

int BufferSearch::count(qint64 start, qint64 end, qint64 from, bool backwards) const
{
    if (byBytes() && !backwards) {
        // The common case at full speed: a plain text counted down the bytes.
        from = characterStart(from);
        end = characterStart(std::min<qint64>(end, m_document.size()));
        const bool wholeWords = m_search.options().wholeWords;
        TwoBytes starts = firstBytes(false);
        int found = 0;
        for (qint64 at = from, hit = bytesForward(starts, at, end); hit >= 0; hit = bytesForward(starts, at, end)) {
            if (wholeWords && !isWholeWordAt(hit, hit + m_bytes.size())) {
                at = hit + 1;
                continue;
            }
            ++found;
            at = hit + m_bytes.size();
        }
        return found;
    }
    int found = 0;
    const Visit counting = [&found](const ByteRange &, const Window &, const TextMatch &) {
        ++found;
        return true;
    };
    if (backwards) {
        walkBackward(start, from, counting);
    } else {
        walkForward(from, end, counting);
    }
    return found;
}

QByteArray BufferSearch::replacementFor(const ByteRange &match, qint64 scopeEnd, const QString &replacement) const
{
    if (!m_search.options().regularExpression || !replacement.contains(u'\\')) {
        return replacement.toUtf8();
    }
    // The expression is matched again, anchored at the occurrence, in the
    // stretch it was found in.
    const qint64 line = lineStart(match.start);
    const Window window
        = decode(line, std::max(match.end, characterStart(std::min<qint64>(scopeEnd, m_document.size()))));
    const qsizetype start = window.from + utf16Length(m_document.sliced(line, match.start - line));
    const qsizetype length = utf16Length(m_document.sliced(match.start, match.end - match.start));
    return m_search.replacementFor(window.text, {start, length}, window.to, replacement).toUtf8();
}

BufferSearch::Edit BufferSearch::replaceRest(const ByteRange &first, qint64 start, qint64 end, bool backwards,
                                             const QString &replacement) const
{
    const bool constant = !m_search.options().regularExpression || !replacement.contains(u'\\');
    const QByteArray plain = replacement.toUtf8();
    const QByteArray firstBytes = replacementFor(first, end, replacement);
    Edit edit;
    edit.count = 1;

    if (!backwards) {
        // Forwards each occurrence is written out as the walk comes to it.
        edit.range = first;
        edit.bytes.reserve(std::max<qint64>(end, first.end) - first.start + 4096);
        edit.last = {first.start, first.start + firstBytes.size()};
        edit.bytes.append(firstBytes);
        walkForward(first.end, end, [&](const ByteRange &range, const Window &window, const TextMatch &match) {
            edit.bytes.append(m_document.sliced(edit.range.end, range.start - edit.range.end));
            const qint64 at = edit.range.start + edit.bytes.size();
            if (constant) {
                edit.bytes.append(plain);
            } else {
                edit.bytes.append(m_search.replacementFor(window.text, match, window.to, replacement).toUtf8());
            }
            edit.last = {at, edit.range.start + edit.bytes.size()};
            edit.range.end = range.end;
            ++edit.count;
            return true;
        });
        return edit;
    }

    // Backwards the walk comes from the end: the occurrences are gathered
    // first and written out in the document's order.
    struct Replaced
    {
        ByteRange range;
        QByteArray bytes; ///< empty for the constant replacement
    };
    QList<Replaced> occurrences {{first, firstBytes}};
    walkBackward(start, first.start, [&](const ByteRange &range, const Window &window, const TextMatch &match) {
        occurrences.append(
            {range,
             constant ? QByteArray() : m_search.replacementFor(window.text, match, window.to, replacement).toUtf8()});
        return true;
    });
    std::reverse(occurrences.begin(), occurrences.end());
    edit.count = int(occurrences.size());
    edit.range = {occurrences.first().range.start, first.end};
    edit.bytes.reserve(edit.range.end - edit.range.start + occurrences.size() * plain.size() + firstBytes.size());
    qint64 copied = edit.range.start;
    for (const Replaced &each : occurrences) {
        edit.bytes.append(m_document.sliced(copied, each.range.start - copied));
        const QByteArray &bytes = &each == &occurrences.last() || !constant ? each.bytes : plain;
        // Backwards the run's last replacement is the one nearest the start.
        if (&each == &occurrences.first()) {
            edit.last = {edit.range.start + edit.bytes.size(), edit.range.start + edit.bytes.size() + bytes.size()};
        }
        edit.bytes.append(bytes);
        copied = each.range.end;
    }
    return edit;
}
