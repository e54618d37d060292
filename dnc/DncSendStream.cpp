/*
 * Turns a program, read from a file or given as bytes, into the bytes a DNC line sends. The order
 * is leader NULs and text before, the lines ahead of the first block, the body from the start line
 * with its line ends rewritten, then text after. Callers open or openBytes, then pull with next()
 * until it returns empty. fill() produces output on demand through the phases Leader, Header,
 * Skip, Body, After and Done, reading input through readMore and nextPiece. It also records where
 * each block ends and where each line's bytes start, so next() can stop at block ends and track
 * the file line and block count given.
 */
#include "dnc/DncSendStream.h"

#include "dnc/ProgramLines.h"
#include "i18n/Catalogue.h"

#include <algorithm>

namespace {

// This byte ends the program wherever it appears in the input.
constexpr char kCtrlZ = 26;
// Input is read in 64 KiB slices, from the file or from memory alike.
constexpr qint64 kReadBlock = 64 * 1024;
/// A line longer than this is taken for a block without looking further.
constexpr qsizetype kLongestHeaderLine = 64 * 1024;

} // namespace

// Closes any previous file; on failure the phase is Done, so next() gives nothing.
bool DncSendStream::open(const QString &path, const DncProfile &profile, qint64 fromLine)
{
    m_error.clear();
    m_fromMemory = false;
    m_file.close();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly)) {
        m_error = path + u": " + m_file.errorString();
        m_phase = Phase::Done;
        return false;
    }
    m_fileSize = m_file.size();
    start(profile, fromLine);
    return true;
}

// Cannot fail: readMore serves the bytes from m_memory as if they were a file.
void DncSendStream::openBytes(const QByteArray &program, const DncProfile &profile, qint64 fromLine)
{
    m_error.clear();
    m_file.close();
    m_fromMemory = true;
    m_memory = program;
    m_fileSize = program.size();
    start(profile, fromLine);
}

void DncSendStream::start(const DncProfile &profile, qint64 fromLine)
{
    m_profile = profile;
    // The start line is at least 1, so 0 or -5 means no skipping.
    m_fromLine = std::max<qint64>(1, fromLine);
    m_fileRead = 0;
    m_in.clear();
    m_inPos = 0;
    m_inEnded = false;
    m_firstByte = true;
    // Every counter is reset, so one stream can be opened again.
    m_phase = Phase::Leader;
    m_line = 1;
    m_headerLine.clear();
    m_skipRestOfLine = false;
    m_out.clear();
    m_outPos = 0;
    m_blockEnds.clear();
    m_lineStarts.clear();
    m_givenLine = 0;
    m_blocksGiven = 0;
    m_headerLines = 0;
}

// Drains a temporary stream in 1 MiB parts; the first empty part, whether at the end or after an
// error, ends the loop.
QByteArray DncSendStream::frame(const QByteArray &program, const DncProfile &profile, qint64 fromLine)
{
    DncSendStream stream;
    stream.openBytes(program, profile, fromLine);
    QByteArray all;
    for (QByteArray part = stream.next(1 << 20); !part.isEmpty(); part = stream.next(1 << 20)) {
        all += part;
    }
    return all;
}

bool DncSendStream::readMore()
{
    if (m_inEnded) {
        return false;
    }
    QByteArray block;
    if (m_fromMemory) {
        block = m_memory.mid(m_fileRead, kReadBlock);
    } else {
        block = m_file.read(kReadBlock);
        // An empty read with a file error is a failure; empty without one is the end of the file.
        if (block.isEmpty() && m_file.error() != QFileDevice::NoError) {
            m_error = m_file.fileName() + u": " + m_file.errorString();
            m_inEnded = true;
            return false;
        }
    }
    if (block.isEmpty()) {
        m_inEnded = true;
        return false;
    }
    m_fileRead += block.size();
    if (const qsizetype z = block.indexOf(kCtrlZ); z >= 0) {
        // The program ends here; only a file that starts with it sends it.
        block.truncate(m_firstByte && z == 0 ? 1 : z);
        m_inEnded = true;
    }
    // True only for the first slice read, so only a Ctrl-Z at offset 0 is kept.
    m_firstByte = false;
    if (block.isEmpty()) {
        return false;
    }
    // Bytes before m_inPos are already consumed; dropping them keeps m_in to unread input only.
    m_in.remove(0, m_inPos);
    m_inPos = 0;
    m_in += block;
    return !block.isEmpty();
}

// Returns content with its line end (lineEnds), content without one (a line that goes on, or a
// last line without an end), or empty content with fileEnded.
DncSendStream::Piece DncSendStream::nextPiece()
{
    Piece piece;
    for (;;) {
        const qsizetype available = m_in.size() - m_inPos;
        const char *data = m_in.constData() + m_inPos;
        qsizetype end = 0;
        while (end < available && data[end] != '\r' && data[end] != '\n') {
            ++end;
        }
        if (end < available) {
            // Returning the content before the CR first lets the CR be re-read with more input and
            // joined to a following LF as one CR LF.
            if (data[end] == '\r' && end + 1 == available && !m_inEnded) {
                // A CR at the end of what was read: an LF may follow.
                if (end > 0) {
                    piece.content = QByteArray(data, end);
                    m_inPos += end;
                    return piece;
                }
                readMore(); // on failure the file has ended: the CR ends the line
                continue;
            }
            piece.content = QByteArray(data, end);
            // A CR LF pair is one line end, and a lone CR or LF is one too, so "\n\r" gives two
            // ends with an empty line between.
            const bool crLf = data[end] == '\r' && end + 1 < available && data[end + 1] == '\n';
            piece.lineEnd = crLf ? QByteArray("\r\n") : QByteArray(1, data[end]);
            piece.lineEnds = true;
            m_inPos += end + piece.lineEnd.size();
            return piece;
        }
        if (available > 0) {
            piece.content = QByteArray(data, available);
            m_inPos += available;
            return piece;
        }
        // readMore sets m_inEnded whenever it returns false, so this loop always ends.
        if (!readMore()) {
            piece.fileEnded = true;
            return piece;
        }
    }
}

// An empty line end, from a last line without one, stays empty in every mode. CrBeforeBareLf
// changes only a lone LF and keeps CR and CR LF.
QByteArray DncSendStream::endOfBlock(const QByteArray &inFile) const
{
    if (inFile.isEmpty()) {
        return inFile;
    }
    switch (m_profile.endOfBlock) {
    case DncEndOfBlock::AsInFile:
        return inFile;
    case DncEndOfBlock::CrBeforeBareLf:
        return inFile == "\n" ? QByteArray("\r\n") : inFile;
    case DncEndOfBlock::CrLf:
        return QByteArrayLiteral("\r\n");
    case DncEndOfBlock::Lf:
        return QByteArrayLiteral("\n");
    case DncEndOfBlock::Cr:
        return QByteArrayLiteral("\r");
    }
    return inFile;
}

// Each emit records its start offset and file line, with 0 for the leader and the text after.
// endsBlock records the offset just past the bytes as a block end, even for empty bytes.
void DncSendStream::emitBytes(const QByteArray &bytes, qint64 line, bool endsBlock)
{
    if (bytes.isEmpty() && !endsBlock) {
        return;
    }
    m_lineStarts.append({m_out.size(), line});
    m_out += bytes;
    if (endsBlock) {
        m_blockEnds.append({m_out.size(), line});
    }
}

// Always returns false, so a caller can return its result directly.
bool DncSendStream::beyondTheEnd(qint64 lines)
{
    m_error = T(u"Msg.Dnc.StartLineBeyondPrefix") + QString::number(m_fromLine) + T(u"Msg.Dnc.StartLineBeyondMiddle")
        + QString::number(std::max<qint64>(lines, 0)) + T(u"Msg.Dnc.StartLineBeyondSuffix");
    m_phase = Phase::Done;
    return false;
}

bool DncSendStream::fill(qint64 wanted)
{
    // Steps the phases until more than wanted bytes wait beyond m_outPos, or the stream is done or
    // has failed; a single step may add nothing.
    while (m_out.size() - m_outPos < wanted && m_phase != Phase::Done && m_error.isEmpty()) {
        switch (m_phase) {
        case Phase::Leader: {
            QByteArray start(m_profile.leaderNuls, '\0');
            start += m_profile.bytesBefore();
            emitBytes(start, 0, false);
            m_phase = Phase::Header;
            break;
        }
        case Phase::Header: {
            const Piece piece = nextPiece();
            if (!m_error.isEmpty()) {
                return false;
            }
            // A header line is gathered across pieces until it ends, the file ends, or it grows
            // past 64 KiB.
            m_headerLine += piece.content;
            const bool tooLong = m_headerLine.size() > kLongestHeaderLine;
            if (!piece.lineEnds && !piece.fileEnded && !tooLong) {
                break; // the line goes on
            }
            // Lines that isBlockLine rejects are sent whatever the start line, and m_headerLines
            // keeps the number of the last one.
            if (!tooLong && !ProgramLines::isBlockLine(m_headerLine)) {
                const QByteArray end = endOfBlock(piece.lineEnd);
                emitBytes(m_headerLine + end, m_line, piece.lineEnds);
                m_headerLine.clear();
                m_headerLines = m_line;
                if (piece.fileEnded) {
                    m_phase = Phase::After;
                } else {
                    ++m_line;
                }
                break;
            }
            // The first block: the program proper starts here.
            if (m_fromLine > m_line) {
                // The restart text goes out in place of the first block, which is discarded along
                // with every line before the start line.
                emitBytes(m_profile.restartBytes(), m_line, false);
                m_headerLine.clear();
                m_phase = Phase::Skip;
                if (piece.fileEnded) {
                    return beyondTheEnd(m_line);
                }
                if (piece.lineEnds) {
                    ++m_line;
                } else {
                    m_skipRestOfLine = true; // a line cut as too long is skipped to its end
                }
                break;
            }
            // Starting at or before the first block sends it; a line cut as too long continues in
            // Body and keeps its line number until its end.
            emitBytes(m_headerLine + endOfBlock(piece.lineEnd), m_line, piece.lineEnds);
            m_headerLine.clear();
            m_phase = piece.fileEnded ? Phase::After : Phase::Body;
            if (piece.lineEnds) {
                ++m_line;
            }
            break;
        }
        case Phase::Skip: {
            const Piece piece = nextPiece();
            if (!m_error.isEmpty()) {
                return false;
            }
            if (m_skipRestOfLine) {
                if (piece.fileEnded) {
                    return beyondTheEnd(m_line);
                }
                if (piece.lineEnds) {
                    m_skipRestOfLine = false;
                    ++m_line;
                }
                break;
            }
            if (m_line >= m_fromLine) {
                emitBytes(piece.content + endOfBlock(piece.lineEnd), m_line, piece.lineEnds);
                m_phase = piece.fileEnded ? Phase::After : Phase::Body;
                if (piece.lineEnds) {
                    ++m_line;
                }
                break;
            }
            if (piece.fileEnded) {
                // m_line is here one past the last line whose end was read, so one is taken off
                // for the count reported.
                return beyondTheEnd(m_line - (piece.content.isEmpty() ? 1 : 0));
            }
            if (piece.lineEnds) {
                ++m_line;
            }
            break;
        }
        case Phase::Body: {
            const Piece piece = nextPiece();
            if (!m_error.isEmpty()) {
                return false;
            }
            // Partial lines are sent as they come, and the line number only advances at a line
            // end.
            emitBytes(piece.content + endOfBlock(piece.lineEnd), m_line, piece.lineEnds);
            if (piece.lineEnds) {
                ++m_line;
            }
            if (piece.fileEnded) {
                m_phase = Phase::After;
            }
            break;
        }
        case Phase::After:
            emitBytes(m_profile.bytesAfter(), 0, false); // no line of the file
            m_phase = Phase::Done;
            if (!m_fromMemory) {
                m_file.close();
            }
            break;
        case Phase::Done:
            break;
        }
    }
    return m_error.isEmpty();
}

QByteArray DncSendStream::next(qint64 max, bool stopAtBlockEnd, bool *endsBlock)
{
    if (endsBlock) {
        *endsBlock = false;
    }
    if (max <= 0) {
        return {};
    }
    // False means an error, so nothing more is returned.
    if (!fill(max)) {
        return {};
    }
    // Drop what was given before, keeping the bookkeeping in step.
    if (m_outPos > (1 << 16)) {
        // Runs once more than 64 KiB has been given; every recorded offset is shifted by the same
        // amount.
        m_out.remove(0, m_outPos);
        for (auto &end : m_blockEnds) {
            end.first -= m_outPos;
        }
        for (auto &start : m_lineStarts) {
            start.first -= m_outPos;
        }
        m_outPos = 0;
    }
    qsizetype take = std::min<qsizetype>(max, m_out.size() - m_outPos);
    // Block ends at or before m_outPos are dropped, so a block end at the current position cannot
    // make an empty part.
    while (!m_blockEnds.isEmpty() && m_blockEnds.front().first <= m_outPos) {
        m_blockEnds.removeFirst();
    }
    if (!m_blockEnds.isEmpty() && m_blockEnds.front().first <= m_outPos + take) {
        // With stopAtBlockEnd the part ends exactly at the block end and endsBlock is set;
        // otherwise the part runs past it.
        if (stopAtBlockEnd) {
            take = m_blockEnds.front().first - m_outPos;
            if (endsBlock) {
                *endsBlock = true;
            }
        }
    }
    const QByteArray part = m_out.mid(m_outPos, take);
    m_outPos += take;
    // Counts every block end handed out, whether or not the part stopped there.
    while (!m_blockEnds.isEmpty() && m_blockEnds.front().first <= m_outPos) {
        ++m_blocksGiven;
        m_blockEnds.removeFirst();
    }
    while (m_lineStarts.size() > 1 && m_lineStarts.at(1).first < m_outPos) {
        m_lineStarts.removeFirst();
    }
    if (!m_lineStarts.isEmpty() && m_lineStarts.front().first < m_outPos && m_lineStarts.front().second > 0) {
        m_givenLine = m_lineStarts.front().second;
    }
    return part;
}
