// Measures the backplot on the editor benchmark's generated 1,000,000-line
// milling program (about 30 MB), on a generated program of 200,000 arcs and on
// a finishing pass of 1,000,000 moves shorter than a pixel:
// interpreting them against vorn-tools translate over the same file, the
// segment memory per source line, a full redraw at zoom to fit into an
// offscreen image, the caret highlight over the cached picture with the
// status line of the caret's line, a click to its line through the index,
// the first picture the pane beside the editor shows after a program is
// loaded, and vorn-tools stats against mawk finding the X/Y/Z extents, both
// as whole processes.

#include "EditorProgram.h"
#include "backplot/BackplotRenderer.h"
#include "backplot/HitTest.h"
#include "backplot/InterpretFile.h"
#include "backplot/gui/BackplotCanvas.h"
#include "backplot/gui/BackplotPane.h"
#include "base/ProgramSettings.h"
#include "editor/EditorDocuments.h"
#include "machines/CurrentMachine.h"
#include "widgets/Workbench.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QProcess>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <random>
#include <sys/resource.h>
#include <time.h>
#include <tuple>

namespace {

constexpr int kLines = 1'000'000;
constexpr int kArcs = 200'000;
constexpr int kRepeats = 3;
const QSize kPicture(1200, 800);

const char kAwkExtents[]
    = "{ for (i = 1; i <= NF; i++) { c = substr($i, 1, 1); if (c == \"X\" || c == \"Y\" || c == \"Z\") { v = "
      "substr($i, 2) + 0; if (!(c in lo) || v < lo[c]) lo[c] = v; if (!(c in hi) || v > hi[c]) hi[c] = v } } } "
      "END { for (c in lo) print c, lo[c], hi[c] }";

bool allPassed = true;

void line(const char *figure, const QByteArray &value, const QByteArray &target, bool pass)
{
    allPassed = allPassed && pass;
    std::printf("%-52s %-30s target %-30s %s\n", figure, value.constData(), target.constData(), pass ? "PASS" : "FAIL");
    std::fflush(stdout);
}

void note(const char *figure, const QByteArray &value)
{
    std::printf("%-52s %s\n", figure, value.constData());
    std::fflush(stdout);
}

QByteArray ms(double value)
{
    return QByteArray::number(value, 'f', 1) + " ms";
}

/// CPU time and wall time in milliseconds. CPU time is the figure compared with
/// the targets: it does not depend on what else the machine runs.
struct Timing
{
    double cpu = 1e300;
    double wall = 1e300;
};

QByteArray ms(const Timing &t)
{
    return QByteArray::number(t.cpu, 'f', 1) + " ms (wall " + QByteArray::number(t.wall, 'f', 0) + ")";
}

double cpuMs(clockid_t clock)
{
    timespec now {};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double childrenCpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

/// Whose CPU time a measurement counts.
enum class Cpu { Thread, Process, Children };

double cpuNow(Cpu cpu)
{
    switch (cpu) {
    case Cpu::Process:
        return cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    case Cpu::Children:
        return childrenCpuMs();
    case Cpu::Thread:
        break;
    }
    return cpuMs(CLOCK_THREAD_CPUTIME_ID);
}

/// The best of \a repeats runs of \a work.
Timing bestOf(const std::function<void()> &work, int repeats = kRepeats, Cpu cpu = Cpu::Thread)
{
    Timing best;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        const double before = cpuNow(cpu);
        work();
        best.cpu = std::min(best.cpu, cpuNow(cpu) - before);
        best.wall = std::min(best.wall, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

/// Runs a program to its end with its output thrown away: the best of kRepeats runs.
Timing processTime(const QString &program, const QStringList &arguments)
{
    return bestOf(
        [&] {
            QProcess process;
            process.setStandardOutputFile(QProcess::nullDevice());
            process.start(program, arguments);
            if (!process.waitForFinished(600000) || process.exitCode() != 0) {
                std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                             process.readAllStandardError().constData());
            }
        },
        kRepeats, Cpu::Children);
}

/// 200,000 arcs of 2 to 22 mm radius chained across a 300 x 300 plate: I/J arcs
/// both ways, R arcs under and over 180 degrees, full circles and helices,
/// with centres rounded as a post-processor writes them.
QByteArray arcProgram(int arcs)
{
    std::mt19937 random(2024);
    auto uniform = [&](double low, double high) {
        return low + (high - low) * double(random()) / double(std::mt19937::max());
    };
    auto fixed = [](double v) {
        return QByteArray::number(std::abs(v) < 0.0005 ? 0.0 : v, 'f', 3);
    };
    QByteArray program;
    program.reserve(qsizetype(arcs) * 40);
    program += "%\r\nO2000 (ARCS)\r\nG21 G90 G17 G94\r\nT1 M6\r\nG0 X0 Y0 Z5\r\nG1 Z-1 F800\r\n";
    double x = 0;
    double y = 0;
    double z = -1;
    for (int i = 0; i < arcs; ++i) {
        const double r = uniform(2, 22);
        // Lean towards the middle once far from it.
        double towards = uniform(-std::numbers::pi, std::numbers::pi);
        if (std::hypot(x, y) > 120) {
            towards = std::atan2(-y, -x) + uniform(-0.5, 0.5);
        }
        const double cx = std::round((x + r * std::cos(towards)) * 1000) / 1000;
        const double cy = std::round((y + r * std::sin(towards)) * 1000) / 1000;
        const double radius = std::hypot(x - cx, y - cy);
        const double start = std::atan2(y - cy, x - cx);
        const bool ccw = random() % 2;
        const int kind = int(random() % 10);
        double sweep = uniform(0.2, 2 * std::numbers::pi - 0.2);
        const QByteArray g = ccw ? "G3" : "G2";
        if (kind == 0) {
            program += g + " I" + fixed(cx - x) + " J" + fixed(cy - y) + "\r\n";
            continue;
        }
        const double end = start + (ccw ? sweep : -sweep);
        const double ex = std::round((cx + radius * std::cos(end)) * 1000) / 1000;
        const double ey = std::round((cy + radius * std::sin(end)) * 1000) / 1000;
        if (kind == 1) {
            const bool over = sweep > std::numbers::pi;
            program += g + " X" + fixed(ex) + " Y" + fixed(ey) + " R" + (over ? "-" : "") + fixed(radius) + "\r\n";
        } else if (kind == 2) {
            z = z < -20 ? -1 : z - 0.5;
            program += g + " X" + fixed(ex) + " Y" + fixed(ey) + " Z" + fixed(z) + " I" + fixed(cx - x) + " J"
                + fixed(cy - y) + "\r\n";
        } else {
            program += g + " X" + fixed(ex) + " Y" + fixed(ey) + " I" + fixed(cx - x) + " J" + fixed(cy - y) + "\r\n";
        }
        x = ex;
        y = ey;
    }
    program += "G0 Z50\r\nM30\r\n%\r\n";
    return program;
}

/// A finishing pass over a 300 x 200 surface in steps of 0.1 mm, as a CAM system writes a 3D
/// finish: about \a moves moves, nearly all shorter than a pixel at zoom to fit.
QByteArray surfaceProgram(int moves)
{
    QByteArray program;
    program.reserve(qsizetype(moves) * 28);
    program += "G21 G90 G17\nT1 M6\nG0 X0 Y0 Z5\nG1 Z0 F2000\n";
    int written = 0;
    for (int row = 0; written < moves; ++row) {
        const double y = 0.6 * row;
        for (int i = 0; i <= 3000; ++i) {
            const double x = 0.1 * (row % 2 ? 3000 - i : i);
            const double z = -2 + std::sin(x / 15) * std::cos(y / 10);
            program += "X" + QByteArray::number(x, 'f', 3) + " Y" + QByteArray::number(y, 'f', 3) + " Z"
                + QByteArray::number(z, 'f', 3) + "\n";
            ++written;
        }
    }
    return program + "M30\n";
}

struct Measured
{
    Toolpath path;
    Timing interpret;
};

/// The lines of a program file, as the editor holds them, for the status line at the caret.
QStringList fileLines(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList lines = QString::fromLatin1(in.readAll()).split(u'\n');
    for (QString &line : lines) {
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
    }
    return lines;
}

Measured measureProgram(const char *name, const QString &file, const QString &tools, const QString &out)
{
    std::printf("-- %s\n", name);
    Measured m;
    m.interpret = bestOf([&] {
        QString error;
        std::optional<Toolpath> path = interpretProgramFile(file, {}, &error);
        if (!path) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(file), qPrintable(error));
            std::exit(1);
        }
        m.path = std::move(*path);
    });
    const Timing translate = processTime(
        tools,
        {QStringLiteral("translate"), QStringLiteral("--x"), QStringLiteral("1"), file, QStringLiteral("-o"), out});
    const double lines = m.path.lineCount();
    line("interpreting the file (read + interpret)", ms(m.interpret), "<= 1.0 x translate " + ms(translate.cpu),
         m.interpret.cpu <= translate.cpu);
    const double perLine = double(m.path.memoryBytes()) / lines;
    line("segment memory per source line", QByteArray::number(perLine, 'f', 1) + " bytes", "<= 64 bytes",
         perLine <= 64);
    note("  lines, vertices, warnings",
         QByteArray::number(lines, 'f', 0) + ", " + QByteArray::number(m.path.vertices().size()) + ", "
             + QByteArray::number(qsizetype(m.path.warnings().size())));

    PlotView view(PlotProjection::Top);
    view.setSize(kPicture);
    view.zoomToFit(m.path.stats().all);
    const PlotPalette palette;
    QImage base(kPicture, QImage::Format_RGB32);
    RenderOptions options;
    // The picture is drawn on two threads: its time is the wall time, with the CPU time of both threads beside it.
    const Timing redraw
        = bestOf([&] { BackplotRenderer::renderBase(m.path, view, palette, options, base); }, 7, Cpu::Process);
    line("full redraw at zoom to fit, 1200 x 800 (wall)",
         QByteArray::number(redraw.wall, 'f', 1) + " ms (CPU " + QByteArray::number(redraw.cpu, 'f', 0) + ")",
         "<= 50 ms", redraw.wall <= 50);
    options.currentTool = m.path.toolsUsed().empty() ? -1 : m.path.toolsUsed().front().tool;
    QImage toolBase(kPicture, QImage::Format_RGB32);
    const Timing toolRedraw
        = bestOf([&] { BackplotRenderer::renderBase(m.path, view, palette, options, toolBase); }, 7, Cpu::Process);
    note("  the same with the current tool stressed (wall)",
         QByteArray::number(toolRedraw.wall, 'f', 1) + " ms (CPU " + QByteArray::number(toolRedraw.cpu, 'f', 0) + ")");

    // The caret moves: the cached picture, the highlight of the caret's line and the status
    // line (the state after the line, read again from the nearest checkpoint), as the pane does.
    const QStringList text = fileLines(file);
    std::mt19937 random(7);
    QImage frame(kPicture, QImage::Format_RGB32);
    double worst = 0;
    double total = 0;
    double worstState = 0;
    constexpr int kCarets = 200;
    for (int i = 0; i < kCarets; ++i) {
        const quint32 caret = 1 + quint32(random() % m.path.lineCount());
        QElapsedTimer timer;
        timer.start();
        QPainter painter(&frame);
        painter.drawImage(0, 0, base);
        BackplotRenderer::drawLineHighlight(painter, m.path, view, palette, caret);
        painter.end();
        QElapsedTimer stateTimer;
        stateTimer.start();
        const InterpreterState state = BackplotInterpreter::stateAfterLine(
            m.path, {}, caret, [&text](quint32 l) { return l - 1 < quint32(text.size()) ? text[l - 1] : QString(); });
        if (state.statusText(false).isEmpty()) {
            std::fprintf(stderr, "no status text\n");
        }
        worstState = std::max(worstState, double(stateTimer.nsecsElapsed()) / 1e6);
        const double took = double(timer.nsecsElapsed()) / 1e6;
        worst = std::max(worst, took);
        total += took;
    }
    line("caret highlight + status line, worst of 200", ms(worst), "<= 16 ms", worst <= 16);
    note("  mean", ms(total / kCarets));
    note("  of which the status line, worst", ms(worstState));

    // A click on the picture: the move under the pointer and its line. The pane looks it up in
    // the map of the picture on the screen (which move each pixel shows, drawn with it); while a
    // new view is still being drawn, through the index built on its worker, or a full pass.
    PixelMoves moves;
    const Timing withMoves = bestOf(
        [&] { BackplotRenderer::renderBase(m.path, view, palette, RenderOptions {}, base, &moves); }, 3, Cpu::Process);
    note("  the redraw noting the move of each pixel (wall)",
         QByteArray::number(withMoves.wall, 'f', 1) + " ms (CPU " + QByteArray::number(withMoves.cpu, 'f', 0) + ")");
    QElapsedTimer indexTimer;
    indexTimer.start();
    const PathIndex index(m.path);
    note("  index for clicks, built once (worker)", ms(double(indexTimer.nsecsElapsed()) / 1e6));
    double worstPixel = 0;
    double worstHit = 0;
    double worstLinear = 0;
    int found = 0;
    int agree = 0;
    constexpr int kClicks = 50;
    for (int i = 0; i < kClicks; ++i) {
        const QPointF pointer(double(random() % quint32(kPicture.width())),
                              double(random() % quint32(kPicture.height())));
        QElapsedTimer timer;
        timer.start();
        const std::optional<qsizetype> vertex = moves.nearest(pointer, 6);
        const quint32 pixelLine = vertex ? m.path.lineOfVertex(*vertex) : 0;
        worstPixel = std::max(worstPixel, double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        const std::optional<PathHit> hit = hitTest(m.path, index, view, pointer);
        worstHit = std::max(worstHit, double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        const std::optional<PathHit> linear = hitTest(m.path, view, pointer);
        worstLinear = std::max(worstLinear, double(timer.nsecsElapsed()) / 1e6);
        found += pixelLine != 0;
        agree += hit.has_value() == linear.has_value() && (!hit || hit->line == linear->line);
    }
    line("click to line on the picture, worst of 50", ms(worstPixel) + ", " + QByteArray::number(found) + " hits",
         "<= 16 ms", worstPixel <= 16);
    note("  through the index, worst",
         ms(worstHit) + QByteArray(agree == kClicks ? ", " : ", NOT ") + "the lines of a full pass");
    note("  a full pass over every move, worst", ms(worstLinear));
    return m;
}

/// What the pane uses of the program: documents in tabs, nothing else.
class BenchWorkbench final : public Workbench
{
public:
    BenchWorkbench()
        : tabs(new QTabWidget(&window))
        , m_documents(tabs, m_currentFileName, &window)
    { }

    QWidget *mainWindow() override { return &window; }
    ProgramSettings &settings() override { return m_settings; }
    EditorDocuments &documents() override { return m_documents; }
    void FUNC_Historico(const QString &, const QString &, const QString &, const QString &, const QString &) override {
    }
    void setStatusText(const QString &) override { }
    CurrentMachine &currentMachine() override { return m_machine; }
    QString selectedFile() const override { return {}; }
    QList<QWidget *> windows() const override { return {}; }

    QWidget window;
    QTabWidget *tabs;

private:
    QString m_currentFileName;
    ProgramSettings m_settings;
    CurrentMachine m_machine;
    EditorDocuments m_documents;
};

/// Opens \a file into a tab beside the backplot pane, as the program does, and measures the
/// time from the document being loaded to the first picture of it painted in the pane, and to
/// the whole program drawn.
void measurePane(const QString &file)
{
    BenchWorkbench bench;
    auto *row = new QHBoxLayout(&bench.window);
    row->addWidget(bench.tabs, 3);
    auto *pane = new BackplotPane(bench, &bench.window);
    row->addWidget(pane, 2);
    bench.window.resize(1600, 900);
    bench.window.show();
    QCoreApplication::processEvents();

    QElapsedTimer timer;
    double firstPainted = -1;
    double lastPainted = 0;
    QObject::connect(pane->canvas(), &BackplotCanvas::picturePainted, pane, [&] {
        const double at = double(timer.nsecsElapsed()) / 1e6;
        if (firstPainted < 0) {
            firstPainted = at;
        }
        lastPainted = at;
    });
    timer.start();
    if (!bench.documents().openFile(file)) {
        std::fprintf(stderr, "cannot open %s in a tab\n", qPrintable(file));
        return;
    }
    const double loaded = double(timer.nsecsElapsed()) / 1e6;
    while ((!pane->isUpToDate() || pane->canvas()->highlightedLine() == 0 || lastPainted == 0)
           && timer.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        if (pane->isUpToDate()) {
            // The last picture is painted after the toolpath is complete.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
    }
    const double complete = double(timer.nsecsElapsed()) / 1e6;
    line("pane: first picture after the program is loaded (wall)",
         ms(firstPainted - loaded) + ", loading " + QByteArray::number(loaded, 'f', 0) + " ms", "<= 1000 ms",
         firstPainted >= 0 && firstPainted - loaded <= 1000);
    note("  the whole program read and its picture painted, after loading", ms(complete - loaded));
    for (int i = bench.documents().count() - 1; i >= 0; --i) {
        bench.documents().closeActive();
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    double load = 0;
    if (getloadavg(&load, 1) == 1) {
        note("load average of the machine (1 minute)", QByteArray::number(load, 'f', 2));
    }
    // The programs are written to a temporary folder, or to the folder given, where they stay.
    QTemporaryDir temporary;
    const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path());
    const QString tools = QStringLiteral(VORN_TOOLS_EXE);
    const QString out = dir.filePath(QStringLiteral("out.nc"));

    const QString millFile = dir.filePath(QStringLiteral("mill.nc"));
    const QString arcFile = dir.filePath(QStringLiteral("arcs.nc"));
    const QString surfaceFile = dir.filePath(QStringLiteral("surface.nc"));
    for (const auto &[path, text, what] :
         {std::tuple {millFile, editorBenchProgram(kLines), "the editor benchmark's program"},
          std::tuple {arcFile, arcProgram(kArcs), "the arc program"},
          std::tuple {surfaceFile, surfaceProgram(kLines), "the surface program"}}) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        note(what, QByteArray::number(double(text.size()) / 1e6, 'f', 1) + " MB");
    }

    measureProgram("1,000,000-line milling program", millFile, tools, out);

    // The first picture a pane can show, less the window: read, interpret, fit, draw.
    const Timing first = bestOf(
        [&] {
            QString error;
            const std::optional<Toolpath> path = interpretProgramFile(millFile, {}, &error);
            PlotView view(PlotProjection::Top);
            view.setSize(kPicture);
            view.zoomToFit(path->stats().all);
            QImage image(kPicture, QImage::Format_RGB32);
            BackplotRenderer::renderBase(*path, view, PlotPalette {}, RenderOptions {}, image);
        },
        kRepeats, Cpu::Process);
    note("whole picture without the window (read to image, wall)",
         QByteArray::number(first.wall, 'f', 1) + " ms (CPU " + QByteArray::number(first.cpu, 'f', 0) + ")");
    measurePane(millFile);

    // vorn-tools stats against awk finding the extents, as whole processes.
    QString awk = QStandardPaths::findExecutable(QStringLiteral("mawk"));
    const bool haveMawk = !awk.isEmpty();
    if (!haveMawk) {
        awk = QStandardPaths::findExecutable(QStringLiteral("awk"));
        note("mawk is not installed: comparing with", awk.toUtf8());
    }
    const Timing awkTime = processTime(awk, {QString::fromLatin1(kAwkExtents), millFile});
    const Timing stats = processTime(tools, {QStringLiteral("stats"), millFile});
    const Timing statsJson = processTime(tools, {QStringLiteral("stats"), millFile, QStringLiteral("--json")});
    const QByteArray awkName = haveMawk ? "mawk" : "awk";
    note(haveMawk ? "mawk finding the X/Y/Z extents" : "awk finding the X/Y/Z extents", ms(awkTime));
    line("vorn-tools stats (text)", ms(stats), "<= 0.5 x " + awkName + " " + ms(awkTime.cpu),
         stats.cpu <= 0.5 * awkTime.cpu);
    line("vorn-tools stats --json", ms(statsJson), "<= 0.5 x " + awkName + " " + ms(awkTime.cpu),
         statsJson.cpu <= 0.5 * awkTime.cpu);

    measureProgram("200,000 arcs", arcFile, tools, out);
    measureProgram("1,000,000 moves of 0.1 mm finishing a surface", surfaceFile, tools, out);

    std::printf("%s\n", allPassed ? "ALL PASS" : "SOME FAIL");
    return allPassed ? 0 : 1;
}
