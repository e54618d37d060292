/*
 * Parses a tool command line into a Command, turns it into a ToolPlan for the chosen tool, and
 * streams the input file through ProgramStream into a sink. Every command-line fault is thrown as
 * UsageError from parse or its helpers and caught once in runToolCommand, which returns exit
 * status 2. execute checks the plan, opens the input and then the output, and runs the stream.
 * Only after a Completed status does it commit the -o file or copy the held bytes to standard
 * output, so a refusal leaves neither; the log entry comes last, and only on success.
 */
#include "tools/cli/ToolCommand.h"

#include "base/CommandLine.h"
#include "tools/ArcCentreTool.h"
#include "tools/MirrorTool.h"
#include "tools/ProgramStream.h"
#include "tools/RenumberTool.h"
#include "tools/SpacesTool.h"
#include "tools/ToolRun.h"
#include "tools/TranslateTool.h"

#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QTemporaryFile>

#include <memory>

namespace {

using CommandLine::printLine;
using CommandLine::UsageError;

/// The parsed command line.
struct Command
{
    // The first argument, checked against the five tool names in parse; makePlan branches on it.
    QString tool;
    // The FILE operand; parse rejects a command line that leaves it empty.
    QString file;
    // Empty means the result is held and then copied to standard output; otherwise it is the path
    // given to the QSaveFile.
    QString output;
    bool log = false;
    // Set only by --lines; a later --lines replaces an earlier one.
    ToolRange range;

    SpacesOptions spaces;
    RenumberOptions renumber;
    // Record whether --start or --increment appeared, so parse can reject them without --renumber
    // even when the value given equals the default.
    bool startGiven = false;
    bool incrementGiven = false;
    // --plus fills these three options together; makePlan passes on only the one that belongs to
    // the chosen tool.
    ArcCentreOptions arcCentre;
    TranslateOptions translate;
    MirrorOptions mirror;
};

// Keeps the int only within [minimum, maximum], otherwise throws. E.g. "--digits 12" with the
// range 1 to 9 throws "--digits: expected a whole number from 1 to 9, got "12"", and a text toInt
// rejects, such as "1.5", throws the same message.
int wholeNumber(const QString &option, const QString &text, int minimum, int maximum)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < minimum || value > maximum) {
        throw UsageError {option + u": expected a whole number from " + QString::number(minimum) + u" to "
                          + QString::number(maximum) + u", got \"" + text + u'"'};
    }
    return value;
}

// Checks the text with the translate tool's own reader ('.' as decimal point) and takes the
// refusal wording from ToolRun, so both report alike; the text itself, not a number, goes into the
// options.
QString offset(const QString &option, const QString &text)
{
    if (!TranslateTool::readOffset(text, u'.')) {
        throw UsageError {option + u": " + ToolRun::refuseOffset(text).refusal.message};
    }
    return text;
}

// Reads the tool name first, then options and the operand in any order. An option that belongs to
// another tool throws instead of being ignored, and the checks after the loop enforce the choice
// each tool needs.
Command parse(const QStringList &arguments)
{
    Command command;
    if (arguments.isEmpty()) {
        throw UsageError {QStringLiteral("no tool given")};
    }
    command.tool = arguments.first();
    const QStringList tools = {QStringLiteral("spaces"), QStringLiteral("renumber"), QStringLiteral("convert-ij"),
                               QStringLiteral("translate"), QStringLiteral("mirror")};
    if (!tools.contains(command.tool)) {
        throw UsageError {u"unknown tool \"" + command.tool + u'"'};
    }
    const QString &tool = command.tool;

    qsizetype i = 1;
    // Returns the argument after the option and moves i onto it, so the loop's ++i skips the
    // value; an option in last place throws "needs a value".
    auto value = [&](const QString &option) {
        if (i + 1 >= arguments.size()) {
            throw UsageError {option + u" needs a value"};
        }
        return arguments.at(++i);
    };
    // Rejects the option for any tool but forTool, else sets the flag; a repeated option just sets
    // it again.
    auto flagFor = [&](const QString &option, const QString &forTool, bool &flag) {
        if (tool != forTool) {
            throw UsageError {option + u" does not apply to " + tool};
        }
        flag = true;
    };
    // Kept out of Command because each pair must end with exactly one of its two flags set, which
    // is checked after the loop.
    bool add = false;
    bool remove = false;
    bool toAbsolute = false;
    bool toIncremental = false;
    for (; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg == u"--log") {
            command.log = true;
        } else if (arg == u"-o") {
            command.output = value(arg);
        } else if (arg == u"--lines") {
            const QString text = value(arg);
            const QStringList parts = text.split(u':');
            if (parts.size() != 2) {
                throw UsageError {u"--lines: expected A:B, got \"" + text + u'"'};
            }
            command.range = ToolRange::lines(wholeNumber(arg, parts.at(0), 1, kToolFieldLimit),
                                             wholeNumber(arg, parts.at(1), 1, kToolFieldLimit));
        } else if (arg == u"--plus") {
            if (tool == u"spaces" || tool == u"renumber") {
                throw UsageError {u"--plus does not apply to " + tool};
            }
            command.arcCentre.plus = command.translate.plus = command.mirror.plus = true;
        } else if (arg == u"--add") {
            flagFor(arg, QStringLiteral("spaces"), add);
        } else if (arg == u"--remove") {
            flagFor(arg, QStringLiteral("spaces"), remove);
        } else if (arg == u"--digits") {
            bool given = false;
            // The flag only drives the tool check; the value read next is what is stored.
            flagFor(arg, QStringLiteral("renumber"), given);
            command.renumber.digits = wholeNumber(arg, value(arg), 1, RenumberTool::kMaxDigits);
        } else if (arg == u"--renumber") {
            flagFor(arg, QStringLiteral("renumber"), command.renumber.renumber);
        } else if (arg == u"--start") {
            flagFor(arg, QStringLiteral("renumber"), command.startGiven);
            command.renumber.start = wholeNumber(arg, value(arg), 0, kToolFieldLimit);
        } else if (arg == u"--increment") {
            flagFor(arg, QStringLiteral("renumber"), command.incrementGiven);
            command.renumber.increment = wholeNumber(arg, value(arg), 1, kToolFieldLimit);
        } else if (arg == u"--to-absolute") {
            flagFor(arg, QStringLiteral("convert-ij"), toAbsolute);
        } else if (arg == u"--to-incremental") {
            flagFor(arg, QStringLiteral("convert-ij"), toIncremental);
        } else if ((arg == u"--x" || arg == u"--y" || arg == u"--z") && tool == u"translate") {
            const QString d = offset(arg, value(arg));
            if (arg == u"--x") {
                command.translate.x = true;
                command.translate.xOffset = d;
            } else if (arg == u"--y") {
                command.translate.y = true;
                command.translate.yOffset = d;
            } else {
                command.translate.z = true;
                command.translate.zOffset = d;
            }
        } else if (arg == u"--x" || arg == u"--y") {
            flagFor(arg, QStringLiteral("mirror"), arg == u"--x" ? command.mirror.x : command.mirror.y);
        } else if (arg == u"--swap-g02") {
            flagFor(arg, QStringLiteral("mirror"), command.mirror.swapG02);
        } else if (arg == u"--swap-g03") {
            flagFor(arg, QStringLiteral("mirror"), command.mirror.swapG03);
        } else if (arg == u"--swap-g41") {
            flagFor(arg, QStringLiteral("mirror"), command.mirror.swapG41);
        } else if (arg == u"--swap-g42") {
            flagFor(arg, QStringLiteral("mirror"), command.mirror.swapG42);
        } else {
            // Any argument that is not a known option is handed to CommandLine::takeOperand
            // together with the file field.
            CommandLine::takeOperand(arg, command.file);
        }
    }

    if (command.file.isEmpty()) {
        throw UsageError {QStringLiteral("no FILE given")};
    }
    if (tool == u"spaces") {
        // True when both or neither were given.
        if (add == remove) {
            throw UsageError {QStringLiteral("spaces needs one of --add and --remove")};
        }
        command.spaces.choice = add ? SpacesChoice::Add : SpacesChoice::Remove;
    }
    // --start and --increment only set values for renumbering, so without --renumber they are an
    // error.
    if (tool == u"renumber" && !command.renumber.renumber && (command.startGiven || command.incrementGiven)) {
        throw UsageError {QStringLiteral("--start and --increment need --renumber")};
    }
    if (tool == u"convert-ij") {
        if (toAbsolute == toIncremental) {
            throw UsageError {QStringLiteral("convert-ij needs one of --to-absolute and --to-incremental")};
        }
        command.arcCentre.mode = toAbsolute ? ArcCentreMode::ToAbsolute : ArcCentreMode::ToIncremental;
    }
    return command;
}

ToolPlan makePlan(const Command &command)
{
    if (command.tool == u"spaces") {
        return SpacesTool::plan(command.spaces);
    }
    if (command.tool == u"renumber") {
        return RenumberTool::plan(command.renumber);
    }
    if (command.tool == u"convert-ij") {
        return ArcCentreTool::plan(command.arcCentre);
    }
    if (command.tool == u"translate") {
        return TranslateTool::plan(command.translate);
    }
    // Only "mirror" reaches this point, since parse accepts only the five names.
    return MirrorTool::plan(command.mirror);
}

/// The result for standard output, held until the run has completed so that
/// a refused run writes nothing there: in memory up to a limit, beyond it in
/// a temporary file, so that a large program does not take its size in
/// memory.
class HeldOutput
{
public:
    // 16 MiB, that is 16777216 bytes.
    static constexpr qsizetype kMemoryLimit = 16 * 1024 * 1024;

    // Appends to memory while the total stays within the limit. The first write that would pass it
    // moves everything held so far into a temporary file, and from then on every write goes there;
    // e.g. with exactly 16 MiB held, a further 1-byte write spills. Returns false if the file
    // cannot be opened or a write comes up short.
    bool write(const char *data, qsizetype size)
    {
        if (!m_file && m_memory.size() + size <= kMemoryLimit) {
            m_memory.append(data, size);
            return true;
        }
        if (!m_file) {
            m_file = std::make_unique<QTemporaryFile>();
            if (!m_file->open() || m_file->write(m_memory) != m_memory.size()) {
                return false;
            }
            m_memory = QByteArray();
        }
        return m_file->write(data, size) == size;
    }

    /// Copies everything written to \a out.
    bool copyTo(std::FILE *out)
    {
        auto put = [out](const char *data, qsizetype size) {
            return std::fwrite(data, 1, size_t(size), out) == size_t(size);
        };
        if (!m_file) {
            return put(m_memory.constData(), m_memory.size()) && std::fflush(out) == 0;
        }
        // Writing left the position at the end, so reading starts again from the beginning.
        if (!m_file->seek(0)) {
            return false;
        }
        // Copies in 256 KiB pieces, so a spilled result is never read back into memory whole.
        QByteArray chunk(256 * 1024, Qt::Uninitialized);
        for (;;) {
            const qint64 read = m_file->read(chunk.data(), chunk.size());
            if (read < 0) {
                return false;
            }
            // End of file, so everything was copied; the flush reports a write failure that
            // buffering had delayed.
            if (read == 0) {
                return std::fflush(out) == 0;
            }
            if (!put(chunk.constData(), read)) {
                return false;
            }
        }
    }

private:
    QByteArray m_memory;
    std::unique_ptr<QTemporaryFile> m_file;
};

// Every failure prints one message naming the file concerned and returns kToolRefused.
int execute(const Command &command, std::FILE *out, std::FILE *err)
{
    const ToolPlan plan = makePlan(command);
    if (plan.refusal) {
        printLine(err, command.file + u": " + plan.refusal->message);
        return kToolRefused;
    }
    QFile input(command.file);
    if (!input.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        printLine(err, command.file + u": " + input.errorString());
        return kToolRefused;
    }

    // The output file is written beside the target and takes its place only
    // when the run completes: a refusal leaves no file, and -o onto the
    // input replaces it safely.
    std::unique_ptr<QSaveFile> file;
    HeldOutput held;
    ProgramStream::Sink sink;
    // Without -o the stream writes into HeldOutput; with -o it writes straight into the QSaveFile,
    // whose bytes reach the target only on commit.
    if (command.output.isEmpty()) {
        sink = [&held](const char *data, qsizetype size) {
            return held.write(data, size);
        };
    } else {
        file = std::make_unique<QSaveFile>(command.output);
        if (!file->open(QIODevice::WriteOnly)) {
            printLine(err, command.output + u": " + file->errorString());
            return kToolRefused;
        }
        sink = [&file](const char *data, qsizetype size) {
            return file->write(data, size) == size;
        };
    }

    const ProgramStream::Result result = ProgramStream::run(input, command.range, plan, sink);
    switch (result.status) {
    case ProgramStream::Status::Completed:
        break;
    case ProgramStream::Status::Refused:
        printLine(err, command.file + u": " + result.refusal.message);
        return kToolRefused;
    case ProgramStream::Status::ReadFailed:
        printLine(err, command.file + u": " + input.errorString());
        return kToolRefused;
    case ProgramStream::Status::WriteFailed:
        // Without -o, a write failure can only come from HeldOutput, which has no error text of
        // its own.
        printLine(err,
                  file ? command.output + u": " + file->errorString()
                       : QStringLiteral("vorn-tools: cannot hold the output for standard output"));
        return kToolRefused;
    }
    // Closed before the commit, so that an -o naming the input replaces a file that is no longer
    // held open.
    input.close();
    if (file && !file->commit()) {
        printLine(err, command.output + u": " + file->errorString());
        return kToolRefused;
    }
    if (!file && !held.copyTo(out)) {
        printLine(err, QStringLiteral("vorn-tools: cannot write to standard output"));
        return kToolRefused;
    }

    if (command.log) {
        printLine(err, plan.log.title);
        for (const QString &detail : plan.log.details) {
            // Detail lines that are empty or only whitespace are left out.
            if (!detail.trimmed().isEmpty()) {
                printLine(err, detail);
            }
        }
        // The range line ends the entry, even when no --lines was given.
        printLine(err, ToolRun::rangeText(command.range));
    }
    return kToolSuccess;
}

} // namespace

// Parse failures print the message and a hint and return kToolUsageError; failures found while
// running are reported inside execute with kToolRefused.
int runToolCommand(const QStringList &arguments, std::FILE *out, std::FILE *err)
{
    try {
        return execute(parse(arguments), out, err);
    } catch (const UsageError &usage) {
        printLine(err, u"vorn-tools: " + usage.message);
        printLine(err, QStringLiteral("Try 'vorn-tools --help'."));
        return kToolUsageError;
    }
}
