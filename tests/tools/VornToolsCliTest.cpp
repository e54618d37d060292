/*
 * Runs the built command-line tool as a child process on files in a fresh temporary directory,
 * then checks its exit code, standard output, standard error and any file it wrote. runTools
 * starts one process per call and gathers everything into a Finished, and the fixture's write
 * helper stores input bytes under a name and returns the full path. The tests cover byte-exact
 * round trips across encodings and line breaks, -o onto the input or into a missing folder, a
 * large program to standard output, each tool's result, the log, refused input, usage errors and
 * help. The expected exit status is 0 for success, 1 for a refused program or unusable file and 2
 * for a usage error.
 */
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Everything one run of the tool produced; out and err hold the whole streams, read after the
// process ended.
struct Finished
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Starts the executable named by the VORN_TOOLS_EXE macro, waits up to 60 s for it to end, and
// only then reads both streams. A timeout or crash fails the test through EXPECT, but the function
// still returns what was captured, so the caller's own checks also run and report.
Finished runTools(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(VORN_TOOLS_EXE), arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

// Encodes text as UTF-16 little-endian with a leading byte-order mark, writing each 16-bit code
// unit low byte first, so "G" (0x0047) becomes the bytes 47 00.
QByteArray utf16le(const QString &text)
{
    QByteArray bytes("\xFF\xFE", 2);
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// gtest builds a new fixture for each test, so every test gets its own empty temporary directory,
// which is deleted when the test ends.
class VornToolsCli : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Writes the bytes under name, replacing a file left by an earlier loop iteration, and returns
    // the full path to hand to the tool.
    QString write(const QString &name, const QByteArray &bytes) const
    {
        TestFiles::write(path(name), bytes);
        return path(name);
    }

    QTemporaryDir m_dir;
};

// Passes one small program through five encodings and break styles: a translation must change only
// the third line and encode it like the rest, and a run with nothing to do must give back the
// input exactly.
TEST_F(VornToolsCli, KeepsEncodingAndLineBreaksByteForByte)
{
    const QStringList before = {QStringLiteral("%"), QStringLiteral("O1000 (ÄÖ ÇÃ)"),
                                QStringLiteral("  G01 X1. Y2. (Ø)"), QStringLiteral(""), QStringLiteral("M30")};
    QStringList after = before;
    // The expected changed line loses its leading blanks, and X1. plus 1 is written as X2 without
    // a decimal point, while Y2. and the comment stay as typed.
    after[2] = QStringLiteral("G01 X2 Y2. (Ø)");
    // finalBreak decides whether the last line also ends with a break; for "cp1252 LF" it is
    // false, so the file ends in "M30". toLatin1 gives one byte per character here because every
    // letter used is below U+0100.
    struct Format
    {
        const char *name;
        QByteArray (*encode)(const QString &);
        QString lineBreak;
        bool finalBreak;
    } const formats[] = {
        {"cp1252 CRLF", [](const QString &t) { return t.toLatin1(); }, QStringLiteral("\r\n"), true},
        {"cp1252 LF", [](const QString &t) { return t.toLatin1(); }, QStringLiteral("\n"), false},
        {"cp1252 CR", [](const QString &t) { return t.toLatin1(); }, QStringLiteral("\r"), true},
        {"UTF-16 CRLF", utf16le, QStringLiteral("\r\n"), true},
        {"UTF-16 CR", utf16le, QStringLiteral("\r"), false},
    };
    for (const Format &format : formats) {
        // Builds the exact file bytes for a list of lines in this format, so before and after
        // differ only where a line differs; the empty fourth line becomes two breaks in a row.
        auto bytes = [&format](const QStringList &lines) {
            return format.encode(lines.join(format.lineBreak) + (format.finalBreak ? format.lineBreak : QString()));
        };
        const QString file = write(QStringLiteral("in.nc"), bytes(before));

        // Without -o the result goes to standard output, and it must use the same encoding, breaks
        // and final-break choice as the input.
        const Finished translated
            = runTools({QStringLiteral("translate"), QStringLiteral("--x"), QStringLiteral("1"), file});
        EXPECT_EQ(translated.exitCode, 0) << format.name << translated.err.constData();
        EXPECT_EQ(translated.out, bytes(after)) << format.name;

        // A run that changes nothing gives back the very bytes.
        const Finished unchanged
            = runTools({QStringLiteral("mirror"), file, QStringLiteral("-o"), path(QStringLiteral("out.nc"))});
        EXPECT_EQ(unchanged.exitCode, 0) << format.name;
        // With -o nothing goes to standard output.
        EXPECT_TRUE(unchanged.out.isEmpty());
        EXPECT_EQ(TestFiles::read(path(QStringLiteral("out.nc"))), bytes(before)) << format.name;
    }
}

// Like utf16le but big-endian: the mark is written FE FF and each code unit high byte first.
QByteArray utf16be(const QString &text)
{
    QByteArray bytes("\xFE\xFF", 2);
    for (const QChar c : text) {
        bytes.append(char(c.unicode() >> 8));
        bytes.append(char(c.unicode() & 0xFF));
    }
    return bytes;
}

// Lines the tool leaves alone keep their bytes and their own break; a changed
// line keeps its break and the file's encoding and byte order.
TEST_F(VornToolsCli, KeepsEveryUnchangedLineAndEachLinesBreak)
{
    // U+2028 is the Unicode line separator; here it sits among CR LF breaks and must stay as the
    // break of the line it ends.
    const QString separator(QChar(0x2028));
    const struct Case
    {
        const char *name;
        QByteArray before;
        QStringList arguments;
        QByteArray after;
    } cases[] = {
        {"mixed breaks",
         "%\r\nG01 X1\nG01 X2\rG01 X3\r\n  M30  \n",
         {QStringLiteral("translate"), QStringLiteral("--x"), QStringLiteral("1")},
         "%\r\nG01 X2\nG01 X3\rG01 X4\r\n  M30  \n"},
        {"mixed breaks, a range",
         "G01 X1\nG01 X2\r\nG01 X3\rG01 X4",
         {QStringLiteral("mirror"), QStringLiteral("--x"), QStringLiteral("--lines"), QStringLiteral("2:3")},
         "G01 X1\nG01 X-2\r\nG01 X-3\rG01 X4"},
        {"UTF-16 big-endian",
         utf16be(QStringLiteral("G01 X1 (\u00C4)\r\nG01 Y1\r\n")),
         {QStringLiteral("translate"), QStringLiteral("--x"), QStringLiteral("1")},
         utf16be(QStringLiteral("G01 X2 (\u00C4)\r\nG01 Y1\r\n"))},
        {"one U+2028 among CR LF breaks",
         utf16le(u"G01 X1\r\nG01 X2" + separator + u"G01 X3\r\n"),
         {QStringLiteral("translate"), QStringLiteral("--x"), QStringLiteral("1")},
         utf16le(u"G01 X2\r\nG01 X3" + separator + u"G01 X4\r\n")},
        {"half a UTF-16 character at the end",
         utf16le(QStringLiteral("G01 X1\nG01 X2")) + '\x41',
         {QStringLiteral("translate"), QStringLiteral("--x"), QStringLiteral("1")},
         utf16le(QStringLiteral("G01 X2\nG01 X3")) + '\x41'},
        {"code page bytes",
         "G01 X1 (\xC4\x80\x81)\r\nG01 X2\xA0\n",
         {QStringLiteral("spaces"), QStringLiteral("--remove")},
         "G01X1(\xC4\x80\x81)\r\nG01X2\n"},
    };
    for (const Case &c : cases) {
        const QString file = write(QStringLiteral("in.nc"), c.before);
        const Finished toStdout = runTools(c.arguments + QStringList {file});
        EXPECT_EQ(toStdout.exitCode, 0) << c.name << toStdout.err.constData();
        EXPECT_EQ(toStdout.out, c.after) << c.name;

        // Every case reuses out.nc and overwrites it, so the checks read only what this case
        // wrote.
        const QString out = path(QStringLiteral("out.nc"));
        const Finished toFile = runTools(c.arguments + QStringList {file, QStringLiteral("-o"), out});
        EXPECT_EQ(toFile.exitCode, 0) << c.name;
        EXPECT_EQ(TestFiles::read(out), c.after) << c.name;

        // A run that changes nothing writes the very bytes it read.
        const Finished unchanged = runTools({QStringLiteral("mirror"), file, QStringLiteral("-o"), out});
        EXPECT_EQ(unchanged.exitCode, 0) << c.name;
        EXPECT_EQ(TestFiles::read(out), c.before) << c.name;
        // No line in any case has a Z word, so adding 0 to Z must print the input unchanged.
        const Finished noChange
            = runTools({QStringLiteral("translate"), QStringLiteral("--z"), QStringLiteral("0"), file});
        EXPECT_EQ(noChange.out, c.before) << c.name;
    }
}

// Writing onto the input itself works when the run succeeds and leaves the file untouched when the
// run is refused; a target inside a missing folder is an error that creates nothing.
TEST_F(VornToolsCli, OutputOntoTheInputAndIntoAMissingFolder)
{
    const QString file = write(QStringLiteral("p.nc"), "G01 X1\r\nG01 X-[#1]\r\n");
    const Finished replaced
        = runTools({QStringLiteral("translate"), QStringLiteral("--x"), QStringLiteral("1"), QStringLiteral("--lines"),
                    QStringLiteral("1:1"), file, QStringLiteral("-o"), file});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err.constData();
    EXPECT_EQ(TestFiles::read(file), "G01 X2\r\nG01 X-[#1]\r\n");

    // A refused run leaves the input as it was.
    const Finished refused = runTools(
        {QStringLiteral("translate"), QStringLiteral("--x"), QStringLiteral("1"), file, QStringLiteral("-o"), file});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(TestFiles::read(file), "G01 X2\r\nG01 X-[#1]\r\n");
    // Only p.nc may remain in the folder, so the refused run left no other file beside it.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList {QStringLiteral("p.nc")});

    // The folder is not created: the run must end with status 1, print the target path followed by
    // ": " on standard error, and write no file.
    const QString missing = path(QStringLiteral("no-such-folder/out.nc"));
    const Finished noFolder
        = runTools({QStringLiteral("spaces"), QStringLiteral("--add"), file, QStringLiteral("-o"), missing});
    EXPECT_EQ(noFolder.exitCode, 1);
    EXPECT_TRUE(noFolder.out.isEmpty());
    EXPECT_TRUE(QString::fromUtf8(noFolder.err).startsWith(missing + u": ")) << noFolder.err.constData();
    EXPECT_FALSE(QFile::exists(missing));
}

// The result for standard output is held until the run completes, beyond a
// limit in a temporary file: a refusal on the last line of a large program
// still prints nothing.
TEST_F(VornToolsCli, LargeProgramToStandardOutput)
{
    // One million lines of the form G01 X<i> Y1.5 with CR LF. Each line has 12 fixed bytes, and
    // the digits of 0 to 999999 add 5,888,890 more, for 17,888,890 bytes in all.
    QByteArray program;
    for (int i = 0; i < 1000000; ++i) {
        program += "G01 X" + QByteArray::number(i) + " Y1.5\r\n";
    }
    const QString good = write(QStringLiteral("good.nc"), program);
    const QString bad = write(QStringLiteral("bad.nc"), program + "G01 X1..2\r\n");
    // Checks that the program is larger than 16 MiB (16,777,216 bytes), which the 17,888,890 bytes
    // above are.
    ASSERT_GT(program.size(), 16 * 1024 * 1024);

    const Finished printed = runTools({QStringLiteral("mirror"), QStringLiteral("--y"), good});
    EXPECT_EQ(printed.exitCode, 0);
    // mirror --y negates only Y, so every " Y1.5" turns into " Y-1.5" and the X words stay as they
    // were.
    EXPECT_EQ(printed.out, QByteArray(program).replace(" Y1.5", " Y-1.5"));

    const Finished refused = runTools({QStringLiteral("translate"), QStringLiteral("--x"), QStringLiteral("1"), bad});
    EXPECT_EQ(refused.exitCode, 1);
    // None of the million good lines may reach standard output before the refusal.
    EXPECT_TRUE(refused.out.isEmpty());
    EXPECT_EQ(QString::fromUtf8(refused.err).trimmed(),
              bad + u": ERROR: Line 1000001: the value is not a number: \"X1..2\". The program was not changed.");
}

TEST_F(VornToolsCli, EachToolRunsFromTheCommandLine)
{
    const QString file = write(QStringLiteral("p.nc"), "G00X10.Y10.\nG02 X20 Y10 I15. J10.\nG41 D1\nM30\n");
    // In the mirror case X10. becomes X-10 and X20 becomes X-20, and the swap options turn G02
    // into G03 and G41 into G42.
    const struct Case
    {
        QStringList arguments;
        QByteArray out;
    } cases[] = {
        {{QStringLiteral("spaces"), QStringLiteral("--add")},
         " G00 X10. Y10.\n G02  X20  Y10  I15.  J10.\n G41  D1\nM30\n"},
        {{QStringLiteral("spaces"), QStringLiteral("--remove"), QStringLiteral("--lines"), QStringLiteral("2:3")},
         "G00X10.Y10.\nG02X20Y10I15.J10.\nG41D1\nM30\n"},
        {{QStringLiteral("renumber"), QStringLiteral("--digits"), QStringLiteral("3"), QStringLiteral("--renumber"),
          QStringLiteral("--start"), QStringLiteral("5"), QStringLiteral("--increment"), QStringLiteral("5")},
         "N005G00X10.Y10.\nN010G02 X20 Y10 I15. J10.\nN015G41 D1\nN020M30\n"},
        {{QStringLiteral("convert-ij"), QStringLiteral("--to-incremental"), QStringLiteral("--plus")},
         "G00X10.Y10.\nG02 X20 Y10 I-5 J+0\nG41 D1\nM30\n"},
        {{QStringLiteral("translate"), QStringLiteral("--y"), QStringLiteral("-10.1"), QStringLiteral("--z"),
          QStringLiteral("")},
         "G00X10.Y-0.1\nG02 X20 Y-0.1 I15. J10.\nG41 D1\nM30\n"},
        {{QStringLiteral("mirror"), QStringLiteral("--x"), QStringLiteral("--swap-g02"), QStringLiteral("--swap-g03"),
          QStringLiteral("--swap-g41"), QStringLiteral("--swap-g42")},
         "G00X-10Y10.\nG03 X-20 Y10 I15. J10.\nG42 D1\nM30\n"},
    };
    // In the renumber case numbering starts at 5 and steps by 5 with three digits, so N005, N010,
    // N015, N020. For convert-ij the arc starts at X10. Y10., and the expected I-5 J+0 equal start
    // minus centre (10-15, 10-10); --plus writes a sign on zero. translate --y -10.1 takes Y10. to
    // Y-0.1, and an empty --z is accepted.
    for (const Case &c : cases) {
        const Finished finished = runTools(c.arguments + QStringList {file});
        // The arguments joined by blanks name the failing case in the report.
        EXPECT_EQ(finished.exitCode, 0) << c.arguments.join(u' ').toStdString() << finished.err.constData();
        EXPECT_EQ(finished.out, c.out) << c.arguments.join(u' ').toStdString();
    }
}

TEST_F(VornToolsCli, LogGoesToStandardError)
{
    const QString file = write(QStringLiteral("p.nc"), "G01 X1\r\nG01 X2\r\nG01 X3\r\n");
    const Finished finished = runTools({QStringLiteral("translate"), QStringLiteral("--log"), QStringLiteral("--x"),
                                        QStringLiteral("0.5"), QStringLiteral("--lines"), QStringLiteral("2:3"), file});
    EXPECT_EQ(finished.exitCode, 0);
    EXPECT_EQ(finished.out, "G01 X1\r\nG01 X2.5\r\nG01 X3.5\r\n");
    // The log is compared exactly, as three LF-ended lines, even though the program uses CR LF.
    EXPECT_EQ(finished.err,
              "Translation of XYZ Coordinates\n"
              "Incremented the \"X\" axis value of : 0.5\n"
              "Function applied on line 2 up the line 3 of the File\n");
}

TEST_F(VornToolsCli, RefusedInputWritesNothing)
{
    const QString file = write(QStringLiteral("bad.nc"), "G01 X1\nG91 G00 X-[#31/2]\nG01 X3\n");
    const QString out = path(QStringLiteral("out.nc"));
    const Finished refused = runTools(
        {QStringLiteral("translate"), QStringLiteral("--x"), QStringLiteral("1"), file, QStringLiteral("-o"), out});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.isEmpty());
    // With -o and a refused program the output file must not be created at all.
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_EQ(QString::fromUtf8(refused.err).trimmed(),
              file + u": ERROR: Line 2: the value is not a number: \"X-\". The program was not changed.");

    // The same refusal to standard output also prints nothing.
    const Finished toStdout = runTools({QStringLiteral("mirror"), QStringLiteral("--x"), file});
    EXPECT_EQ(toStdout.exitCode, 1);
    EXPECT_TRUE(toStdout.out.isEmpty());

    // An input path that does not exist gives status 1, not a usage error, and the message names
    // the file.
    const Finished missing
        = runTools({QStringLiteral("spaces"), QStringLiteral("--add"), path(QStringLiteral("none.nc"))});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains("none.nc"));
}

TEST_F(VornToolsCli, UsageErrors)
{
    const QString file = write(QStringLiteral("p.nc"), "G01 X1\n");
    // Each list is a command line that must end as a usage error, status 2. The cases are: no
    // arguments, an unknown tool, a missing or conflicting mode, a missing or extra file, an
    // option seen only with another tool, digit counts 10 and 0, --start alone, a zero increment,
    // offsets such as 1-2 or 2,5, --x with no value, a range with no colon or starting at 0, and
    // unknown mirror options.
    const QStringList cases[] = {
        {},
        {QStringLiteral("rotate"), file},
        {QStringLiteral("spaces"), file},
        {QStringLiteral("spaces"), QStringLiteral("--add"), QStringLiteral("--remove"), file},
        {QStringLiteral("spaces"), QStringLiteral("--add")},
        {QStringLiteral("spaces"), QStringLiteral("--add"), file, file},
        {QStringLiteral("spaces"), QStringLiteral("--add"), QStringLiteral("--plus"), file},
        {QStringLiteral("renumber"), QStringLiteral("--digits"), QStringLiteral("10"), file},
        {QStringLiteral("renumber"), QStringLiteral("--digits"), QStringLiteral("0"), file},
        {QStringLiteral("renumber"), QStringLiteral("--start"), QStringLiteral("5"), file},
        {QStringLiteral("renumber"), QStringLiteral("--renumber"), QStringLiteral("--increment"), QStringLiteral("0"),
         file},
        {QStringLiteral("convert-ij"), file},
        {QStringLiteral("translate"), QStringLiteral("--x"), QStringLiteral("1-2"), file},
        {QStringLiteral("translate"), QStringLiteral("--x"), QStringLiteral("2,5"), file},
        {QStringLiteral("translate"), QStringLiteral("--x")},
        {QStringLiteral("mirror"), QStringLiteral("--lines"), QStringLiteral("3"), file},
        {QStringLiteral("mirror"), QStringLiteral("--lines"), QStringLiteral("0:3"), file},
        {QStringLiteral("mirror"), QStringLiteral("--z"), file},
        {QStringLiteral("mirror"), QStringLiteral("--swap"), file},
    };
    for (const QStringList &arguments : cases) {
        const Finished finished = runTools(arguments);
        EXPECT_EQ(finished.exitCode, 2) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(finished.out.isEmpty());
        // Every usage error begins with "vorn-tools: " on standard error and prints nothing to
        // standard output.
        EXPECT_TRUE(finished.err.startsWith("vorn-tools: ")) << finished.err.constData();
    }
    // The message for a bad number quotes the value as typed, here "1-2".
    const Finished offset = runTools({QStringLiteral("translate"), QStringLiteral("--x"), QStringLiteral("1-2"), file});
    EXPECT_TRUE(offset.err.contains("\"1-2\"")) << offset.err.constData();
}

TEST_F(VornToolsCli, Help)
{
    // --help prints to standard output and exits 0; the text must name every tool, the shared
    // options and the exit status section.
    const Finished help = runTools({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    for (const char *word :
         {"spaces", "renumber", "convert-ij", "translate", "mirror", "--lines A:B", "--log", "-o OUT", "Exit status"}) {
        EXPECT_TRUE(help.out.contains(word)) << word;
    }
}

} // namespace
