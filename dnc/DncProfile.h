#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

/// How the end of each block goes over the line.
enum class DncEndOfBlock {
    CrBeforeBareLf = 0, ///< as the serial send always did: a CR is put before every LF that has none
    AsInFile = 1, ///< the file's own line ends, unchanged
    CrLf = 2, ///< every line end (CR LF, LF or CR) becomes CR LF
    Lf = 3, ///< every line end becomes LF
    Cr = 4, ///< every line end becomes CR
};

/// The characters a control accepts, for the pre-send check.
enum class DncCharacterSet {
    None = 0, ///< no check
    Iso840 = 1, ///< the ISO 840 tape code: upper-case letters, digits and few signs
    Iso840LowerCase = 2, ///< ISO 840, lower-case letters allowed too
};

/// How a program the machine punches out unasked is named.
enum class DncReceiveNaming {
    ProgramNumber = 0, ///< "O1234" + extension, else the first comment, else date and time
    FirstComment = 1, ///< the first comment, else the program number, else date and time
    DateTime = 2, ///< always the date and time of the reception
};

/// The line profile of a serial machine: how programs are framed and paced
/// for it, what its control accepts, and how the line listens for it. A
/// machine without a stored profile has the default one, which sends and
/// receives exactly as the plain serial windows do.
///
/// Texts sent before and after a program (and the restart text) are kept
/// the way the register shows them: printable characters as they are, and
/// the escapes \0 (NUL), \r (CR), \n (LF), \t (tab), \\ (backslash) and \xHH
/// for any byte (see DncText).
struct DncProfile
{
    int leaderNuls = 0; ///< NUL bytes sent before everything else
    QString textBefore; ///< sent after the leader, before the program (visible escapes)
    QString textAfter; ///< sent after the program (visible escapes)
    DncEndOfBlock endOfBlock = DncEndOfBlock::CrBeforeBareLf;
    int lineDelayMs = 0; ///< pause after each block has left the line
    /// The bytes the control tolerates after it sent XOFF; a drip-feed never
    /// has more than these on their way to the machine.
    int bytesAfterXoff = 10;
    /// Streams the program at the machine's pace (XON/XOFF handled by the
    /// program, at most bytesAfterXoff bytes in flight) instead of handing it
    /// to the port's queue.
    bool dripFeed = false;
    DncCharacterSet characterSet = DncCharacterSet::None;
    int maxLineLength = 0; ///< longest line the control takes, without its line end; 0: no limit
    int receiveSilenceMs = 1000; ///< a reception ends after this long without a byte
    QString receiveEndPattern; ///< a reception also ends where this regular expression matches; empty: none
    /// A reception that matches this regular expression asks for a program:
    /// its first capture group (or the whole match) names the file.
    QString requestPattern = defaultRequestPattern();
    QString restartText; ///< sent before line N when a send starts at a later line (visible escapes)
    DncReceiveNaming receiveNaming = DncReceiveNaming::ProgramNumber;
    QString extension = QStringLiteral(".nc"); ///< of programs saved under an automatic name

    static QString defaultRequestPattern() { return QStringLiteral(R"(\(PRG=([A-Za-z0-9_.-]+)\))"); }

    /// True when every setting has its default: such a profile needs no row.
    bool isDefault() const;
    bool operator==(const DncProfile &) const = default;

    /// The first setting that cannot be used (a negative count, a text with a
    /// broken escape, a pattern that is no regular expression), in the
    /// current language; nothing when all can.
    std::optional<QString> problem() const;

    /// The texts as bytes for the line (valid profiles only; a broken escape gives empty bytes).
    QByteArray bytesBefore() const;
    QByteArray bytesAfter() const;
    QByteArray restartBytes() const;
};

/// The visible form of the bytes a profile sends.
namespace DncText {

/// The bytes \a visible stands for; nothing, with \a error naming the
/// position, for a backslash that starts no escape. Characters beyond ASCII
/// become their Windows-1252 byte.
std::optional<QByteArray> decode(QStringView visible, QString *error = nullptr);

/// The visible form of \a bytes: decode(encode(b)) == b for any bytes.
QString encode(QByteArrayView bytes);

} // namespace DncText
