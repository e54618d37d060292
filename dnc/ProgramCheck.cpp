/*
 * Checks a program's bytes for what would alarm the control, one byte at a time in a private
 * Checker. checkProgramBytes feeds it the whole view; checkProgram feeds it the file in blocks of
 * 1 MiB. Both then call finish() once. feed() finds the line ends and a Ctrl-Z, character() tracks
 * comments, address words and the character set, and endLine() counts lines and blocks and judges
 * length. finish() closes a last line that has no end, then estimates from the block sizes whether
 * the line's speed starves the control. Every finding is counted in the report, but only the first
 * kMaxListed are kept.
 */
#include "dnc/ProgramCheck.h"

#include "i18n/Catalogue.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace {

// A Ctrl-Z ends the program: feed() stops there, so nothing after it is checked or counted.
constexpr char kCtrlZ = 26;
/// Fewer blocks than this fit a control's memory: no drip-feed, no starving.
constexpr qint64 kBlocksWorthWarning = 100;

// Only upper-case letters are tested here; character() handles lower-case letters itself, as the
// profile allows.
bool isIso840(uchar c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
        return true;
    }
    switch (c) {
    case ' ':
    case '\t':
    case 0:
    case 0x7F:
    case '%':
    case '(':
    case ')':
    case '+':
    case '-':
    case '.':
    case '/':
    case ':':
    case '#':
    case '*':
    case ',':
    case '=':
    case '[':
    case ']':
    case '&':
    case '\'':
    case '?':
        return true;
    default:
        return false;
    }
}

// For example, 'x' gives "x" followed by (0x78), and a vertical tab gives only 0x0B; a blank is
// shown by its hex code, too.
QString shownByte(uchar byte)
{
    const QString hex = u"0x" + QString::number(byte, 16).rightJustified(2, u'0').toUpper();
    if (byte >= 0x21 && byte < 0x7F) {
        return u'"' + QChar(char16_t(byte)) + u"\" (" + hex + u')';
    }
    return hex;
}

QString number(double value, int decimals = 0)
{
    return QString::number(value, 'f', decimals);
}

/// Follows the program line by line, as the check reads it.
class Checker
{
public:
    // Holds references only, so the profile, line settings and report must outlive the Checker, as
    // they do in both check functions.
    Checker(const DncProfile &profile, const SerialPortSettings &line, ProgramCheckReport &report)
        : m_profile(profile)
        , m_line(line)
        , m_report(report)
    { }

    /// Takes the next bytes; false once the program has ended (Ctrl-Z).
    bool feed(QByteArrayView bytes)
    {
        for (const char c : bytes) {
            // Guards later calls: once a Ctrl-Z was seen, no byte is taken.
            if (m_ended) {
                return false;
            }
            if (c == kCtrlZ) {
                // A line that is open at the Ctrl-Z still counts, with no end bytes.
                if (m_column > 0) {
                    endLine(0);
                }
                m_ended = true;
                return false;
            }
            // "G1\r\nG2" is two lines, not three: the CR ends the line, and the LF after it adds
            // no line. A bare LF ends a line by itself, and an empty line counts too.
            if (c == '\n') {
                if (m_afterCr) {
                    // The LF of a CR LF: the line ended at the CR.
                    m_afterCr = false;
                    m_lineEndBytes += 1;
                    continue;
                }
                endLine(1);
                continue;
            }
            // Any other byte after a CR clears the flag, so "\r\r" is two line ends.
            if (m_afterCr) {
                m_afterCr = false;
            }
            if (c == '\r') {
                endLine(1);
                m_afterCr = true;
                continue;
            }
            character(uchar(c));
        }
        return true;
    }

    void finish()
    {
        // A Ctrl-Z has already closed its last line, so only a program without one closes it here.
        if (!m_ended && (m_column > 0)) {
            endLine(0);
        }
        m_report.lines = m_lineNumber;
        estimateStarving();
    }

private:
    void character(uchar c)
    {
        // The column is counted from 1 and takes every byte: comments, blanks and NULs included.
        ++m_column;
        if (c == '(') {
            ++m_commentDepth;
        } else if (c == ')' && m_commentDepth > 0) {
            --m_commentDepth;
        } else if (c == ';' && m_commentDepth == 0) {
            m_inSemicolonComment = true;
        }
        // The ')' that closes a comment is treated as comment too, so it never marks the line as
        // other text.
        const bool inComment = m_commentDepth > 0 || m_inSemicolonComment || c == ')';
        if (!inComment) {
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
                // An O or a ':' before any letter or other sign marks a program number, not a
                // block. Digits, NUL and '%' may come before it.
                if (!m_sawLetter && (c == 'O' || c == 'o') && !m_sawOther) {
                    m_programNumber = true;
                } else {
                    m_addressWord = true;
                }
                m_sawLetter = true;
            } else if (c == ' ' || c == '\t') {
                ++m_spaces;
            } else if (c == ':' && !m_sawLetter && !m_sawOther) {
                m_programNumber = true;
                m_sawLetter = true;
            } else if (!(c >= '0' && c <= '9') && c != 0 && c != '%') {
                m_sawOther = true;
            }
        }
        // With no character set, only the line's structure is followed; no character finding is
        // made.
        if (m_profile.characterSet == DncCharacterSet::None) {
            return;
        }
        if (c >= 'a' && c <= 'z') {
            if (m_profile.characterSet != DncCharacterSet::Iso840LowerCase) {
                // The line is given as m_lineNumber + 1, because the current line is not yet
                // counted. Characters inside comments are checked as well.
                add({ProgramFinding::Kind::LowerCase, m_lineNumber + 1, m_column, c, 0});
            }
            return;
        }
        if (!isIso840(c)) {
            add({ProgramFinding::Kind::Character, m_lineNumber + 1, m_column, c, 0});
        }
    }

    void endLine(int endBytes)
    {
        // endBytes is 1 when a line end ended the line, and 0 at a Ctrl-Z or at the end of the
        // data. The length never includes the line end.
        ++m_lineNumber;
        const qint64 length = m_column;
        // A maxLineLength of 0 or less turns the length check off.
        if (m_profile.maxLineLength > 0 && length > m_profile.maxLineLength) {
            // Listed before the line's characters would be: a length belongs to the whole line.
            ProgramFinding finding {ProgramFinding::Kind::LineLength, m_lineNumber, 0, 0, length};
            add(finding);
        }
        if (m_addressWord) {
            ++m_report.blocks;
            // For example, "G1 X10" with a CrLf profile adds 6 + 2 = 8 bytes to the block total.
            m_blockBytes += length + endOfBlockBytes(endBytes);
            m_blockSpaces += m_spaces;
        }
        m_column = 0;
        m_commentDepth = 0;
        m_inSemicolonComment = false;
        m_addressWord = false;
        m_programNumber = false;
        m_sawLetter = false;
        m_sawOther = false;
        m_spaces = 0;
        m_lineEndBytes = endBytes;
    }

    /// The bytes the end of a block takes on the line.
    qint64 endOfBlockBytes(int inFile) const
    {
        switch (m_profile.endOfBlock) {
        case DncEndOfBlock::CrLf:
            return 2;
        case DncEndOfBlock::Lf:
        case DncEndOfBlock::Cr:
            return 1;
        case DncEndOfBlock::AsInFile:
        case DncEndOfBlock::CrBeforeBareLf:
            break;
        }
        // With AsInFile and CrBeforeBareLf, every line end is reckoned as 2 bytes, even a bare LF.
        return inFile > 0 ? 2 : 0; // the usual CR LF, or the last line without one
    }

    void add(const ProgramFinding &finding)
    {
        // Counts every finding but keeps only the first kMaxListed, so findingTexts can say how
        // many were left out.
        ++m_report.findingCount;
        if (m_report.findings.size() < ProgramCheckReport::kMaxListed) {
            m_report.findings.append(finding);
        }
    }

    void estimateStarving()
    {
        // Programs with fewer than 100 blocks are not judged.
        if (m_report.blocks < kBlocksWorthWarning || m_blockBytes <= 0) {
            return;
        }
        // For example, 9600 baud at 10 bits a character gives 960 characters a second. With blocks
        // of 20 bytes on average, that is 48 blocks a second, below 100, so the warning is given.
        const double charactersPerSecond
            = m_line.bitsPerCharacter() > 0 ? double(m_line.baudRate) / m_line.bitsPerCharacter() : 0.0;
        const double perBlock = double(m_blockBytes) / double(m_report.blocks);
        const double blocksPerSecond = charactersPerSecond / perBlock;
        if (blocksPerSecond >= kBlocksPerSecondNeeded) {
            return;
        }
        QString warning = T(u"Msg.Dnc.StarvePrefix") + QString::number(m_line.baudRate) + T(u"Msg.Dnc.StarveBaud")
            + number(blocksPerSecond) + T(u"Msg.Dnc.StarveBlocks") + number(perBlock, 1) + T(u"Msg.Dnc.StarveAverage");
        if (m_blockSpaces > 0) {
            // The same rate with the blanks taken out: 5 blanks a block in the example above gives
            // 960 / 15 = 64 blocks a second.
            const double withoutSpaces
                = charactersPerSecond / (double(m_blockBytes - m_blockSpaces) / double(m_report.blocks));
            warning += T(u"Msg.Dnc.StarveSpacesPrefix") + number(withoutSpaces) + T(u"Msg.Dnc.StarveSpacesSuffix");
        }
        m_report.warnings.append(warning);
    }

    const DncProfile &m_profile;
    const SerialPortSettings &m_line;
    ProgramCheckReport &m_report;
    qint64 m_lineNumber = 0; ///< complete lines so far
    qint64 m_column = 0;
    int m_commentDepth = 0;
    bool m_inSemicolonComment = false;
    bool m_afterCr = false;
    bool m_ended = false;
    bool m_addressWord = false;
    bool m_programNumber = false;
    bool m_sawLetter = false;
    bool m_sawOther = false;
    qint64 m_spaces = 0;
    int m_lineEndBytes = 0;
    qint64 m_blockBytes = 0;
    qint64 m_blockSpaces = 0;
};

} // namespace

QString ProgramFinding::text() const
{
    QString text = T(u"Msg.Dnc.CheckLine") + QString::number(line);
    // Character and LowerCase findings name the column and the byte; LineLength names the length
    // instead.
    switch (kind) {
    case Kind::Character:
        return text + T(u"Msg.Dnc.CheckColumn") + QString::number(column) + T(u"Msg.Dnc.CheckCharacterPrefix")
            + shownByte(byte) + T(u"Msg.Dnc.CheckCharacterSuffix");
    case Kind::LowerCase:
        return text + T(u"Msg.Dnc.CheckColumn") + QString::number(column) + T(u"Msg.Dnc.CheckLowerCasePrefix")
            + shownByte(byte) + T(u"Msg.Dnc.CheckLowerCaseSuffix");
    case Kind::LineLength:
        break;
    }
    return text + T(u"Msg.Dnc.CheckLengthPrefix") + QString::number(length) + T(u"Msg.Dnc.CheckLengthMiddle");
}

QStringList ProgramCheckReport::findingTexts(qsizetype limit) const
{
    // For example, a findingCount of 1500 with 1000 listed and a limit of 10 gives 10 lines plus
    // one closing line for the other 1490.
    const qsizetype shown = limit < 0 ? findings.size() : std::min(limit, findings.size());
    QStringList texts;
    for (qsizetype i = 0; i < shown; ++i) {
        texts.append(findings.at(i).text());
    }
    if (findingCount > shown) {
        texts.append(T(u"Msg.Dnc.CheckMorePrefix") + QString::number(findingCount - shown)
                     + T(u"Msg.Dnc.CheckMoreSuffix"));
    }
    return texts;
}

QString ProgramCheckReport::summary() const
{
    return T(u"Msg.Dnc.CheckSummaryPrefix") + QString::number(findingCount) + T(u"Msg.Dnc.CheckSummarySuffix");
}

ProgramCheckReport checkProgramBytes(QByteArrayView program, const DncProfile &profile, const SerialPortSettings &line)
{
    ProgramCheckReport report;
    Checker checker(profile, line, report);
    checker.feed(program);
    checker.finish();
    return report;
}

ProgramCheckReport checkProgram(const QString &path, const DncProfile &profile, const SerialPortSettings &line)
{
    ProgramCheckReport report;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        report.error = path + u": " + file.errorString();
        return report;
    }
    Checker checker(profile, line, report);
    // The file is read 1 MiB at a time, so a program of any size is checked without being held
    // whole in memory.
    constexpr qint64 kBlock = 1 << 20;
    for (;;) {
        const QByteArray block = file.read(kBlock);
        if (block.isEmpty()) {
            break;
        }
        if (!checker.feed(block)) {
            break;
        }
    }
    // A failed read also ends the loop with an empty block. The report is then cleared, so that
    // only the error is left and no partial counts remain.
    if (file.error() != QFileDevice::NoError) {
        report = {};
        report.error = path + u": " + file.errorString();
        return report;
    }
    checker.finish();
    return report;
}
