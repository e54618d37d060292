#pragma once

#include "dnc/DncProfile.h"
#include "transfer/SerialPortSettings.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

/// One line that would alarm the control.
struct ProgramFinding
{
    enum class Kind {
        Character, ///< a character outside the control's set
        LowerCase, ///< a lower-case letter where the set has none
        LineLength, ///< a line longer than the control takes
    };
    Kind kind = Kind::Character;
    qint64 line = 0; ///< counted from 1, as the editor counts lines
    qint64 column = 0; ///< of the character, counted from 1 (0 for a length)
    uchar byte = 0; ///< the offending byte
    qint64 length = 0; ///< the line's length, for LineLength

    bool operator==(const ProgramFinding &) const = default;
    /// "Line 12, column 5: the lower-case letter "x" is not accepted by the control." in the current language.
    QString text() const;
};

/// What the pre-send check found in a program.
struct ProgramCheckReport
{
    /// The findings in line order; at most kMaxListed of them.
    QList<ProgramFinding> findings;
    qint64 findingCount = 0; ///< all findings, listed or not
    /// Advice that does not stop a send: the line is too slow for the program
    /// (with what removing the spaces would gain).
    QStringList warnings;
    qint64 lines = 0;
    qint64 blocks = 0; ///< lines that carry an address word (comments, "%" and program numbers do not)
    QString error; ///< the file could not be read; nothing else is valid then

    static constexpr int kMaxListed = 1000;

    /// True when the program can go as it is (warnings allowed).
    bool ok() const { return error.isEmpty() && findingCount == 0; }
    /// The findings as lines of text, with a closing line for those not listed.
    /// The first \a limit findings as lines of text (every listed one when
    /// \a limit is negative), with a closing line for those not given.
    QStringList findingTexts(qsizetype limit = -1) const;
    /// "The check found N problems that may raise an alarm on the control." in the current language.
    QString summary() const;
};

/// The pre-send check: reads the program at \a path as the line would send it
/// (up to a Ctrl-Z) and lists every character outside the profile's
/// character set and every line longer than its limit; it also estimates
/// whether \a line carries the program's blocks fast enough for a control
/// running short moves (about 100 blocks a second), and says so, naming the
/// Spaces tool, when it does not.
///
/// The ISO 840 set takes the upper-case letters, the digits, blank, tab,
/// NUL, DEL and the signs % ( ) + - . / : # * , = [ ] & ' ?; lower-case
/// letters only with Iso840LowerCase. Everything else is a finding: among
/// others " ; ! @ $ _ < > and every byte beyond 127.
ProgramCheckReport checkProgram(const QString &path, const DncProfile &profile, const SerialPortSettings &line);

/// The same check over \a program's bytes.
ProgramCheckReport checkProgramBytes(QByteArrayView program, const DncProfile &profile, const SerialPortSettings &line);

/// The blocks a second a control running short moves needs, below which the
/// check warns that the line will starve it.
inline constexpr double kBlocksPerSecondNeeded = 100.0;
