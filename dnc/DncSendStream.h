#pragma once

#include "dnc/DncProfile.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <utility>

/// The bytes a send puts on the line, made from a program file and a line
/// profile as they are needed: the leader of NULs, the text before, the
/// program with its ends of block as the profile wants them, the text after.
/// The file is read in blocks, so a program of any size takes the same memory.
///
/// The program ends at its first Ctrl-Z (26), which is not sent, except that
/// a file starting with Ctrl-Z sends that one byte: as the serial send always did.
///
/// Starting at line N (a restart after a tool break): the lines before the
/// first block (the "%" line, the program number, comments) are sent first,
/// then the profile's restart text, then line N and all after it. A start at
/// or before the first block is a send of the whole program.
class DncSendStream
{
public:
    /// Opens \a path for a send from line \a fromLine (counted from 1). False,
    /// with errorString() set, when the file cannot be opened. A program with
    /// fewer lines than \a fromLine is found out while reading: see failed().
    bool open(const QString &path, const DncProfile &profile, qint64 fromLine = 1);
    /// Makes a stream over bytes in memory (for tests and small texts).
    void openBytes(const QByteArray &program, const DncProfile &profile, qint64 fromLine = 1);

    /// At most \a max of the next bytes (fewer near the end); with \a stopAtBlockEnd
    /// they end at the next end of block, and \a endsBlock tells whether they
    /// do. Empty once everything has been given, or on a failure.
    QByteArray next(qint64 max, bool stopAtBlockEnd = false, bool *endsBlock = nullptr);

    bool atEnd() const { return m_phase == Phase::Done && m_out.size() == m_outPos; }
    /// True when reading failed or the start line lies beyond the program;
    /// errorString() says which.
    bool failed() const { return !m_error.isEmpty(); }
    QString errorString() const { return m_error; }

    /// File bytes taken from the file so far, and the file's size.
    qint64 fileBytesRead() const { return m_fileRead; }
    qint64 fileSize() const { return m_fileSize; }
    /// The file's line the last bytes given belong to (counted from 1).
    qint64 lineNumber() const { return m_givenLine; }
    /// Ends of block given so far.
    qint64 blocksGiven() const { return m_blocksGiven; }
    /// Lines of the file before its first block, once known (0 before).
    qint64 headerLines() const { return m_headerLines; }

    /// The whole of what a send of \a program would put on the line.
    static QByteArray frame(const QByteArray &program, const DncProfile &profile, qint64 fromLine = 1);

private:
    enum class Phase { Leader, Header, Skip, Body, After, Done };

    struct Piece
    {
        QByteArray content;
        QByteArray lineEnd; ///< as in the file; empty when the line goes on or the file ended
        bool lineEnds = false;
        bool fileEnded = false;
    };

    void start(const DncProfile &profile, qint64 fromLine);
    bool fill(qint64 wanted);
    Piece nextPiece();
    bool readMore();
    QByteArray endOfBlock(const QByteArray &inFile) const;
    void emitBytes(const QByteArray &bytes, qint64 line, bool endsBlock);
    /// Fails the send: the program has only \a lines lines, fewer than the start line.
    bool beyondTheEnd(qint64 lines);

    DncProfile m_profile;
    qint64 m_fromLine = 1;
    QFile m_file;
    QByteArray m_memory; ///< the program when it comes from memory
    bool m_fromMemory = false;
    qint64 m_fileSize = 0;
    qint64 m_fileRead = 0;

    QByteArray m_in; ///< bytes read from the file, not yet cut into pieces
    qsizetype m_inPos = 0;
    bool m_inEnded = false; ///< the file (or its Ctrl-Z) ended
    bool m_firstByte = true;

    Phase m_phase = Phase::Leader;
    qint64 m_line = 1; ///< the file's line the next piece belongs to
    QByteArray m_headerLine; ///< the current line while it may still be a header line
    bool m_skipRestOfLine = false;

    QByteArray m_out; ///< bytes ready for the line
    qsizetype m_outPos = 0;
    /// Ends (positions in m_out just after an end of block) with the line they close.
    QList<std::pair<qsizetype, qint64>> m_blockEnds;
    QList<std::pair<qsizetype, qint64>> m_lineStarts; ///< where in m_out each line's bytes begin
    qint64 m_givenLine = 0;
    qint64 m_blocksGiven = 0;
    qint64 m_headerLines = 0;
    QString m_error;
};
