// Measures complete runs of the five tool windows on a generated
// 1,000,000-line program open in the editor: from Apply to the document
// updated and the log entry written, how long the window loop goes without
// answering while the progress window is up, and how soon Cancel ends a run.

#include "MillingProgram.h"
#include "app/ProgramWindows.h"
#include "app/TForm_MSG.h"
#include "app/TForm_Main.h"
#include "editor/EditorDocuments.h"
#include "editor/ProgramEditor.h"
#include "editor/ProgramFile.h"
#include "i18n/Catalogue.h"
#include "tools/TForm_EDT1.h"
#include "tools/TForm_EDT2.h"
#include "tools/TForm_EDT3.h"
#include "tools/TForm_EDT4.h"
#include "tools/TForm_EDT5.h"
#include "tools/TForm_EDT_Progress.h"
#include "tools/ToolButtons.h"
#include "widgets/Ribbon.h"
#include "widgets/UserDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <chrono>
#include <cstdio>
#include <functional>

using namespace std::chrono_literals;

namespace {

// Limits in milliseconds. A whole run, from opening the window to the logged result, must take at
// most the first. Each loop gap while progress shows, and the time from Cancel to the end of a
// run, must take at most the second.
constexpr double kRunTargetMs = 3000;
constexpr double kAnswerTargetMs = 200;

/// Answers every question No and prints every message: a benchmark run must
/// never wait for a person.
class UnattendedDialogs final : public UserDialogs
{
public:
    // Messages go to stderr so the result table on stdout stays readable; main fails the whole
    // benchmark if this count is above zero.
    Answer message(QWidget *, MessageKind, const QString &, const QString &text) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        ++messages;
        return Answer::No;
    }
    // Every file, folder, colour and font request returns nothing, as if the person had cancelled
    // it.
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString existingDirectory(QWidget *, const QString &, const QString &) override { return {}; }
    std::optional<QColor> colour(QWidget *, const QColor &) override { return {}; }
    std::optional<QFont> font(QWidget *, const QFont &) override { return {}; }

    int messages = 0;
};

// Looks a control up by object name anywhere under window and aborts with qFatal when it is
// missing, so a renamed control stops the benchmark instead of measuring nothing.
template<class T> T *child(QWidget *window, const char *name)
{
    T *found = window->findChild<T *>(QString::fromLatin1(name));
    if (!found) {
        qFatal("no control %s in %s", name, qPrintable(window->objectName()));
    }
    return found;
}

void click(QWidget *window, const char *name)
{
    child<QAbstractButton>(window, name)->click();
}

/// Watches the window loop while the progress window runs: the longest time
/// between two turns of the loop is the longest a click on Cancel or a
/// repaint could have waited.
class LoopWatch : public QObject
{
public:
    explicit LoopWatch(TForm_EDT_Progress &progress)
        : m_progress(progress)
    {
        // A repeating 1 ms timer fires on nearly every turn of the event loop, so the spacing of
        // its calls tracks how long the loop was blocked.
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { turn(); });
        // Counts progress signals only; the count is printed beside each run.
        QObject::connect(&progress, &TForm_EDT_Progress::progressed, this, [this] { ++progressUpdates; });
        m_timer.start();
    }

    void turn()
    {
        // While no run is going the reference point is dropped, so idle time before and between
        // runs never counts as a gap.
        if (!m_progress.isRunning()) {
            m_last.invalidate();
            return;
        }
        if (m_last.isValid()) {
            // Example: turns at 0 ms and 150 ms during a run raise longestGapMs to 150, which
            // passes the 200 ms target.
            longestGapMs = std::max(longestGapMs, m_last.nsecsElapsed() / 1e6);
        }
        m_last.start();
    }

    // Called before each run so its figures cover that run alone.
    void reset()
    {
        longestGapMs = 0;
        progressUpdates = 0;
        m_last.invalidate();
    }

    double longestGapMs = 0;
    int progressUpdates = 0;

private:
    TForm_EDT_Progress &m_progress;
    QTimer m_timer;
    QElapsedTimer m_last;
};

/// Presses Apply in \a window and waits in the event loop until the run has ended.
void applyAndWait(ToolWindow *window, const TForm_EDT_Progress &progress)
{
    // A local loop waits for runFinished while still delivering the windows' events inside exec().
    QEventLoop loop;
    QObject::connect(window, &ToolWindow::runFinished, &loop, &QEventLoop::quit);
    click(window, "BitBtn1");
    // If the run already ended during the click, runFinished fired before exec() and the loop
    // would never quit, so it is entered only while progress is still running.
    if (progress.isRunning()) {
        loop.exec();
    }
}

bool report(const char *what, double value, const char *unit, double target, bool below = true)
{
    // below selects the direction: with the default, 2500 ms against 3000 passes; with below false
    // the value must reach the target.
    const bool pass = below ? value <= target : value >= target;
    std::printf("  %-52s %9.1f %-3s target %s %6.0f %s  %s\n", what, value, unit, below ? "<=" : ">=", target, unit,
                pass ? "PASS" : "FAIL");
    return pass;
}

} // namespace

int main(int argc, char *argv[])
{
    // Widgets are created on the offscreen platform unless the caller chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    Catalogue::current().load(QStringLiteral("EN"));
    UnattendedDialogs dialogs;
    // Installed before any window is made so every question during the runs reaches
    // UnattendedDialogs.
    UserDialogs::setInstance(&dialogs);

    QTemporaryDir dir;
    ProgramWindows windows(ProgramWindows::Options {dir.path(), 0ms});
    TForm_Main &main = *windows.main;
    TForm_EDT1 spaces(main);
    TForm_EDT_Progress progress(main);
    TForm_EDT2 renumber(main);
    TForm_EDT3 arcs(main);
    TForm_EDT4 translate(main);
    TForm_EDT5 mirror(main);
    connectToolButtons(*main.ribbon(), progress, spaces, renumber, arcs, translate, mirror);
    QTreeWidget *log = windows.messages->tree();

    const QByteArray bytes = millingProgram(kLines);
    // Decoded once; each run reloads this same program so every tool starts from identical text.
    const DecodedProgram program = decodeProgram(bytes);
    main.documents().newDocument();
    ProgramEditor *editor = main.documents().activeEditor();
    std::printf("Program: %d lines, %.1f MB, open in the editor. Times are wall-clock.\n\n", kLines,
                static_cast<double>(bytes.size()) / 1e6);

    struct Run
    {
        const char *name;
        ToolWindow *window;
        std::function<void(ToolWindow &)> choose;
    };
    // Each entry sets the window's controls before Apply. Checkboxes are clicked only when
    // unchecked, because clicking a checked one would clear it.
    const QList<Run> runs = {
        {"spaces (add)", &spaces,
         [](ToolWindow &w) {
             click(&w, "RadioButton2");
         }},
        {"renumber (from 10 by 10)", &renumber,
         [](ToolWindow &w) {
             if (!child<QCheckBox>(&w, "CheckBox3")->isChecked()) {
                 click(&w, "CheckBox3");
             }
             child<QSpinBox>(&w, "SpinEdit4")->setValue(10);
             child<QSpinBox>(&w, "SpinEdit5")->setValue(10);
         }},
        {"I/J to incremental", &arcs,
         [](ToolWindow &w) {
             click(&w, "RadioButton2");
         }},
        {"translate X, Y and Z", &translate,
         [](ToolWindow &w) {
             for (const char *box : {"CheckBox1", "CheckBox2", "CheckBox3"}) {
                 if (!child<QCheckBox>(&w, box)->isChecked()) {
                     click(&w, box);
                 }
             }
             for (const char *field : {"Edit1", "Edit2", "Edit3"}) {
                 child<QLineEdit>(&w, field)->setText(QStringLiteral("12.5"));
             }
         }},
        {"mirror X and Y, swap G02/G03", &mirror,
         [](ToolWindow &w) {
             for (const char *box : {"CheckBox1", "CheckBox2", "CheckBox3", "CheckBox4"}) {
                 if (!child<QCheckBox>(&w, box)->isChecked()) {
                     click(&w, box);
                 }
             }
         }},
    };

    LoopWatch watch(progress);
    bool allPassed = true;
    for (const Run &run : runs) {
        editor->loadProgram(program);
        // The log count before the run; a completed run must add exactly one entry.
        const int entries = log->topLevelItemCount();
        watch.reset();
        // The clock also covers prepare() and choosing the options, not only Apply.
        QElapsedTimer clock;
        clock.start();
        if (!run.window->prepare()) {
            std::printf("%s: the window did not open\n", run.name);
            // Exit code 2 keeps a window that could not open apart from missed targets, which give
            // 1.
            return 2;
        }
        run.choose(*run.window);
        applyAndWait(run.window, progress);
        const double ms = clock.nsecsElapsed() / 1e6;
        // A run counts as completed only when the tool reports Completed, exactly one new log
        // entry appeared and the editor marks the document modified.
        const bool completed = run.window->lastStatus() == ToolStatus::Completed
            && log->topLevelItemCount() == entries + 1 && editor->isModified();
        std::printf("%s: %s, %d progress updates\n", run.name, completed ? "completed" : "NOT COMPLETED",
                    watch.progressUpdates);
        allPassed &= completed;
        allPassed &= report("Apply to document updated and logged", ms, "ms", kRunTargetMs);
        allPassed
            &= report("longest wait for the window loop (progress up)", watch.longestGapMs, "ms", kAnswerTargetMs);
    }

    // Cancel a third of the way through the slowest tool.
    editor->loadProgram(program);
    // The text before the cancelled run, compared afterwards to show that cancelling left the
    // document untouched.
    const QString before = editor->programText();
    QElapsedTimer sinceCancel;
    // Presses Cancel on the first progress update at or past 30 %. Starting sinceCancel makes
    // later updates skip the click.
    QObject::connect(&progress, &TForm_EDT_Progress::progressed, &progress, [&](int percent) {
        if (percent >= 30 && !sinceCancel.isValid()) {
            sinceCancel.start();
            click(&progress, "BitBtn3");
        }
    });
    double cancelMs = -1;
    // Records the time from the Cancel click to runFinished; it stays -1 if no click happened.
    QObject::connect(&translate, &ToolWindow::runFinished, &translate, [&] {
        if (sinceCancel.isValid()) {
            cancelMs = sinceCancel.nsecsElapsed() / 1e6;
        }
    });
    watch.reset();
    if (!translate.prepare()) {
        return 2;
    }
    // Reuses the translate entry's choices so the cancelled run matches the one measured above.
    runs[3].choose(translate);
    applyAndWait(&translate, progress);
    const bool cancelled = translate.lastStatus() == ToolStatus::Cancelled && editor->programText() == before;
    std::printf("translate cancelled at 30%%: %s\n", cancelled ? "cancelled, document unchanged" : "NOT CANCELLED");
    allPassed &= cancelled;
    allPassed &= report("Cancel to the run ended", cancelMs, "ms", kAnswerTargetMs);

    // Removed before dialogs is destroyed at the end of main, so UserDialogs no longer points at
    // it.
    UserDialogs::setInstance(nullptr);
    // Any message shown during the runs fails the benchmark, since it means a tool asked a
    // question or warned.
    allPassed &= dialogs.messages == 0;
    std::printf("\n%s\n", allPassed ? "ALL PASS" : "SOME FAIL");
    return allPassed ? 0 : 1;
}
