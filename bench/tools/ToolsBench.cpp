// Measures the CNC program tools on a generated 1,000,000-line milling
// program (about 33 MB): vorn-tools end to end against mawk doing the same
// work, both as whole processes on the same input in one run, with
// vorn-tools' peak memory against the file's size; and each transform in the
// core alone (what the tool windows run) against the same mawk program.

#include "MillingProgram.h"
#include "editor/ProgramFile.h"
#include "i18n/Catalogue.h"
#include "tools/ArcCentreTool.h"
#include "tools/MirrorTool.h"
#include "tools/RenumberTool.h"
#include "tools/SpacesTool.h"
#include "tools/ToolRun.h"
#include "tools/TranslateTool.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

const char kMawk[] = "/usr/bin/mawk";

// The awk programs doing the same work; numbers are printed with 15
// significant digits, like the tools.
const char kAwkSplit[] = "{ s = $0; sub(/^[ \\t]+/, \"\", s); sub(/[ \\t]+$/, \"\", s);"
                         "  i = match(s, /[#%(){}]/); if (i) { h = substr(s, 1, i - 1); t = substr(s, i) }"
                         "  else { h = s; t = \"\" } ";

const char kAwkRewrite[] = "BEGIN { CONVFMT = \"%.15g\"; OFMT = \"%.15g\" }"
                           "function rw(s, L, d, neg,   out, v) { out = \"\";"
                           "  while (match(s, L \"[-+.,0-9]+\")) { v = substr(s, RSTART + 1, RLENGTH - 1) + 0;"
                           "    v = neg ? -v : v + d; out = out substr(s, 1, RSTART - 1) L v;"
                           "    s = substr(s, RSTART + RLENGTH) } return out s }";

// The X translation as a shop would write it in awk.
const char kAwkTranslateX[] = "{ out=\"\"; s=$0; while (match(s, /X[-+.0-9]+/)) { v=substr(s,RSTART+1,RLENGTH-1)+10;"
                              " out=out substr(s,1,RSTART-1) \"X\" v; s=substr(s,RSTART+RLENGTH) } print out s }";

struct Transform
{
    const char *name;
    std::function<ToolResult(const ToolLines &)> core;
    QString awk;
    QStringList cli; ///< the vorn-tools arguments before FILE
};

QList<Transform> transforms()
{
    const QString split = QString::fromLatin1(kAwkSplit);
    const QString rewrite = QString::fromLatin1(kAwkRewrite);
    TranslateOptions translateX;
    translateX.x = true;
    translateX.xOffset = QStringLiteral("10");
    TranslateOptions translate;
    translate.x = translate.y = translate.z = true;
    translate.xOffset = QStringLiteral("10.5");
    translate.yOffset = QStringLiteral("-5");
    translate.zOffset = QStringLiteral("1");
    MirrorOptions mirror;
    mirror.x = mirror.y = mirror.swapG02 = mirror.swapG03 = true;
    return {
        {"spaces --remove",
         [](const ToolLines &lines) { return SpacesTool::run({SpacesChoice::Remove}, lines, ToolRange::whole()); },
         split + u"gsub(/ /, \"\", h); print h t }",
         {QStringLiteral("spaces"), QStringLiteral("--remove")}},
        {"spaces --add",
         [](const ToolLines &lines) { return SpacesTool::run({SpacesChoice::Add}, lines, ToolRange::whole()); },
         split + u"gsub(/[ABCDFGHIJKLMPQRSTXYZ]/, \" &\", h); if (t ~ /^[({]/) t = \" \" t; print h t }",
         {QStringLiteral("spaces"), QStringLiteral("--add")}},
        {"renumber --renumber",
         [](const ToolLines &lines) {
             return RenumberTool::run({0, true, 10, 10}, lines, ToolRange::whole());
         },
         QStringLiteral("BEGIN { n = 0 } { s = $0; if (s ~ /^[ \\t]*$/ || s ~ /[#%]/) { print s; next }"
                        "  if (match(s, /^[ \\t]*N[0-9]+/)) { b = s; sub(/N.*/, \"\", b);"
                        "    s = b substr(s, RSTART + RLENGTH) }"
                        "  else if (s !~ /^[(ABCFGIJKMRSTXYZ]/) { print s; next }"
                        "  n += 10; print \"N\" n s }"),
         {QStringLiteral("renumber"), QStringLiteral("--renumber"), QStringLiteral("--start"), QStringLiteral("10"),
          QStringLiteral("--increment"), QStringLiteral("10")}},
        {"convert-ij --to-incremental",
         [](const ToolLines &lines) {
             return ArcCentreTool::run({ArcCentreMode::ToIncremental, false, u'.'}, lines, ToolRange::whole());
         },
         rewrite + split
             + u"if (match(h, /X[-+.,0-9]+/)) x = substr(h, RSTART + 1, RLENGTH - 1) + 0;"
               "  if (match(h, /Y[-+.,0-9]+/)) y = substr(h, RSTART + 1, RLENGTH - 1) + 0;"
               "  h = rw(h, \"I\", -x, 0); h = rw(h, \"J\", -y, 0); print h t }",
         {QStringLiteral("convert-ij"), QStringLiteral("--to-incremental")}},
        {"translate --x 10",
         [translateX](const ToolLines &lines) { return TranslateTool::run(translateX, lines, ToolRange::whole()); },
         QString::fromLatin1(kAwkTranslateX),
         {QStringLiteral("translate"), QStringLiteral("--x"), QStringLiteral("10")}},
        {"translate --x --y --z",
         [translate](const ToolLines &lines) { return TranslateTool::run(translate, lines, ToolRange::whole()); },
         rewrite + split + u"h = rw(h, \"X\", 10.5, 0); h = rw(h, \"Y\", -5, 0); h = rw(h, \"Z\", 1, 0); print h t }",
         {QStringLiteral("translate"), QStringLiteral("--x"), QStringLiteral("10.5"), QStringLiteral("--y"),
          QStringLiteral("-5"), QStringLiteral("--z"), QStringLiteral("1")}},
        {"mirror --x --y --swap-g02 --swap-g03",
         [mirror](const ToolLines &lines) { return MirrorTool::run(mirror, lines, ToolRange::whole()); },
         rewrite + split
             + u"h = rw(h, \"X\", 0, 1); h = rw(h, \"Y\", 0, 1);"
               "  if (!sub(/G0?2([^0-9.]|$)/, \"G03 \", h)) sub(/G0?3([^0-9.]|$)/, \"G02 \", h); print h t }",
         {QStringLiteral("mirror"), QStringLiteral("--x"), QStringLiteral("--y"), QStringLiteral("--swap-g02"),
          QStringLiteral("--swap-g03")}},
    };
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// Wall-clock and CPU time of a measured step in milliseconds, and the
/// peak resident memory of a process in bytes. On a machine shared with
/// other work the CPU time is the steadier figure.
struct Timing
{
    double wall = 0;
    double cpu = 0;
    double peak = 0;
};

Timing bestOf(const Timing &a, const Timing &b)
{
    return {std::min(a.wall, b.wall), std::min(a.cpu, b.cpu), std::max(a.peak, b.peak)};
}

double processCpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/// Times \a step in this process.
template<typename Step> Timing measure(Step step)
{
    QElapsedTimer timer;
    const double cpu = processCpuMs();
    timer.start();
    step();
    return {double(timer.nsecsElapsed()) / 1e6, processCpuMs() - cpu, 0};
}

/// The measuring of one process, done by this program started afresh
/// ("bench_tools --measure OUT ERR COMMAND..."): it forks and runs COMMAND
/// with its standard output in OUT and its errors in ERR, waits for it and
/// prints its wall time, its own CPU time and its peak resident memory as
/// the kernel counts them for it. A fork starts from its parent's pages and
/// the kernel keeps the largest resident size a process had, so the fork is
/// made by this small process rather than by the benchmark holding the
/// program in memory.
int measureChild(char **command, const char *out, const char *err)
{
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid == 0) {
        const int outFile = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errFile = open(err, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (outFile < 0 || errFile < 0 || dup2(outFile, 1) < 0 || dup2(errFile, 2) < 0) {
            _exit(126);
        }
        execv(command[0], command);
        _exit(127);
    }
    int status = 0;
    rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) {
        return 1;
    }
    const double wall = double(timer.nsecsElapsed()) / 1e6;
    auto ms = [](const timeval &t) {
        return t.tv_sec * 1e3 + t.tv_usec / 1e3;
    };
    std::printf("%d %.3f %.3f %.0f\n", WIFEXITED(status) ? WEXITSTATUS(status) : 128, wall,
                ms(usage.ru_utime) + ms(usage.ru_stime), double(usage.ru_maxrss) * 1024);
    return 0;
}

/// Runs \a command as a whole process, with its standard output in
/// \a outputPath and its errors beside it, measured by measureChild();
/// nothing when it failed.
std::optional<Timing> runProcess(const QString &self, const QStringList &command, const QString &outputPath)
{
    const QString errors = outputPath + u".err";
    const QString figures = outputPath + u".measured";
    std::vector<QByteArray> arguments = {QFile::encodeName(self), QByteArrayLiteral("--measure"),
                                         QFile::encodeName(outputPath), QFile::encodeName(errors)};
    for (const QString &argument : command) {
        arguments.push_back(argument.toLocal8Bit());
    }
    std::vector<char *> argv;
    for (QByteArray &argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const QByteArray figuresPath = QFile::encodeName(figures);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, figuresPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::printf("  cannot measure %s\n", qPrintable(command.first()));
        return std::nullopt;
    }
    int exitCode = -1;
    Timing timing;
    if (std::sscanf(readFile(figures).constData(), "%d %lf %lf %lf", &exitCode, &timing.wall, &timing.cpu, &timing.peak)
            != 4
        || exitCode != 0) {
        std::printf("  %s failed (exit code %d): %s\n", qPrintable(command.first()), exitCode,
                    readFile(errors).constData());
        return std::nullopt;
    }
    return timing;
}

/// Each figure is the best of this many runs, so that another process taking
/// the processor for a moment does not decide a ratio.
constexpr int kCoreRepeats = 3;
constexpr int kProcessRepeats = 5;

bool report(const QByteArray &figure, double ratio, double wallRatio, const char *target, bool pass)
{
    std::printf("%-58s %6.2f (wall %6.2f)  target %-6s %s\n", figure.constData(), ratio, wallRatio, target,
                pass ? "PASS" : "FAIL");
    return pass;
}

bool writeProgram(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(millingProgram(kLines)) >= 0;
}

} // namespace

int main(int argc, char **argv)
{
    // "bench_tools --write FILE" only writes the generated program, for trying
    // the awk programs by hand.
    if (argc == 3 && qstrcmp(argv[1], "--write") == 0) {
        return writeProgram(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    }
    if (argc >= 5 && qstrcmp(argv[1], "--measure") == 0) {
        return measureChild(argv + 4, argv[2], argv[3]);
    }
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!QFileInfo(QString::fromLatin1(kMawk)).isExecutable()) {
        std::printf("%s is missing (scripts/setup.sh installs it): FAIL\n", kMawk);
        return 1;
    }
    Catalogue::current().load(QStringLiteral("EN"));
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("bench.nc"));
    if (!writeProgram(input)) {
        std::printf("cannot write %s\n", qPrintable(input));
        return 1;
    }
    const double fileSize = double(QFileInfo(input).size());
    std::printf("Program: %d lines, %.1f MB. Times in ms as CPU (wall); vorn-tools and mawk as whole\n"
                "processes, best of %d; ratios of CPU times (of wall times).\n",
                kLines, fileSize / 1e6, kProcessRepeats);

    QString error;
    std::optional<DecodedProgram> program;
    ToolLines lines;
    const Timing read = measure([&] {
        program = readProgramFile(input, &error);
        if (program) {
            lines = ToolRun::splitLines(program->text);
        }
    });
    if (!program) {
        std::printf("cannot read %s: %s\n", qPrintable(input), qPrintable(error));
        return 1;
    }
    std::printf("Core read, decode and split: %.0f (%.0f)\n", read.cpu, read.wall);

    bool allPass = true;
    const QString cliOutput = dir.filePath(QStringLiteral("cli.nc"));
    const QString awkOutput = dir.filePath(QStringLiteral("awk.nc"));
    const QString ignored = dir.filePath(QStringLiteral("cli.stdout"));
    for (const Transform &t : transforms()) {
        ToolResult result;
        QString text;
        Timing core;
        for (int i = 0; i < kCoreRepeats; ++i) {
            const Timing once = measure([&] {
                result = t.core(lines);
                text = ToolRun::joinLines(lines, result.changes);
            });
            core = i == 0 ? once : bestOf(core, once);
        }
        if (!result.completed()) {
            std::printf("%s: the run did not complete: %s\n", t.name, qPrintable(result.refusal.message));
            return 1;
        }
        // What saving the result from the editor writes: for this file, with
        // one break style throughout, vorn-tools must write the same.
        const QByteArray expected = encodeProgram(text, program->format);
        text.clear();

        // Both programs in turn, so that a busy moment of the machine hits both alike.
        Timing awk;
        Timing cli;
        bool measured = true;
        for (int i = 0; i < kProcessRepeats && measured; ++i) {
            const std::optional<Timing> cliRun = runProcess(self,
                                                            QStringList {QStringLiteral(VORN_TOOLS_EXE)} + t.cli
                                                                + QStringList {input, QStringLiteral("-o"), cliOutput},
                                                            ignored);
            const std::optional<Timing> awkRun
                = runProcess(self, {QString::fromLatin1(kMawk), t.awk, input}, awkOutput);
            measured = cliRun && awkRun;
            if (measured) {
                cli = i == 0 ? *cliRun : bestOf(cli, *cliRun);
                awk = i == 0 ? *awkRun : bestOf(awk, *awkRun);
            }
        }
        if (!measured) {
            allPass = false;
            continue;
        }
        const bool same = readFile(cliOutput) == expected;

        std::printf("%s: %lld lines changed%s\n", t.name, qint64(result.changes.size()),
                    same ? "" : "; vorn-tools does not write what the editor would!");
        std::printf("  vorn-tools %.0f (%.0f), peak %.1f MB; mawk %.0f (%.0f), peak %.1f MB; core %.0f (%.0f)\n",
                    cli.cpu, cli.wall, cli.peak / 1e6, awk.cpu, awk.wall, awk.peak / 1e6, core.cpu, core.wall);
        const double endToEnd = cli.cpu / std::max(awk.cpu, 1.0);
        allPass &= report("  vorn-tools / mawk: " + QByteArray(t.name), endToEnd, cli.wall / std::max(awk.wall, 1.0),
                          "<= 0.5", endToEnd <= 0.5);
        const double memory = cli.peak / fileSize;
        allPass &= report("  vorn-tools peak memory / file size", memory, memory, "<= 2", memory <= 2.0);
        const double speedUp = awk.cpu / std::max(core.cpu, 1.0);
        allPass
            &= report("  mawk / core transform", speedUp, awk.wall / std::max(core.wall, 1.0), ">= 2", speedUp >= 2.0);
        allPass &= same;
    }
    return allPass ? 0 : 1;
}
