/*
 * Checks that program bytes decode into editor text plus a recorded format (encoding, line-break
 * style, whether the file ended with a break) and that encoding the text with that format gives
 * the expected bytes. A parameterised suite runs each byte sample through decodeProgram and then
 * encodeProgram, comparing the text, the three format fields, the saved bytes and the lossless
 * flag. Single tests cover the default format, characters the code page cannot hold, foreign
 * breaks inside the text and a cut UTF-16 tail. A fixture with a temporary folder drives
 * writeProgramFile and readProgramFile on disk, including replacement and failures.
 */
#include "editor/ProgramFile.h"

#include "base/Cp1252.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

using Encoding = ProgramFormat::Encoding;
using LineBreak = ProgramFormat::LineBreak;

// Writes a byte order mark, FE FF for big-endian or FF FE for little-endian, then each UTF-16 code
// unit in that byte order; 'A' (0x0041) becomes 00 41 big-endian and 41 00 little-endian, and a
// character outside the BMP gives two units, four bytes.
QByteArray utf16(QStringView text, bool bigEndian)
{
    // The explicit length of two keeps each mark exactly two bytes long.
    QByteArray bytes = bigEndian ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
    for (const QChar c : text) {
        const char high = static_cast<char>(c.unicode() >> 8);
        const char low = static_cast<char>(c.unicode() & 0xFF);
        bytes.append(bigEndian ? high : low).append(bigEndian ? low : high);
    }
    return bytes;
}

QByteArray utf16le(QStringView text)
{
    return utf16(text, false);
}

QByteArray utf16be(QStringView text)
{
    return utf16(text, true);
}

/// Every byte but CR and LF, in lines of 16 ended by LF.
QByteArray everyOtherByteInLfLines()
{
    // Of the 256 byte values, 254 are kept, so this yields 15 lines of 16 bytes and one of 14,
    // with byte 0 included as a character.
    QByteArray bytes;
    int inLine = 0;
    for (int b = 0; b < 256; ++b) {
        if (b == '\r' || b == '\n') {
            continue;
        }
        bytes.append(static_cast<char>(b));
        if (++inLine == 16) {
            bytes.append('\n');
            inLine = 0;
        }
    }
    // Ends the short last line; the EveryByteValue case drops this break with chopped(1), since
    // decoding records it as a final break instead of text.
    return bytes.append('\n');
}

struct RoundTrip
{
    // Used as the test name suffix, so it may hold only letters, digits and underscores.
    const char *name;
    QByteArray file;
    QString text;
    ProgramFormat format;
    QByteArray saved; ///< what saving writes; the file itself when empty
};

// Lets gtest label a failing parameter by its name instead of dumping the struct's bytes.
std::ostream &operator<<(std::ostream &out, const RoundTrip &roundTrip)
{
    return out << roundTrip.name;
}

class ProgramFileRoundTrip : public testing::TestWithParam<RoundTrip>
{
};

TEST_P(ProgramFileRoundTrip, DecodesAndSavesBackInTheFormatItWasRead)
{
    const RoundTrip &c = GetParam();
    const DecodedProgram program = decodeProgram(c.file);
    EXPECT_EQ(program.text, c.text);
    EXPECT_EQ(program.format.encoding, c.format.encoding);
    EXPECT_EQ(program.format.lineBreak, c.format.lineBreak);
    EXPECT_EQ(program.format.finalBreak, c.format.finalBreak);

    // Starts false so the later check proves encodeProgram set it.
    bool lossless = false;
    const QByteArray saved = encodeProgram(program.text, program.format, &lossless);
    // Hex with spaces makes a mismatching byte easy to find in the failure output.
    EXPECT_EQ(saved.toHex(' '), (c.saved.isEmpty() ? c.file : c.saved).toHex(' '));
    EXPECT_TRUE(lossless);
}

// The most common case: 8-bit text, CR LF breaks and a break after the last line.
const ProgramFormat ansiCrLf {Encoding::Ansi, LineBreak::CRLF, true};

// Notable expectations: only the last break is taken off the text (EmptyLinesKept keeps
// "\n\nN10\n"); any mix of break styles, even CR LF followed by a lone CR, is recorded as CR LF
// and saved that way; UTF-16 big-endian files are recorded as such but saved little-endian; a
// UTF-8 mark is read as three 8-bit characters; a lone surrogate survives; U+2028 wins over other
// breaks in UTF-16.
INSTANTIATE_TEST_SUITE_P(
    Formats, ProgramFileRoundTrip,
    testing::Values(
        RoundTrip {"CrLf", "N10 G0 X1\r\nN20 M30\r\n", u"N10 G0 X1\nN20 M30"_s, ansiCrLf, {}},
        RoundTrip {"Lf", "N10 G0\nN20 M30\n", u"N10 G0\nN20 M30"_s, {Encoding::Ansi, LineBreak::LF, true}, {}},
        RoundTrip {"Cr", "N10 G0\rN20 M30\r", u"N10 G0\nN20 M30"_s, {Encoding::Ansi, LineBreak::CR, true}, {}},
        RoundTrip {"CrLfWithoutFinalBreak", "N10\r\nN20", u"N10\nN20"_s, {Encoding::Ansi, LineBreak::CRLF, false}, {}},
        RoundTrip {"LfWithoutFinalBreak", "N10\nN20", u"N10\nN20"_s, {Encoding::Ansi, LineBreak::LF, false}, {}},
        RoundTrip {"CrWithoutFinalBreak", "N10\rN20", u"N10\nN20"_s, {Encoding::Ansi, LineBreak::CR, false}, {}},
        RoundTrip {"EmptyLinesKept", "\n\nN10\n\n", u"\n\nN10\n"_s, {Encoding::Ansi, LineBreak::LF, true}, {}},
        RoundTrip {"OnlyABreak", "\r", u""_s, {Encoding::Ansi, LineBreak::CR, true}, {}},
        RoundTrip {"MixedBreaksSavedAsCrLf", "N10\r\nN20\nN30\rN40\n", u"N10\nN20\nN30\nN40"_s, ansiCrLf,
                   "N10\r\nN20\r\nN30\r\nN40\r\n"},
        RoundTrip {
            "CrLfThenCrIsMixed", "A\r\n\rB", u"A\n\nB"_s, {Encoding::Ansi, LineBreak::CRLF, false}, "A\r\n\r\nB"},
        RoundTrip {"LongLinesCopiedInBlocks",
                   "N100 G1 X12.345 Y-6.789 F1200.\rN110 G1 (\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9) X1\r\x0E\x7F\x0C"
                   "234567\r",
                   u"N100 G1 X12.345 Y-6.789 F1200.\nN110 G1 (ééééééééé) X1\n\u000E\u007F\u000C234567"_s,
                   {Encoding::Ansi, LineBreak::CR, true},
                   {}},
        RoundTrip {"Utf16LongLinesCopiedInBlocks",
                   utf16be(u"N100 G1 X12.345 Y-6.789 F1200.\nN110 (ééé\u2028) X1\n"),
                   u"N100 G1 X12.345 Y-6.789 F1200.\nN110 (ééé\n) X1"_s,
                   {Encoding::Utf16BE, LineBreak::LineSeparator, true},
                   utf16le(u"N100 G1 X12.345 Y-6.789 F1200.\u2028N110 (ééé\u2028) X1\u2028")},
        RoundTrip {"NoBreak", "%", u"%"_s, {Encoding::Ansi, LineBreak::CRLF, false}, {}},
        RoundTrip {"Empty", "", u""_s, {Encoding::Ansi, LineBreak::CRLF, false}, {}},
        RoundTrip {"Cp1252",
                   "(\x80 \xE9 \x81\x8D\x8F\x90\x9D \xFF)\r\n",
                   u"(€ é \u0081\u008D\u008F\u0090\u009D ÿ)"_s,
                   ansiCrLf,
                   {}},
        RoundTrip {"EveryByteValue",
                   everyOtherByteInLfLines(),
                   Cp1252::decode(everyOtherByteInLfLines()).chopped(1),
                   {Encoding::Ansi, LineBreak::LF, true},
                   {}},
        RoundTrip {
            "Utf8BytesStay8Bit", "\xEF\xBB\xBF(\xC3\xA9)\n", u"ï»¿(Ã©)"_s, {Encoding::Ansi, LineBreak::LF, true}, {}},
        RoundTrip {"Utf16LeCrLf",
                   utf16le(u"N10 (é Ω)\r\nN20\r\n"),
                   u"N10 (é Ω)\nN20"_s,
                   {Encoding::Utf16LE, LineBreak::CRLF, true},
                   {}},
        RoundTrip {"Utf16LeLfWithoutFinalBreak",
                   utf16le(u"N10\nN20"),
                   u"N10\nN20"_s,
                   {Encoding::Utf16LE, LineBreak::LF, false},
                   {}},
        RoundTrip {"Utf16BeSavedLittleEndian",
                   utf16be(u"N10 €\nN20\n"),
                   u"N10 €\nN20"_s,
                   {Encoding::Utf16BE, LineBreak::LF, true},
                   utf16le(u"N10 €\nN20\n")},
        RoundTrip {"Utf16LeLineSeparator",
                   utf16le(u"N10\u2028N20\u2028"),
                   u"N10\nN20"_s,
                   {Encoding::Utf16LE, LineBreak::LineSeparator, true},
                   {}},
        RoundTrip {"Utf16BeLineSeparator",
                   utf16be(u"N10\u2028N20"),
                   u"N10\nN20"_s,
                   {Encoding::Utf16BE, LineBreak::LineSeparator, false},
                   utf16le(u"N10\u2028N20")},
        RoundTrip {"Utf16LineSeparatorWinsOverOtherBreaks",
                   utf16le(u"A\u2028B\r\nC\n"),
                   u"A\nB\nC"_s,
                   {Encoding::Utf16LE, LineBreak::LineSeparator, true},
                   utf16le(u"A\u2028B\u2028C\u2028")},
        RoundTrip {"Utf16MixedBreaksSavedAsCrLf",
                   utf16le(u"A\rB\nC"),
                   u"A\nB\nC"_s,
                   {Encoding::Utf16LE, LineBreak::CRLF, false},
                   utf16le(u"A\r\nB\r\nC")},
        RoundTrip {"Utf16SurrogatesKept",
                   utf16le(u"(\U0001F600 \xD800)"),
                   u"(\U0001F600 \xD800)"_s,
                   {Encoding::Utf16LE, LineBreak::CRLF, false},
                   {}},
        RoundTrip {
            "Utf16OnlyTheMark", QByteArray("\xFF\xFE", 2), u""_s, {Encoding::Utf16LE, LineBreak::CRLF, false}, {}}),
    [](const testing::TestParamInfo<RoundTrip> &info) { return std::string(info.param.name); });

// A default format is 8-bit, CR LF, without a final break, so LF in the text becomes CR LF and
// nothing is appended.
TEST(ProgramFile, NewDocumentsAreCrLf8Bit)
{
    EXPECT_EQ(ProgramFormat {}, (ProgramFormat {Encoding::Ansi, LineBreak::CRLF, false}));
    EXPECT_EQ(encodeProgram(u"N10\nN20", ProgramFormat {}), QByteArray("N10\r\nN20"));
}

TEST(ProgramFile, CharactersThe8BitCodePageCannotHoldBecomeQuestionMarks)
{
    // Starts true so the expected false shows the flag was cleared.
    bool lossless = true;
    // Omega, the emoji (one '?' for its two code units) and U+0080 each become a single '?',
    // because the code page puts the euro sign at byte 0x80 and has no byte for U+0080.
    EXPECT_EQ(encodeProgram(u"(\u03A9 \U0001F600 \u0080)\n\u20AC", ProgramFormat {}, &lossless),
              QByteArray("(? ? ?)\r\n\x80"));
    EXPECT_FALSE(lossless);

    const ProgramFormat utf16 {Encoding::Utf16LE, LineBreak::CRLF, false};
    // The same variable is reused; UTF-16 holds omega, so the flag is set back to true.
    EXPECT_EQ(encodeProgram(u"\u03A9", utf16, &lossless), utf16le(u"\u03A9"));
    EXPECT_TRUE(lossless);
}

// Each of CR LF, CR, U+2028 and LF in the text counts as one break and is written in the recorded
// style, and a final break is added after E.
TEST(ProgramFile, BreaksInsideTheTextFollowTheRecordedStyle)
{
    // An editor may hand over CR LF, CR or U+2028 between lines.
    EXPECT_EQ(encodeProgram(u"A\r\nB\rC\u2028D\nE", {Encoding::Ansi, LineBreak::LF, true}),
              QByteArray("A\nB\nC\nD\nE\n"));
    // The code page has no line separator.
    EXPECT_EQ(encodeProgram(u"A\nB", {Encoding::Ansi, LineBreak::LineSeparator, false}), QByteArray("A\r\nB"));
}

TEST(ProgramFile, HalfACharacterAtTheEndOfAUtf16FileIsReplaced)
{
    // The trailing 'x' is one byte, half a code unit, and decodes to U+FFFD; because the text then
    // ends with that character, the LF before it stays in the text and no final break is recorded.
    const DecodedProgram program = decodeProgram(utf16le(u"N10\n") + 'x');
    EXPECT_EQ(program.text, u"N10\n\uFFFD"_s);
    EXPECT_FALSE(program.format.finalBreak);
}

// Each test gets its own temporary folder, removed with the fixture.
class ProgramFileOnDisk : public testing::Test
{
protected:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Lists every entry but . and .., so a leftover temporary file or a stray folder would show
    // up.
    QStringList entries() const { return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }

    QTemporaryDir m_dir;
};

TEST_F(ProgramFileOnDisk, SavesAndReadsBack)
{
    const QString file = path(QStringLiteral("O1000.nc"));
    const ProgramFormat format {Encoding::Utf16LE, LineBreak::LineSeparator, true};
    QString error;
    ASSERT_TRUE(writeProgramFile(file, u"N10 (é)\nN20", format, &error)) << error.toStdString();
    // The LF inside the text becomes U+2028, and the final break adds one more after N20.
    EXPECT_EQ(TestFiles::read(file), utf16le(u"N10 (é)\u2028N20\u2028"));

    const std::optional<DecodedProgram> program = readProgramFile(file, &error);
    ASSERT_TRUE(program);
    EXPECT_EQ(program->text, u"N10 (é)\nN20"_s);
    EXPECT_EQ(program->format, format);
}

TEST_F(ProgramFileOnDisk, ReplacesAnExistingFileAndLeavesNoTemporaryFile)
{
    const QString file = path(QStringLiteral("O1000.nc"));
    TestFiles::write(file, "OLD\r\nOLD\r\nOLD\r\n");
    QString error;
    ASSERT_TRUE(writeProgramFile(file, u"NEW", ProgramFormat {Encoding::Ansi, LineBreak::LF, true}, &error));
    EXPECT_EQ(TestFiles::read(file), QByteArray("NEW\n"));
    // Only the target is left, so nothing written on the way to replacing it remains.
    EXPECT_EQ(entries(), QStringList {QStringLiteral("O1000.nc")});
}

TEST_F(ProgramFileOnDisk, AFailedSaveLeavesTheTargetUntouchedAndGivesOnlyTheReason)
{
    // The parent folder does not exist, so the write must fail.
    const QString missingFolder = path(QStringLiteral("missing/O1000.nc"));
    QString error;
    EXPECT_FALSE(writeProgramFile(missingFolder, u"N10", ProgramFormat {}, &error));
    EXPECT_FALSE(error.isEmpty());
    // The reason must not repeat the path, here its missing folder's name.
    EXPECT_FALSE(error.contains(QStringLiteral("missing"))) << error.toStdString();
    EXPECT_TRUE(entries().isEmpty());

    const QString folder = path(QStringLiteral("O2000.nc"));
    // A folder with a file in it stands where the program should go, so replacing it must fail
    // without touching it.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("O2000.nc")));
    TestFiles::write(path(QStringLiteral("O2000.nc/inside")), "KEEP");
    error.clear();
    EXPECT_FALSE(writeProgramFile(folder, u"N10", ProgramFormat {}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(TestFiles::read(path(QStringLiteral("O2000.nc/inside"))), QByteArray("KEEP"));
    // No temporary file is left next to the folder after the failed save.
    EXPECT_EQ(entries(), QStringList {QStringLiteral("O2000.nc")});
}

TEST_F(ProgramFileOnDisk, AFailedReadGivesOnlyTheReason)
{
    QString error;
    EXPECT_FALSE(readProgramFile(path(QStringLiteral("absent.nc")), &error));
    EXPECT_FALSE(error.isEmpty());
    // As with saving, the message gives the reason without the file name.
    EXPECT_FALSE(error.contains(QStringLiteral("absent"))) << error.toStdString();

    error.clear();
    // Reading a folder as a program must fail and give a reason too.
    EXPECT_FALSE(readProgramFile(m_dir.path(), &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
