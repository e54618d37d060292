/*
 * Tests the DNC layer: the escaped text form of profile byte strings, profile validation, framing
 * a program for the serial line and streaming it in pieces, restarting from a line, and the
 * pre-send check of characters, line lengths and line speed. Further tests cover naming and
 * placing received programs, resolving remote requests, the line setup for a machine, and the
 * stores for profiles and the transfer log. Each test loads the English catalogue first so message
 * texts compare exactly, and resets the clock afterwards. The store tests connect a register in a
 * temporary directory through TDataModule1 before each case.
 */
#include "base/Clock.h"
#include "base/ProgramSettings.h"
#include "dnc/DncMachines.h"
#include "dnc/DncProfile.h"
#include "dnc/DncProfileStore.h"
#include "dnc/DncSendStream.h"
#include "dnc/ProgramCheck.h"
#include "dnc/ReceivedProgram.h"
#include "i18n/Catalogue.h"
#include "machines/MachineSchema.h"
#include "machines/TDataModule1.h"
#include "support/TestFiles.h"
#include "transfer/TransferLog.h"
#include "transfer/TransferLogStore.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// gtest calls this to print failing values, so a QString shows as quoted text.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// Bytes are percent-encoded except the listed program characters, so NUL, CR and LF in a failing
// comparison appear as %00, %0D and %0A.
inline void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    *out << '"' << bytes.toPercentEncoding(" %()./:;,=+-#*").toStdString() << '"';
}

namespace {

class Dnc : public ::testing::Test
{
protected:
    // The messages compared below are the English ones, so the catalogue is loaded for each test.
    void SetUp() override { Catalogue::current().load(u"EN"_s); }
    // Resets any fixed clock a test installed, so later tests see the real time.
    void TearDown() override { Clock::setSource({}); }
};

// Builds port settings that differ from the default only in baud rate.
SerialPortSettings lineAt(qint32 baud)
{
    SerialPortSettings settings;
    settings.baudRate = baud;
    return settings;
}

TEST_F(Dnc, VisibleTextsRoundTripEveryByte)
{
    const struct
    {
        QString visible;
        QByteArray bytes;
    } cases[] = {
        {u"%"_s, "%"},
        {u"%\\r\\n"_s, "%\r\n"},
        {u"\\0\\0%"_s, QByteArray("\0\0%", 3)},
        {u"%\\0"_s, QByteArray("%\0", 2)},
        {u"a\\\\b\\tc"_s, "a\\b\tc"},
        {u"\\x12\\x7F"_s, "\x12\x7f"},
        {u"G90 (Ä)"_s, "G90 (\xc4)"},
    };
    for (const auto &c : cases) {
        // value_or with "?" makes a failed decode show as a mismatch rather than an empty array.
        EXPECT_EQ(DncText::decode(c.visible).value_or("?"), c.bytes) << c.visible.toStdString();
    }
    QByteArray all;
    for (int b = 0; b < 256; ++b) {
        all.append(char(b));
    }
    // All 256 byte values must survive an encode followed by a decode.
    EXPECT_EQ(DncText::decode(DncText::encode(all)).value_or(QByteArray()), all);
    // Encoding uses the short escapes where they exist, so CR, LF and NUL become \r, \n and \0.
    EXPECT_EQ(DncText::encode(QByteArray("%\r\n\0", 4)), u"%\\r\\n\\0"_s);

    QString error;
    // A bad escape fails and reports the 1-based position of its backslash; in %\q that is the
    // second character.
    EXPECT_FALSE(DncText::decode(u"%\\q"_s, &error));
    EXPECT_EQ(error, u"a backslash at position 2 (write \\0, \\r, \\n, \\t, \\\\ or \\xHH)."_s);
    // \x needs two hex digits, and a lone backslash at the end is also refused.
    EXPECT_FALSE(DncText::decode(u"\\x4"_s, &error));
    EXPECT_FALSE(DncText::decode(u"ab\\"_s, &error));
}

TEST_F(Dnc, AProfileSaysWhatCannotBeUsed)
{
    // The default profile is marked default and has no problem; each change below makes one
    // setting invalid.
    EXPECT_TRUE(DncProfile {}.isDefault());
    EXPECT_FALSE(DncProfile {}.problem());
    DncProfile profile;
    profile.bytesAfterXoff = 0;
    EXPECT_EQ(profile.problem().value_or(QString()), u"The bytes allowed after XOFF must be at least 1."_s);
    profile = {};
    profile.textAfter = u"%\\z"_s;
    EXPECT_TRUE(profile.problem().value_or(QString()).startsWith(u"The DNC setting \"text after the program\""_s));
    profile = {};
    profile.requestPattern = u"(PRG="_s;
    EXPECT_TRUE(profile.problem().value_or(QString()).contains(u"is no valid regular expression"_s));
    profile = {};
    profile.leaderNuls = -1;
    EXPECT_EQ(profile.problem().value_or(QString()), u"The DNC setting \"leader NUL count\" cannot be negative."_s);
    // A machine that takes no remote requests still gets its extension checked.
    for (const QString &pattern : {DncProfile::defaultRequestPattern(), QString()}) {
        profile = {};
        profile.requestPattern = pattern;
        // A path separator in the extension is refused whether the request pattern is the default
        // or empty.
        profile.extension = u"/../x"_s;
        EXPECT_EQ(profile.problem().value_or(QString()),
                  u"The extension of received programs cannot hold \"/\" or \"\\\"."_s)
            << pattern.toStdString();
    }
}

/// The serial send window's rule and the profile's framing, over one table.
TEST_F(Dnc, FramingAndEndsOfBlockFollowTheProfile)
{
    // Mixes LF, CRLF and lone CR line ends in one program.
    const QByteArray mixed = "%\nO1234\r\nN10 G0 X1\rN20 G1 Y2\nM30\n%";
    DncProfile today;
    DncProfile asInFile;
    asInFile.endOfBlock = DncEndOfBlock::AsInFile;
    DncProfile crLf;
    crLf.endOfBlock = DncEndOfBlock::CrLf;
    DncProfile lf;
    lf.endOfBlock = DncEndOfBlock::Lf;
    DncProfile cr;
    cr.endOfBlock = DncEndOfBlock::Cr;
    DncProfile framed;
    framed.leaderNuls = 3;
    framed.textBefore = u"%\\r\\n"_s;
    framed.textAfter = u"\\r\\n%\\0"_s;
    framed.endOfBlock = DncEndOfBlock::CrLf;
    // The default profile turns LF into CRLF but keeps a lone CR, while AsInFile sends the bytes
    // unchanged. The framed profile sends 3 NULs and the before-text first and the after-text
    // last, even for an empty file. Ctrl-Z and everything after it are dropped, but a Ctrl-Z at
    // the very start is sent on its own.
    const struct
    {
        const char *name;
        DncProfile profile;
        QByteArray program;
        QByteArray line;
    } cases[] = {
        {"as the serial send does", today, mixed, "%\r\nO1234\r\nN10 G0 X1\rN20 G1 Y2\r\nM30\r\n%"},
        {"as in the file", asInFile, mixed, mixed},
        {"CR LF", crLf, mixed, "%\r\nO1234\r\nN10 G0 X1\r\nN20 G1 Y2\r\nM30\r\n%"},
        {"LF", lf, mixed, "%\nO1234\nN10 G0 X1\nN20 G1 Y2\nM30\n%"},
        {"CR", cr, mixed, "%\rO1234\rN10 G0 X1\rN20 G1 Y2\rM30\r%"},
        {"leader, before and after", framed, "N10\nN20\n", QByteArray("\0\0\0%\r\nN10\r\nN20\r\n\r\n%\0", 20)},
        {"LF CR LF as the send window", today, "A\n\r\nB", "A\r\n\r\nB"},
        {"Ctrl-Z ends the program", today, QByteArray("N10\nN20\x1aN30\n"), "N10\r\nN20"},
        {"a Ctrl-Z first is sent", today, QByteArray("\x1aN10\n"), "\x1a"},
        {"an empty file", framed, QByteArray(), QByteArray("\0\0\0%\r\n\r\n%\0", 10)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DncSendStream::frame(c.program, c.profile), c.line) << c.name;
    }

    // Large and split anywhere: the stream's blocks never change the bytes.
    QByteArray big;
    // Cycles the line ends over 20000 blocks: n%3 of 0 ends in CR, 1 in LF and 2 in CRLF.
    for (int n = 1; n <= 20000; ++n) {
        big += "N" + QByteArray::number(n) + (n % 3 == 0 ? " G1 X1.\r" : n % 3 == 1 ? " G1 Y2.\n" : " Z3.\r\n");
    }
    QByteArray expected = big;
    // Builds the expected CRLF form by turning each CRLF, CR and LF into the marker byte 0x01,
    // then each marker into CRLF. Going through the marker keeps a CRLF from being converted
    // twice.
    expected.replace("\r\n", "\x01").replace("\r", "\x01").replace("\n", "\x01").replace("\x01", "\r\n");
    EXPECT_EQ(DncSendStream::frame(big, crLf), expected);
    DncSendStream stream;
    stream.openBytes(big, crLf);
    QByteArray pieces;
    qint64 blocks = 0;
    // Piece sizes cycle 1, 2, ..., 97, 1, so block ends fall at many positions within a piece.
    for (int size = 1;; size = size % 97 + 1) {
        bool endsBlock = false;
        const QByteArray part = stream.next(size, true, &endsBlock);
        // An empty piece marks the end of the stream.
        if (part.isEmpty()) {
            break;
        }
        blocks += endsBlock ? 1 : 0;
        pieces += part;
        EXPECT_TRUE(!endsBlock || pieces.endsWith("\r\n")) << "a piece that ends a block ends with its end";
    }
    EXPECT_EQ(pieces, expected);
    // Expects one block end per source line, counted both from the pieces and by the stream.
    EXPECT_EQ(blocks, 20000);
    EXPECT_EQ(stream.blocksGiven(), 20000);
}

TEST_F(Dnc, AStartAtLineNSendsTheHeaderTheRestartTextAndLineNOn)
{
    const QByteArray program
        = "%\nO0012 (BRACKET)\n(T1 D10)\nN10 G90 G54\nN20 T1 M6\nN30 G0 X0 Y0\nN40 G1 Z-1 F100\nM30\n%\n";
    DncProfile profile;
    profile.restartText = u"G90 G40 G80\\r\\n"_s;
    const struct
    {
        qint64 from;
        QByteArray line;
    } cases[] = {
        {1, DncSendStream::frame(program, profile)},
        {4, DncSendStream::frame(program, profile)}, // the first block: a whole send
        {6, "%\r\nO0012 (BRACKET)\r\n(T1 D10)\r\nG90 G40 G80\r\nN30 G0 X0 Y0\r\nN40 G1 Z-1 F100\r\nM30\r\n%\r\n"},
        {9, "%\r\nO0012 (BRACKET)\r\n(T1 D10)\r\nG90 G40 G80\r\n%\r\n"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DncSendStream::frame(program, profile, c.from), c.line) << c.from;
    }

    DncSendStream stream;
    stream.openBytes(program, profile, 12);
    QByteArray all;
    for (QByteArray part = stream.next(64); !part.isEmpty(); part = stream.next(64)) {
        all += part;
    }
    EXPECT_TRUE(stream.failed());
    EXPECT_EQ(stream.errorString(), u"The send was to start at line 12, but the program has only 9 lines."_s);
}

/// The pre-send check, one case per kind of finding.
TEST_F(Dnc, ThePreSendCheckListsEveryLineTheControlWouldRefuse)
{
    using Kind = ProgramFinding::Kind;
    DncProfile iso;
    iso.characterSet = DncCharacterSet::Iso840;
    DncProfile lower = iso;
    lower.characterSet = DncCharacterSet::Iso840LowerCase;
    DncProfile length;
    length.maxLineLength = 10;
    // A finding holds its kind, line, 1-based column, offending byte and, for length findings, the
    // line's length; column and byte are 0 for length. A lone CR ends a line, and nothing after
    // Ctrl-Z is checked. A profile without a character set reports no characters.
    const struct
    {
        const char *name;
        DncProfile profile;
        QByteArray program;
        QList<ProgramFinding> findings;
    } cases[] = {
        {"clean ISO", iso, "%\r\nO1234 (PART-1, REV. A)\r\nN10 G1 X-1.5 Y+2 F#1*2\r\n%\r\n", {}},
        {"lower case", iso, "N10 g1 X1\n", {{Kind::LowerCase, 1, 5, 'g', 0}}},
        {"lower case allowed", lower, "N10 g1 X1\n(tool)\n", {}},
        {"double quote in a comment",
         iso,
         "N10\r\n(SAY \"HI\")\r\n",
         {{Kind::Character, 2, 6, '"', 0}, {Kind::Character, 2, 9, '"', 0}}},
        {"semicolon, bang, at, dollar",
         iso,
         "(A;B!C@D$)\n",
         {{Kind::Character, 1, 3, ';', 0},
          {Kind::Character, 1, 5, '!', 0},
          {Kind::Character, 1, 7, '@', 0},
          {Kind::Character, 1, 9, '$', 0}}},
        {"a byte beyond ASCII", iso, "N10 (\xc4)\n", {{Kind::Character, 1, 6, 0xC4, 0}}},
        {"a control byte", iso, "N1\x01\n", {{Kind::Character, 1, 3, 0x01, 0}}},
        {"no character set: nothing", DncProfile {}, "n10 (\"x\";)\n", {}},
        {"line length", length, "N10 G1 X1\nN20 G1 X10.5\n", {{Kind::LineLength, 2, 0, 0, 12}}},
        {"after Ctrl-Z nothing counts",
         iso,
         QByteArray("N10\n\x1a"
                    "abc\n"),
         {}},
        {"bare CR lines", iso, "N10\rn20\r", {{Kind::LowerCase, 2, 1, 'n', 0}}},
    };
    for (const auto &c : cases) {
        const ProgramCheckReport report = checkProgramBytes(c.program, c.profile, lineAt(9600));
        EXPECT_EQ(report.findings, c.findings) << c.name;
        // findingCount may exceed the listed findings; below the limit the two agree.
        EXPECT_EQ(report.findingCount, c.findings.size()) << c.name;
        EXPECT_EQ(report.ok(), c.findings.isEmpty()) << c.name;
    }
    EXPECT_EQ(checkProgramBytes("N10 g1\n", iso, lineAt(9600)).findingTexts(),
              QStringList {u"Line 1, column 5: the lower-case letter \"g\" (0x67) is not accepted by the control."_s});
    EXPECT_EQ(checkProgramBytes(
                  "(\x01)\nN20 X100.000\n",
                  [&] {
                      DncProfile p = iso;
                      p.maxLineLength = 8;
                      return p;
                  }(),
                  lineAt(9600))
                  .findingTexts(),
              (QStringList {u"Line 1, column 2: the character 0x01 is not in the control's character set."_s,
                            u"Line 2: 12 characters, longer than the control takes."_s}));

    // Very many findings: all counted, the first thousand listed.
    const ProgramCheckReport many = checkProgramBytes(QByteArray("x\n").repeated(1500), iso, lineAt(9600));
    EXPECT_EQ(many.findingCount, 1500);
    EXPECT_EQ(many.findings.size(), ProgramCheckReport::kMaxListed);
    EXPECT_EQ(many.findingTexts().last(), u"... and 500 more."_s);

    QTemporaryDir dir;
    // A missing file fails the report with an error text that starts with its path.
    const ProgramCheckReport missing = checkProgram(dir.filePath(u"none.nc"_s), iso, lineAt(9600));
    EXPECT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error.startsWith(dir.filePath(u"none.nc"_s)));
}

TEST_F(Dnc, TheCheckSaysWhenTheLineStarvesTheControlAndWhatRemovingSpacesGives)
{
    QByteArray dense = "%\nO1\n";
    // Makes 2000 blocks such as G1 X1000.123 Y6.456 Z-1.25, 27 bytes with its LF, each with three
    // spaces. The warning quotes about 35 blocks a second at 9600 baud and about 39 without the
    // spaces.
    for (int n = 0; n < 2000; ++n) {
        dense += "G1 X" + QByteArray::number(n) + ".123 Y" + QByteArray::number(n % 7) + ".456 Z-1.25\n";
    }
    const ProgramCheckReport slow = checkProgramBytes(dense, DncProfile {}, lineAt(9600));
    EXPECT_EQ(slow.blocks, 2000);
    ASSERT_EQ(slow.warnings.size(), 1);
    EXPECT_TRUE(slow.warnings.front().startsWith(u"At 9600 baud the line carries about 35 blocks a second"_s))
        << slow.warnings.front().toStdString();
    EXPECT_TRUE(slow.warnings.front().contains(
        u"Removing the spaces (tool Spaces, Remove) makes that about 39 blocks a second."_s))
        << slow.warnings.front().toStdString();
    EXPECT_TRUE(slow.ok()) << "advice only: the program may still go";
    // There is no warning at 115200 baud, nor for only the first 500 bytes.
    EXPECT_TRUE(checkProgramBytes(dense, DncProfile {}, lineAt(115200)).warnings.isEmpty());
    EXPECT_TRUE(checkProgramBytes(dense.left(500), DncProfile {}, lineAt(9600)).warnings.isEmpty())
        << "a program that fits the control's memory does not starve it";
}

TEST_F(Dnc, ReceivedProgramsAreNamedByNumberCommentOrTime)
{
    // A fixed time makes names built from the time predictable, in the form yyyyMMdd-hhmmss.
    const QDateTime at(QDate(2026, 12, 3), QTime(14, 5, 9));
    using Naming = DncReceiveNaming;
    // ProgramNumber takes the O number, skipping leading NULs and turning a leading ":" into "O".
    // Without a number it takes a leading comment, with / : * turned into spaces, runs collapsed
    // and ends trimmed. An O number after a block does not count. With nothing usable, or with
    // DateTime naming, the time is used.
    const struct
    {
        QByteArray head;
        Naming naming;
        QString name;
    } cases[] = {
        {"%\r\nO1234 (BRACKET)\r\nN10 G0\r\n", Naming::ProgramNumber, u"O1234"_s},
        {"\0\0%\n:0012\nN10\n"_ba, Naming::ProgramNumber, u"O0012"_s},
        {"%\nO1234 (BRACKET)\nN10\n", Naming::FirstComment, u"BRACKET"_s},
        {"%\n(SIDE A/B: ROUGH*)\nN10 G0\n", Naming::ProgramNumber, u"SIDE A B ROUGH"_s},
        {"%\nN10 G0 X1\nO55\n", Naming::ProgramNumber, u"20261203-140509"_s},
        {"%\nN10 G0 X1\n", Naming::ProgramNumber, u"20261203-140509"_s},
        {"%\nO1234 (X)\n", Naming::DateTime, u"20261203-140509"_s},
        {"(...)\nN1\n", Naming::ProgramNumber, u"20261203-140509"_s},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ReceivedProgram::automaticBaseName(c.head, c.naming, at), c.name) << c.head.constData();
    }
}

TEST_F(Dnc, ARemoteRequestIsOnlyARequestAndNamesAFileInTheProgramDirectory)
{
    const QString pattern = DncProfile::defaultRequestPattern();
    EXPECT_EQ(ReceivedProgram::requestedName("%\r\n(PRG=O1234.NC)\r\n%\r\n", pattern).value_or(QString()),
              u"O1234.NC"_s);
    EXPECT_EQ(ReceivedProgram::requestedName("\0\0%\nO9999 (PRG=part_2-b)\n%\n"_ba, pattern).value_or(QString()),
              u"part_2-b"_s);
    EXPECT_FALSE(ReceivedProgram::requestedName("%\nO1 (PRG=O2)\nN10 G0 X1\n%\n", pattern))
        << "a program that mentions a request in a comment is a program";
    // An empty name inside the request is not a request.
    EXPECT_FALSE(ReceivedProgram::requestedName("%\n(PRG=)\n%\n", pattern));
    EXPECT_EQ(ReceivedProgram::requestedName("%\nREQ O77\n%\n", u"REQ (O\\d+)"_s).value_or(QString()), u"O77"_s);
    // An empty pattern turns remote requests off.
    EXPECT_FALSE(ReceivedProgram::requestedName("%\n(PRG=O1)\n%\n", QString()));
    // Only NULs, %, CR, LF, spaces, tabs and the XON and XOFF bytes 0x11 and 0x13 count as noise.
    EXPECT_TRUE(ReceivedProgram::isNoise(QByteArray("\0\0%\r\n\x11\x13 \t%", 11)));
    EXPECT_FALSE(ReceivedProgram::isNoise("%\nN1\n"));

    QTemporaryDir dir;
    for (const char *name : {"O1234.nc", "part.NC", "twin.nc", "twin.tap", "Mixed.Nc"}) {
        TestFiles::write(dir.filePath(QString::fromLatin1(name)), "N10\n");
    }
    QDir(dir.path()).mkdir(u"sub"_s);
    // Lookup ignores case and accepts a name without its extension. Several matches, no file, a
    // directory or ".." give no file and a reason.
    const struct
    {
        QString name;
        QString found;
        QString reason;
    } cases[] = {
        {u"O1234.nc"_s, u"O1234.nc"_s, {}},  {u"o1234.NC"_s, u"O1234.nc"_s, {}},
        {u"O1234"_s, u"O1234.nc"_s, {}},     {u"part"_s, u"part.NC"_s, {}},
        {u"mixed.nc"_s, u"Mixed.Nc"_s, {}},  {u"twin"_s, {}, u"several files fit that name."_s},
        {u"O999"_s, {}, u"no such file."_s}, {u".."_s, {}, u"the name is not a file name of the program directory."_s},
        {u"sub"_s, {}, u"no such file."_s},
    };
    for (const auto &c : cases) {
        QString reason;
        const std::optional<QString> found = ReceivedProgram::findRequested(dir.path(), c.name, &reason);
        EXPECT_EQ(found ? QFileInfo(*found).fileName() : QString(), c.found) << c.name.toStdString();
        EXPECT_EQ(reason, c.reason) << c.name.toStdString();
    }
}

TEST_F(Dnc, AReceivedProgramNeverReplacesAFile)
{
    QTemporaryDir dir;
    TestFiles::write(dir.filePath(u"O1234.nc"_s), "old");
    const auto receive = [&](const QByteArray &bytes) {
        const QString temp = dir.filePath(u".tmp"_s);
        TestFiles::write(temp, bytes);
        QString error;
        // Moves the temporary file into the directory under the base name, adding " (2)", " (3)"
        // and so on when the name is taken. Afterwards the temporary file must be gone.
        const std::optional<QString> saved
            = ReceivedProgram::placeWithoutOverwrite(temp, dir.path(), u"O1234"_s, u".nc"_s, &error);
        EXPECT_TRUE(saved) << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(temp));
        return saved ? QFileInfo(*saved).fileName() : QString();
    };
    EXPECT_EQ(receive("second"), u"O1234 (2).nc"_s);
    EXPECT_EQ(receive("third"), u"O1234 (3).nc"_s);
    EXPECT_EQ(TestFiles::read(dir.filePath(u"O1234.nc"_s)), QByteArray("old"));
    EXPECT_EQ(TestFiles::read(dir.filePath(u"O1234 (2).nc"_s)), QByteArray("second"));
    EXPECT_EQ(TestFiles::read(dir.filePath(u"O1234 (3).nc"_s)), QByteArray("third"));
}

TEST_F(Dnc, AWindowsMachineGivesTheLineTheSerialWindowsWouldOpen)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(u"VORNTransfer.ini"_s);
    // The ini maps the port name COM3 to a device path on this system.
    TestFiles::write(ini, "[COMPORTS]\nCOM3=/dev/ttyUSB1\n");
    CurrentMachine machine;
    machine.Id = u"9"_s;
    machine.Number = u"90"_s;
    machine.ProgramsDir = u"/cnc/mill/"_s;
    machine.SerialPort = u"COM3"_s;
    // The serial fields hold codes; this test pins code 7 to 9600 baud, 3 to 7 data bits, 1 to
    // even parity and 4 to software flow.
    machine.SerialSpeed = u"7"_s;
    machine.SerialDataBits = u"3"_s;
    machine.SerialParity = u"1"_s;
    machine.SerialStopBits = u"2"_s;
    machine.SerialFlow = u"4"_s;
    DncProfile profile;
    profile.dripFeed = true;
    const DncLineSetup setup = DncMachines::setupFor(machine, profile, ini);
    EXPECT_EQ(setup.devicePath, u"/dev/ttyUSB1"_s);
    EXPECT_EQ(setup.port.baudRate, 9600);
    EXPECT_EQ(setup.port.dataBits, QSerialPort::Data7);
    EXPECT_EQ(setup.port.parity, QSerialPort::EvenParity);
    EXPECT_EQ(setup.port.flow, SerialFlow::Software);
    EXPECT_EQ(setup.programDir, u"/cnc/mill/"_s);
    EXPECT_EQ(setup.machine.Number, u"90"_s);
    // The profile passes into the setup unchanged.
    EXPECT_EQ(setup.profile, profile);
}

/// A register in a temporary program directory.
class DncStores : public Dnc
{
protected:
    void SetUp() override
    {
        Dnc::SetUp();
        // Loads settings from the empty temporary directory and connects the register there; a
        // failure aborts the test with the module's error.
        m_settings = loadProgramSettings(m_dir.path());
        ASSERT_TRUE(m_module.connectAtStartup(m_settings)) << m_module.errorString().toStdString();
    }

    QTemporaryDir m_dir;
    ProgramSettings m_settings;
    TDataModule1 m_module;
};

TEST_F(DncStores, ProfilesAreStoredPerMachineAndDefaultWithoutARow)
{
    DncProfileStore store(m_module);
    DncProfile profile;
    // A machine with no profile row loads the default profile, and the load still succeeds.
    ASSERT_TRUE(store.load(7, profile)) << store.errorString().toStdString();
    EXPECT_TRUE(profile.isDefault());

    DncProfile changed;
    changed.leaderNuls = 20;
    changed.textBefore = u"%\\r\\n"_s;
    changed.textAfter = u"%\\0"_s;
    changed.endOfBlock = DncEndOfBlock::Lf;
    changed.lineDelayMs = 5;
    changed.bytesAfterXoff = 4;
    changed.dripFeed = true;
    changed.characterSet = DncCharacterSet::Iso840LowerCase;
    changed.maxLineLength = 128;
    changed.receiveSilenceMs = 2500;
    changed.receiveEndPattern = u"M30\\s*%"_s;
    changed.requestPattern = u"REQ (\\w+)"_s;
    changed.restartText = u"G90 G40'\\n"_s;
    changed.receiveNaming = DncReceiveNaming::FirstComment;
    changed.extension = u".tap"_s;
    ASSERT_TRUE(store.save(7, changed)) << store.errorString().toStdString();
    ASSERT_TRUE(store.load(7, profile));
    EXPECT_EQ(profile, changed);
    changed.dripFeed = false;
    ASSERT_TRUE(store.save(7, changed)); // an update, not a second row
    ASSERT_TRUE(store.load(7, profile));
    EXPECT_EQ(profile, changed);
    // Another machine keeps the default.
    ASSERT_TRUE(store.load(8, profile));
    EXPECT_TRUE(profile.isDefault());
}

TEST_F(DncStores, AnOlderRegisterGetsTheNewTablesAndKeepsItsOwn)
{
    // A register of version 1: the four tables, no DNC profiles, no log.
    const QString path = m_dir.filePath(u"old.db"_s);
    {
        TDataModule1 maker;
        // Creates a current register, which is downgraded by hand below.
        ASSERT_TRUE(maker.createDatabase(path));
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"old"_s);
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(u"DROP TABLE VORN_DNC"_s));
        ASSERT_TRUE(query.exec(u"DROP TABLE VORN_TRANSFER_LOG"_s));
        // Sets the stored version to 1 and adds one machine, so the upgrade must keep existing
        // rows.
        ASSERT_TRUE(query.exec(u"UPDATE VORN_META SET VALOR = '1' WHERE CHAVE = 'SCHEMA_VERSION'"_s));
        ASSERT_TRUE(query.exec(u"INSERT INTO VORN_MAQUINAS (NUM_MAQUINA) VALUES ('5')"_s));
        db.close();
    }
    // The named connection is removed before the module opens the same file.
    QSqlDatabase::removeDatabase(u"old"_s);
    EXPECT_TRUE(m_module.probeDatabase(path)) << "the probe asks for the four tables only";
    // Connecting upgrades the register: afterwards the dropped tables take rows again and the
    // stored version is current.
    ASSERT_TRUE(m_module.connectDatabase(path)) << m_module.errorString().toStdString();
    QList<MachineRow> rows;
    ASSERT_TRUE(m_module.selectAllMachines(rows));
    EXPECT_EQ(rows.size(), 1);
    DncProfileStore profiles(m_module);
    EXPECT_TRUE(profiles.save(rows.front().Id, DncProfile {})) << profiles.errorString().toStdString();
    TransferLogStore log(m_module);
    TransferRecord record;
    record.timeUtc = QDateTime::currentDateTimeUtc();
    EXPECT_TRUE(log.append(record)) << log.errorString().toStdString();
    QSqlQuery query = m_module.newQuery();
    ASSERT_TRUE(
        m_module.runStatement(query, u"SELECT VALOR FROM VORN_META WHERE CHAVE = 'SCHEMA_VERSION'"_s, {}, false));
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toInt(), MachineSchema::kCurrentVersion);
}

TEST_F(DncStores, TheTransferLogKeepsEveryRowAndExportsCsv)
{
    TransferLogStore log(m_module);
    // A fixed UTC day; each row is placed some minutes after its start.
    const QDateTime day(QDate(2026, 12, 3), QTime(8, 0), Qt::UTC);
    // Odd minutes give Receive and even minutes Send; the size and hash depend on the minutes, so
    // each row differs.
    const auto row = [&](int minutes, qint64 machine, TransferResult result, const QString &message) {
        TransferRecord record;
        record.timeUtc = day.addSecs(60 * minutes);
        record.workstation = u"ws-1"_s;
        record.user = u"ana"_s;
        record.machineId = machine;
        record.machineNumber = QString::number(machine * 10);
        record.transferType = u"SERIAL232"_s;
        record.direction = minutes % 2 ? TransferDirection::Receive : TransferDirection::Send;
        record.file = u"/cnc/O"_s + QString::number(minutes) + u".nc"_s;
        record.bytes = 1000 + minutes;
        record.sha256 = TransferLog::sha256Of(QByteArray::number(minutes));
        record.result = result;
        record.message = message;
        EXPECT_TRUE(log.append(record)) << log.errorString().toStdString();
        return record;
    };
    const TransferRecord a = row(0, 1, TransferResult::Done, QString());
    const TransferRecord b = row(1, 2, TransferResult::Cancelled, u"stopped, \"at\" line 5"_s);
    // 60*24 minutes places this row exactly one day later.
    const TransferRecord c = row(60 * 24, 1, TransferResult::Failed, u"line\nfailed"_s);

    QList<TransferRecord> rows;
    // An empty filter returns all rows, newest first.
    ASSERT_TRUE(log.select({}, rows));
    EXPECT_EQ(rows, (QList<TransferRecord> {c, b, a}));
    TransferLogFilter machine1;
    machine1.machineId = 1;
    machine1.newestFirst = false;
    ASSERT_TRUE(log.select(machine1, rows));
    EXPECT_EQ(rows, (QList<TransferRecord> {a, c}));
    TransferLogFilter firstDay;
    firstDay.fromUtc = day;
    firstDay.toUtc = day.addDays(1);
    ASSERT_TRUE(log.select(firstDay, rows));
    // The range includes its start and excludes a row at exactly one day later, which is why c is
    // missing.
    EXPECT_EQ(rows, (QList<TransferRecord> {b, a}));

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    firstDay.newestFirst = false;
    ASSERT_TRUE(log.exportCsv(firstDay, out));
    // Rows end with CRLF, and times are ISO text with milliseconds and Z. A done row reads OK, and
    // a field holding a comma or quote is quoted with its inner quotes doubled.
    EXPECT_EQ(out.data(),
              "DATA_HORA_UTC,ESTACAO,USUARIO,ID_MAQUINA,NUM_MAQUINA,TIPO_TRANSFER,DIRECAO,ARQUIVO,BYTES,SHA256,"
              "RESULTADO,MENSAGEM\r\n"
              "2026-12-03T08:00:00.000Z,ws-1,ana,1,10,SERIAL232,SEND,/cnc/O0.nc,1000,"
                  + TransferLog::sha256Of("0").toLatin1()
                  + ",OK,\r\n"
                    "2026-12-03T08:01:00.000Z,ws-1,ana,2,20,SERIAL232,RECEIVE,/cnc/O1.nc,1001,"
                  + TransferLog::sha256Of("1").toLatin1() + ",CANCELLED,\"stopped, \"\"at\"\" line 5\"\r\n");
}

TEST_F(DncStores, ATransferRowCarriesTheFilesSizeAndHashAndWhoDidIt)
{
    TransferLogStore log(m_module);
    // Points the static log writer at this store; it is detached again before the store goes out
    // of scope.
    TransferLog::setStore(&log);
    // A fixed clock makes the row's time known.
    Clock::setSource([] { return QDateTime(QDate(2026, 12, 3), QTime(9, 30), Qt::UTC); });
    const QByteArray program = "%\nO1\nN10 G0 X1\n%\n";
    const QString path = m_dir.filePath(u"O1.nc"_s);
    TestFiles::write(path, program);
    CurrentMachine machine;
    machine.Id = u"4"_s;
    machine.Number = u"40"_s;
    machine.TransferType = u"DIRLOCAL"_s;
    EXPECT_TRUE(TransferLog::writeFor(machine, TransferDirection::Send, path, TransferResult::Done, QString()));
    // The last argument sets the byte count, so the cancelled row records 5 bytes.
    EXPECT_TRUE(TransferLog::writeFor(machine, TransferDirection::Send, path, TransferResult::Cancelled, u"x"_s, 5));
    TransferLog::setStore(nullptr);
    QList<TransferRecord> rows;
    ASSERT_TRUE(log.select({}, rows));
    ASSERT_EQ(rows.size(), 2);
    // Newest first, so index 1 holds the first write, carrying the file's size and SHA-256.
    EXPECT_EQ(rows.at(1).sha256, TransferLog::sha256Of(program));
    EXPECT_EQ(rows.at(1).bytes, program.size());
    EXPECT_EQ(rows.at(1).machineId, 4);
    EXPECT_EQ(rows.at(1).machineNumber, u"40"_s);
    EXPECT_EQ(rows.at(1).workstation, TransferLog::workstationName());
    EXPECT_FALSE(rows.at(1).user.isEmpty());
    EXPECT_EQ(TransferRecord::timeText(rows.at(1).timeUtc), u"2026-12-03T09:30:00.000Z"_s);
    EXPECT_EQ(rows.at(0).bytes, 5);
    EXPECT_EQ(rows.at(0).result, TransferResult::Cancelled);
}

} // namespace
