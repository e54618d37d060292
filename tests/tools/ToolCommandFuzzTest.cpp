// Runs the vorn-tools commands in-process on thousands of random programs,
// encodings, line breaks and options, and checks each result against the
// tools run over the editor's reading of the same file: the status is 0, 1
// or 2, a refusal leaves no output, and a completed run writes every line the
// tool did not change with its very bytes and break, and every changed line
// as the tool windows would change it.

#include "ToolTestSupport.h"
#include "base/Cp1252.h"
#include "editor/ProgramFile.h"
#include "support/TestFiles.h"
#include "tools/ArcCentreTool.h"
#include "tools/MirrorTool.h"
#include "tools/ProgramStream.h"
#include "tools/RenumberTool.h"
#include "tools/SpacesTool.h"
#include "tools/TranslateTool.h"
#include "tools/cli/ToolCommand.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <random>

namespace {

// Ansi text goes through Cp1252::encode. The UTF-16 forms are written unit by unit in the named
// byte order, after a two-byte mark.
enum class Encoding { Ansi, Utf16LE, Utf16BE };

/// A generated program file with what it is made of.
struct Program
{
    Encoding encoding = Encoding::Ansi;
    // Compared later with the lines the editor's decoder produces from bytes.
    QStringList lines; ///< as the editor reads them (a stray byte reads as U+FFFD)
    QList<QByteArray> lineBytes; ///< each line's bytes, without its break
    QList<QByteArray> breaks; ///< each line's break bytes (empty for a last line without one)
    QByteArray stray; ///< half a UTF-16 character at the very end, part of the last line
    bool uniform = true; ///< one break style throughout
    // The whole file: the mark, then each line's bytes and break, then any stray byte.
    QByteArray bytes;
};

// Each 16-bit unit is split into its high and low byte and written unchecked. A character outside
// the basic plane goes out as its two units, and a lone surrogate as one.
QByteArray encodeText(QStringView text, Encoding encoding)
{
    if (encoding == Encoding::Ansi) {
        return Cp1252::encode(text.toString());
    }
    QByteArray bytes;
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        if (encoding == Encoding::Utf16BE) {
            bytes.append(high).append(low);
        } else {
            bytes.append(low).append(high);
        }
    }
    return bytes;
}

class Generator
{
public:
    // Seeded from the run index, so any failing run can be regenerated exactly.
    explicit Generator(quint32 seed)
        : m_random(seed)
    { }

    // Returns a value in [0, n). n must be positive, since zero would divide by zero.
    int below(int n) { return int(m_random() % quint32(n)); }
    bool chance(int percent) { return below(100) < percent; }
    // Returns a reference into the list's temporary array, so the result must be copied within the
    // same expression, as every caller here does.
    template<typename T> const T &pick(std::initializer_list<T> list) { return list.begin()[below(int(list.size()))]; }

    // One draw in six takes awkward texts from a fixed list, some of them unreadable. One in six
    // takes an integer in [-1000000, 999999]. The rest insert a point before the last three
    // digits: "12345" becomes "12.345", "-42" becomes "-.42" and "7" becomes "7.".
    QString number()
    {
        switch (below(6)) {
        case 0:
            return pick<QString>({QStringLiteral("0.000001"), QStringLiteral("-0.0000125"), QStringLiteral("1E-6"),
                                  QStringLiteral("123456789012345678"), QStringLiteral("-.5"), QStringLiteral("5."),
                                  QStringLiteral("."), QStringLiteral("-"), QStringLiteral("1..2"),
                                  QStringLiteral("+-3"), QStringLiteral("+7"), QStringLiteral("2,5")});
        case 1:
            return QString::number(below(2000000) - 1000000);
        default: {
            QString text = QString::number(below(400000) - 200000);
            text.insert(text.size() - qMin<qsizetype>(3, text.size() - 1), u'.');
            return text;
        }
        }
    }

    /// One line of G-code-like text with the awkward bits programs have.
    QString line(Encoding encoding)
    {
        QString text;
        const int words = below(7);
        if (chance(10)) {
            text += pick<QString>({QStringLiteral(" "), QStringLiteral("\t"), QStringLiteral("  ")});
        }
        if (chance(50)) {
            // One N number in twenty is drawn below 2147483647 rather than below 1000, to reach
            // the renumber limit.
            text += u'N' + QString::number(below(chance(5) ? 2147483647 : 1000));
        }
        for (int i = 0; i < words; ++i) {
            if (chance(70)) {
                text += pick<QString>({QStringLiteral(" "), QString(), QString(), QStringLiteral("\t")});
            }
            switch (below(14)) {
            case 0:
                text += pick<QString>({QStringLiteral("G0"), QStringLiteral("G01"), QStringLiteral("G02"),
                                       QStringLiteral("G2"), QStringLiteral("G03"), QStringLiteral("G3"),
                                       QStringLiteral("G41"), QStringLiteral("G42"), QStringLiteral("G20"),
                                       QStringLiteral("G91")});
                break;
            case 1:
                text += pick<QString>({QStringLiteral("#101=#100+1"), QStringLiteral("X#101"),
                                       QStringLiteral("Y-[#2/2]"), QStringLiteral("X-#5"),
                                       QStringLiteral("#1=MAX[#2,#3]")});
                break;
            case 2:
                text += pick<QString>({QStringLiteral("(X1 Y2)"), QStringLiteral("{I5}"), QStringLiteral(";X3"),
                                       QStringLiteral("%"), QStringLiteral("O1000"), QStringLiteral("/")});
                break;
            case 3:
                text += special(encoding);
                break;
            case 4:
                text += pick<QString>({QStringLiteral("x5"), QStringLiteral("M30"), QStringLiteral("T1 M06"),
                                       QStringLiteral("F1200."), QStringLiteral("D1")});
                break;
            default:
                // An axis letter followed by a number; X and Y appear twice to be picked more
                // often.
                text += pick<QChar>({u'X', u'Y', u'Z', u'I', u'J', u'X', u'Y'}) + number();
                break;
            }
        }
        if (chance(10)) {
            text += special(encoding);
        }
        return text;
    }

    /// A character beyond ASCII that the encoding holds: blanks that trim
    /// (U+00A0, U+3000) and ones that do not, bytes the code page leaves
    /// undefined, surrogates.
    QString special(Encoding encoding)
    {
        if (encoding == Encoding::Ansi) {
            return pick<QString>({QStringLiteral("\u00C4"), QStringLiteral("\u20AC"), QStringLiteral("\u00A0"),
                                  QString(QChar(0x81)), QStringLiteral("\u2026"), QStringLiteral("\u00E7")});
        }
        return pick<QString>({QStringLiteral("\u00C4"), QStringLiteral("\u00A0"), QStringLiteral("\u3000"),
                              QString(QChar(0x85)), QStringLiteral("\U0001F600"), QString(QChar(0xD800)),
                              QStringLiteral("\u0100"), QStringLiteral("\u2029")});
    }

    // Ansi is picked for half the programs. Up to eleven lines are drawn, one in ten empty. Half
    // the programs use one break style throughout; the rest pick one per line.
    Program program()
    {
        Program program;
        program.encoding = pick({Encoding::Ansi, Encoding::Ansi, Encoding::Utf16LE, Encoding::Utf16BE});
        QList<QString> styles = {QStringLiteral("\r\n"), QStringLiteral("\n"), QStringLiteral("\r")};
        if (program.encoding != Encoding::Ansi) {
            // This extra break style is offered only to the UTF-16 encodings.
            styles.append(QString(QChar(0x2028)));
        }
        program.uniform = chance(50);
        const QString style = styles[below(int(styles.size()))];
        const int count = below(12);
        QString previousBreak;
        for (int i = 0; i < count; ++i) {
            QString text = chance(10) ? QString() : line(program.encoding);
            QString lineBreak = program.uniform ? style : styles[below(int(styles.size()))];
            // A CR break and an empty line's LF break would read as one CR LF.
            if (previousBreak == u"\r" && text.isEmpty() && lineBreak == u"\n") {
                lineBreak = QStringLiteral("\r");
                // The program stays uniform only if the substituted CR still matches the chosen
                // style.
                program.uniform = program.uniform && style == lineBreak;
            }
            // Two last lines in five end without a break.
            if (i == count - 1 && chance(40)) {
                lineBreak.clear();
            }
            if (lineBreak.isEmpty() && text.isEmpty()) {
                break; // an empty last line without a break is no line
            }
            program.lines.append(text);
            program.lineBytes.append(encodeText(text, program.encoding));
            program.breaks.append(encodeText(lineBreak, program.encoding));
            previousBreak = lineBreak;
        }
        // A single odd byte after the last full UTF-16 unit, which the editor reads as U+FFFD. If
        // the last line ended with a break, the byte starts a new, otherwise empty last line.
        if (program.encoding != Encoding::Ansi && chance(15)) {
            program.stray = QByteArray(1, char(below(256)));
            if (program.lines.isEmpty() || !program.breaks.last().isEmpty()) {
                program.lines.append(QString());
                program.lineBytes.append(QByteArray());
                program.breaks.append(QByteArray());
            }
            program.lines.last() += QChar(0xFFFD);
        }

        if (program.encoding == Encoding::Utf16LE) {
            program.bytes = QByteArray("\xFF\xFE", 2);
        } else if (program.encoding == Encoding::Utf16BE) {
            program.bytes = QByteArray("\xFE\xFF", 2);
        }
        // Lines, breaks and line bytes are kept in step, one entry each per line.
        for (qsizetype i = 0; i < program.lines.size(); ++i) {
            program.bytes += program.lineBytes[i] + program.breaks[i];
        }
        program.bytes += program.stray;
        return program;
    }

private:
    std::mt19937 m_random;
};

/// A random command: its arguments (before FILE and -o) and the same tool
/// run in the core.
struct Command
{
    // The tool name and options only; the input path and "-o" are appended by the test.
    QStringList arguments;
    // The same tool run on decoded lines, giving the result the command's output is checked
    // against.
    std::function<ToolResult(const ToolLines &, const ToolRange &)> run;
    // The same options as a plan for ProgramStream, used to check the streamed path.
    std::function<ToolPlan()> plan;
    // Set for command lines built to be rejected, which must end in a usage error.
    bool usageError = false;
};

// Each of the five tools, or a bad command line, is chosen with one chance in six. The options are
// drawn once and captured by value in both lambdas, so run and plan always agree with the
// arguments.
Command command(Generator &g)
{
    Command c;
    switch (g.below(6)) {
    case 0: {
        const bool add = g.chance(50);
        c.arguments = {QStringLiteral("spaces"), add ? QStringLiteral("--add") : QStringLiteral("--remove")};
        c.run = [add](const ToolLines &lines, const ToolRange &range) {
            return SpacesTool::run({add ? SpacesChoice::Add : SpacesChoice::Remove}, lines, range);
        };
        c.plan = [add] {
            return SpacesTool::plan({add ? SpacesChoice::Add : SpacesChoice::Remove});
        };
        break;
    }
    case 1: {
        RenumberOptions options;
        c.arguments = {QStringLiteral("renumber")};
        if (g.chance(60)) {
            // Digit counts of 1 to 9 only.
            options.digits = 1 + g.below(9);
            c.arguments << QStringLiteral("--digits") << QString::number(options.digits);
        }
        if (g.chance(60)) {
            options.renumber = true;
            // Start and increment are sometimes 100000000 to produce very large block numbers.
            options.start = g.chance(10) ? 100000000 : g.below(1000);
            options.increment = g.chance(10) ? 100000000 : 1 + g.below(100);
            c.arguments << QStringLiteral("--renumber") << QStringLiteral("--start") << QString::number(options.start)
                        << QStringLiteral("--increment") << QString::number(options.increment);
        }
        c.run = [options](const ToolLines &lines, const ToolRange &range) {
            return RenumberTool::run(options, lines, range);
        };
        c.plan = [options] {
            return RenumberTool::plan(options);
        };
        break;
    }
    case 2: {
        ArcCentreOptions options;
        options.mode = g.chance(50) ? ArcCentreMode::ToAbsolute : ArcCentreMode::ToIncremental;
        options.plus = g.chance(30);
        c.arguments = {QStringLiteral("convert-ij"),
                       options.mode == ArcCentreMode::ToAbsolute ? QStringLiteral("--to-absolute")
                                                                 : QStringLiteral("--to-incremental")};
        if (options.plus) {
            c.arguments << QStringLiteral("--plus");
        }
        c.run = [options](const ToolLines &lines, const ToolRange &range) {
            return ArcCentreTool::run(options, lines, range);
        };
        c.plan = [options] {
            return ArcCentreTool::plan(options);
        };
        break;
    }
    case 3: {
        TranslateOptions options;
        c.arguments = {QStringLiteral("translate")};
        // The offsets include an empty string and an 18-digit integer.
        auto offset = [&g]() {
            return g.pick<QString>({QStringLiteral("10"), QStringLiteral("-0.000001"), QStringLiteral("0"), QString(),
                                    QStringLiteral("123456789012345678"), QStringLiteral(".5"),
                                    QStringLiteral("-2.25")});
        };
        if (g.chance(70)) {
            options.x = true;
            options.xOffset = offset();
            c.arguments << QStringLiteral("--x") << options.xOffset;
        }
        if (g.chance(40)) {
            options.y = true;
            options.yOffset = offset();
            c.arguments << QStringLiteral("--y") << options.yOffset;
        }
        if (g.chance(20)) {
            options.z = true;
            options.zOffset = offset();
            c.arguments << QStringLiteral("--z") << options.zOffset;
        }
        options.plus = g.chance(20);
        if (options.plus) {
            c.arguments << QStringLiteral("--plus");
        }
        c.run = [options](const ToolLines &lines, const ToolRange &range) {
            return TranslateTool::run(options, lines, range);
        };
        c.plan = [options] {
            return TranslateTool::plan(options);
        };
        break;
    }
    case 4: {
        MirrorOptions options;
        c.arguments = {QStringLiteral("mirror")};
        // Pointer-to-member table, so each mirror flag is set and its option appended in one
        // place.
        const struct
        {
            bool MirrorOptions::*flag;
            const char *option;
        } flags[] = {{&MirrorOptions::x, "--x"},
                     {&MirrorOptions::y, "--y"},
                     {&MirrorOptions::swapG02, "--swap-g02"},
                     {&MirrorOptions::swapG03, "--swap-g03"},
                     {&MirrorOptions::swapG41, "--swap-g41"},
                     {&MirrorOptions::swapG42, "--swap-g42"},
                     {&MirrorOptions::plus, "--plus"}};
        for (const auto &flag : flags) {
            if (g.chance(40)) {
                // Parsed as options.*(flag.flag), setting the member that entry points to.
                options.*flag.flag = true;
                c.arguments << QString::fromLatin1(flag.option);
            }
        }
        c.run = [options](const ToolLines &lines, const ToolRange &range) {
            return MirrorTool::run(options, lines, range);
        };
        c.plan = [options] {
            return MirrorTool::plan(options);
        };
        break;
    }
    default:
        c.usageError = true;
        // Each of these must be rejected with kToolUsageError.
        c.arguments = g.pick<QStringList>({
            {QStringLiteral("rotate")},
            {QStringLiteral("spaces")},
            {QStringLiteral("spaces"), QStringLiteral("--add"), QStringLiteral("--plus")},
            {QStringLiteral("renumber"), QStringLiteral("--digits"), QStringLiteral("10")},
            {QStringLiteral("renumber"), QStringLiteral("--start"), QStringLiteral("5")},
            {QStringLiteral("convert-ij")},
            {QStringLiteral("translate"), QStringLiteral("--x"), QStringLiteral("1-2")},
            {QStringLiteral("translate"), QStringLiteral("--x"), QStringLiteral("2,5")},
            {QStringLiteral("mirror"), QStringLiteral("--lines"), QStringLiteral("0:3")},
            {QStringLiteral("mirror"), QStringLiteral("--z")},
        });
        break;
    }
    return c;
}

/// Hands out its bytes a few at a time, as a pipe or a slow share may: over
/// many runs every place of a program falls on the end of a read, the
/// middle of a CR LF and of a UTF-16 character included.
class TrickleDevice : public QIODevice
{
public:
    // Opened read-only at once, so the stream can read from it without further setup.
    TrickleDevice(const QByteArray &bytes, quint32 seed)
        : m_bytes(bytes)
        , m_random(seed)
    {
        open(QIODevice::ReadOnly);
    }

    // Sequential, so the reader cannot seek or learn the size and must read until the data runs
    // out.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // Hands out 1 to 7 bytes, capped by the request and by what is left. It returns 0 once
        // every byte is out, which ends the stream.
        const qint64 size = std::min({maxSize, qint64(1 + m_random() % 7), qint64(m_bytes.size() - m_position)});
        std::memcpy(data, m_bytes.constData() + m_position, size_t(size));
        m_position += size;
        return size;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qsizetype m_position = 0;
    std::mt19937 m_random;
};

/// \a plan streamed over \a bytes read a few bytes at a time; the output,
/// or an empty array and \a refusal set.
QByteArray trickled(const QByteArray &bytes, const ToolRange &range, const ToolPlan &plan, quint32 seed,
                    ToolRefusal &refusal)
{
    // The write callback appends every chunk and returns true, so the stream is never stopped from
    // this side.
    TrickleDevice input(bytes, seed);
    QByteArray output;
    const ProgramStream::Result result
        = ProgramStream::run(input, range, plan, [&output](const char *data, qsizetype size) {
              output.append(data, size);
              return true;
          });
    if (result.status == ProgramStream::Status::Refused) {
        refusal = result.refusal;
        return {};
    }
    // Anything that is not refused must complete. On a refusal the output is discarded and only
    // the refusal is kept.
    EXPECT_EQ(result.status, ProgramStream::Status::Completed);
    return output;
}

// The file is flushed and rewound so everything the command wrote is read from the start, until
// fread returns 0.
QByteArray readAll(std::FILE *file)
{
    std::fflush(file);
    std::rewind(file);
    QByteArray bytes;
    char chunk[4096];
    for (;;) {
        const size_t read = std::fread(chunk, 1, sizeof chunk, file);
        if (read == 0) {
            return bytes;
        }
        bytes.append(chunk, qsizetype(read));
    }
}

/// What the command must write for \a program, from the core's run over the
/// editor's reading of the file.
QByteArray expectedOutput(const Program &program, const ToolResult &result)
{
    QByteArray bytes = program.bytes.left(program.encoding == Encoding::Ansi ? 0 : 2);
    auto change = result.changes.cbegin();
    for (qsizetype i = 0; i < program.lines.size(); ++i) {
        const bool last = i == program.lines.size() - 1;
        if (change != result.changes.cend() && change->index == i) {
            QStringView text = change->text;
            if (last && !program.stray.isEmpty() && text.endsWith(QChar(0xFFFD))) {
                bytes += encodeText(text.chopped(1), program.encoding) + program.stray;
            } else {
                bytes += encodeText(text, program.encoding);
            }
            ++change;
        } else {
            bytes += program.lineBytes[i] + (last ? program.stray : QByteArray());
        }
        bytes += program.breaks[i];
    }
    return bytes;
}

/// A folder for the runs' files: in memory where the system offers one, as
/// replacing a file syncs it to disk and 8,000 syncs would wait on the disk.
QString scratchTemplate()
{
    // Where /dev/shm is missing or not writable, the system temporary folder is used instead.
    const QFileInfo shared(QStringLiteral("/dev/shm"));
    if (shared.isDir() && shared.isWritable()) {
        return QStringLiteral("/dev/shm/vorn-tools-fuzz-XXXXXX");
    }
    return QDir::tempPath() + QStringLiteral("/vorn-tools-fuzz-XXXXXX");
}

TEST(ToolCommandFuzz, RandomProgramsAndOptions)
{
    // The XXXXXX is replaced by QTemporaryDir, which also removes the folder when the test ends.
    QTemporaryDir dir(scratchTemplate());
    ASSERT_TRUE(dir.isValid());
    const QString input = dir.filePath(QStringLiteral("in.nc"));
    const QString output = dir.filePath(QStringLiteral("out.nc"));
    int statuses[3] = {0, 0, 0};
    for (int run = 0; run < 8000; ++run) {
        // The seed depends only on the run index, which also seeds the trickle reads, so the run
        // named in a failure message can be repeated.
        Generator g(quint32(run) * 2654435761u + 17u);
        const Program program = g.program();
        Command c = command(g);
        std::optional<ToolRange> range;
        if (g.chance(25)) {
            // Bounds may reach two past the line count, and the first may exceed the last. The
            // same range goes to the core run and onto the command line.
            range = ToolRange::lines(1 + g.below(int(program.lines.size()) + 2),
                                     1 + g.below(int(program.lines.size()) + 2));
            c.arguments << QStringLiteral("--lines")
                        << QString::number(range->first) + u':' + QString::number(range->last);
        }
        if (g.chance(10)) {
            c.arguments << QStringLiteral("--log");
        }
        const int target = g.below(10); // 0-6: -o OUT, 7: -o onto FILE, 8-9: standard output
        // Removed before each run, so the existence check on failure sees only what this run
        // wrote.
        QFile::remove(output);
        // Rewritten on every run, since target 7 writes the output onto the input file itself.
        TestFiles::write(input, program.bytes);
        c.arguments << input;
        const QString written = target <= 6 ? output : input;
        if (target <= 7) {
            c.arguments << QStringLiteral("-o") << written;
        }
        // The failing run is described by its arguments and its bytes. The listed characters are
        // kept unescaped so G-code stays readable.
        const std::string name = "run " + std::to_string(run) + ": " + c.arguments.join(u' ').toStdString() + "\n  "
            + program.bytes.toPercentEncoding(" #()[]=.,;+-_").toStdString();

        // Temporary files stand in for the two streams, so everything the command prints can be
        // read back after the run.
        std::FILE *out = std::tmpfile();
        std::FILE *err = std::tmpfile();
        ASSERT_TRUE(out && err);
        const int status = runToolCommand(c.arguments, out, err);
        const QByteArray printed = readAll(out);
        const QByteArray messages = readAll(err);
        std::fclose(out);
        std::fclose(err);
        // Asserted, since the status then indexes statuses.
        ASSERT_TRUE(status >= 0 && status <= 2) << name;
        ++statuses[status];

        if (c.usageError) {
            EXPECT_EQ(status, kToolUsageError) << name;
        }
        // Any failure prints nothing, creates no output file and leaves the input's bytes
        // unchanged, even when -o names the input.
        if (status != kToolSuccess) {
            EXPECT_TRUE(printed.isEmpty()) << name;
            EXPECT_FALSE(QFile::exists(output)) << name;
            EXPECT_EQ(TestFiles::read(input), program.bytes) << name;
        }
        if (c.usageError) {
            continue;
        }

        // The same tool over the editor's reading of the file.
        const DecodedProgram decoded = decodeProgram(program.bytes);
        const ToolLines lines = ToolRun::splitLines(decoded.text);
        ASSERT_EQ(lines, program.lines.isEmpty() ? ToolLines {QStringView()} : ToolRun::viewLines(program.lines))
            << name;
        const ToolResult result = c.run(lines, range.value_or(ToolRange::whole()));
        // The message on standard error is the input path, ": " and the core's refusal message.
        // The streamed run must refuse with the same message.
        if (result.status == ToolStatus::Refused) {
            EXPECT_EQ(status, kToolRefused) << name;
            EXPECT_EQ(QString::fromUtf8(messages).trimmed(), input + u": " + result.refusal.message) << name;
            ToolRefusal refusal;
            EXPECT_TRUE(
                trickled(program.bytes, range.value_or(ToolRange::whole()), c.plan(), quint32(run), refusal).isEmpty());
            EXPECT_EQ(refusal.message, result.refusal.message) << name;
            continue;
        }
        ASSERT_EQ(status, kToolSuccess) << name << "\n  " << messages.toStdString();
        // Targets 0 to 7 wrote a file; 8 and 9 printed to standard output.
        const QByteArray bytes = target <= 7 ? TestFiles::read(written) : printed;
        ToolRefusal none;
        // Streaming in small reads must give the same bytes as the command.
        EXPECT_EQ(trickled(program.bytes, range.value_or(ToolRange::whole()), c.plan(), quint32(run), none), bytes)
            << name;
        const QByteArray expected = expectedOutput(program, result);
        EXPECT_EQ(bytes, expected) << name;
        // With no changes, the output must be byte for byte the input.
        if (result.changes.isEmpty()) {
            EXPECT_EQ(bytes, program.bytes) << name;
        }
        // A file with one break style comes out as saving it from the editor would.
        if (program.uniform && program.stray.isEmpty() && program.encoding != Encoding::Utf16BE) {
            EXPECT_EQ(bytes, encodeProgram(ToolRun::joinLines(lines, result.changes), decoded.format)) << name;
        }
    }
    // Every kind of ending came up.
    EXPECT_GT(statuses[kToolSuccess], 4000);
    EXPECT_GT(statuses[kToolRefused], 100);
    EXPECT_GT(statuses[kToolUsageError], 500);
}

// Lines far longer than a read, in both encodings and with each kind of break.
TEST(ToolCommandFuzz, LinesLongerThanTheReadBuffer)
{
    // Each of the 60000 words is about ten characters long, so a line runs to several hundred
    // thousand characters.
    QString longLine;
    for (int i = 0; i < 60000; ++i) {
        longLine += u"X" + QString::number(i) + u".5 Y1 ";
    }
    // Two lines hold X words to translate, and "M30" holds none.
    const QStringList lines = {QStringLiteral("G01 X1"), longLine, QStringLiteral("M30"), longLine + u"(END)"};
    // Each line gets a different break, including a lone CR.
    const QStringList breaks
        = {QStringLiteral("\r\n"), QStringLiteral("\r"), QStringLiteral("\n"), QStringLiteral("\r\n")};
    TranslateOptions options;
    options.x = true;
    options.xOffset = QStringLiteral("-0.5");
    const ToolResult result = TranslateTool::run(options, ToolRun::viewLines(lines), ToolRange::whole());
    ASSERT_TRUE(result.completed());
    const QStringList after = ToolTest::applied(lines, result);
    for (const Encoding encoding : {Encoding::Ansi, Encoding::Utf16LE, Encoding::Utf16BE}) {
        const QByteArray mark = encoding == Encoding::Utf16LE ? QByteArray("\xFF\xFE", 2)
            : encoding == Encoding::Utf16BE                   ? QByteArray("\xFE\xFF", 2)
                                                              : QByteArray();
        QByteArray before = mark;
        QByteArray expected = mark;
        for (int i = 0; i < 4; ++i) {
            before += encodeText(QString(lines[i] + breaks[i]), encoding);
            expected += encodeText(QString(after[i] + breaks[i]), encoding);
        }
        QBuffer input(&before);
        input.open(QIODevice::ReadOnly);
        QByteArray output;
        const ProgramStream::Result streamed = ProgramStream::run(
            input, ToolRange::whole(), TranslateTool::plan(options), [&output](const char *data, qsizetype size) {
                output.append(data, size);
                return true;
            });
        EXPECT_EQ(streamed.status, ProgramStream::Status::Completed);
        // Three lines change: "G01 X1" and both long lines. "M30" is kept.
        EXPECT_EQ(streamed.changedLines, 3);
        // The comparison is a plain boolean, so a failure prints only the encoding rather than the
        // huge byte arrays.
        EXPECT_TRUE(output == expected) << int(encoding);
        ToolRefusal none;
        // Seed 7 fixes the read sizes, so this check reads the same way every time.
        EXPECT_TRUE(trickled(before, ToolRange::whole(), TranslateTool::plan(options), 7, none) == expected)
            << int(encoding);
    }
}

} // namespace
