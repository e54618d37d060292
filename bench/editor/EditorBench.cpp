// Reading, showing, colouring and saving a 1,000,000-line milling program.
#include "EditorProgram.h"
#include "app/ProgramWindows.h"
#include "app/TForm_Main.h"
#include "editor/BufferSearch.h"
#include "editor/EditorDocuments.h"
#include "editor/GCodeLexer.h"
#include "editor/ProgramEditor.h"
#include "editor/ProgramFile.h"
#include "editor/Scintilla.h"
#include "editor/SearchReplace.h"
#include "editor/TSynSampleSyn.h"
#include "editor/TextSearch.h"
#include "editor/dlgConfirmReplace.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <time.h>

namespace {

// Line count handed to editorBenchProgram and printed in the header line; with 1,000,000 lines the
// marked copy below gets 100,000 occurrences of its word.
constexpr int kLines = 1'000'000;
// Each measured piece of work runs this many times, and only the smallest CPU and wall figures are
// kept.
constexpr int kRepeats = 3;

/// Main-thread CPU time and wall time of one piece of work, in milliseconds. CPU time is
/// the figure compared with the targets: it does not depend on what else the machine runs.
struct Timing
{
    // Both fields start huge so that the first keepBest replaces them with the first run's
    // figures; a Timing never passed to keepBest prints as 1e300.
    double cpu = 1e300;
    double wall = 1e300;
};

// Reads CLOCK_THREAD_CPUTIME_ID, which counts only the calling thread's CPU time, and converts it
// to milliseconds: tv_sec 2 and tv_nsec 500,000,000 give 2500.0. Work done by other threads or by
// child processes is not included.
double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Both clocks start on construction and elapsed() reads them without stopping, so readings can be
// cumulative (setText, then setText plus first paint) or, after restart(), cover one phase only.
class Stopwatch
{
public:
    Stopwatch() { restart(); }
    void restart()
    {
        m_wall.start();
        m_cpu = threadCpuMs();
    }
    Timing elapsed() const { return {threadCpuMs() - m_cpu, static_cast<double>(m_wall.nsecsElapsed()) / 1e6}; }

private:
    QElapsedTimer m_wall;
    double m_cpu = 0;
};

// Takes the minimum of each field on its own, so the best CPU and the best wall figure may come
// from different runs.
void keepBest(Timing &best, const Timing &run)
{
    best.cpu = std::min(best.cpu, run.cpu);
    best.wall = std::min(best.wall, run.wall);
}

/// The best of kRepeats runs of \a work.
Timing bestOf(const std::function<void()> &work)
{
    Timing best;
    // The work really runs kRepeats times, so its side effects pile up: each scan adds to the
    // checksum three times.
    for (int i = 0; i < kRepeats; ++i) {
        Stopwatch watch;
        work();
        keepBest(best, watch.elapsed());
    }
    return best;
}

// Finds the /proc/self/status line that starts with field, strips the field name, trims it and
// parses the first word. For "VmHWM:   123456 kB" that gives 123456. Returns -1 if the file cannot
// be opened or the field is absent, and 0 if the word does not parse.
long statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(static_cast<qsizetype>(std::strlen(field))).trimmed().split(' ').value(0).toLong();
        }
    }
    return -1;
}

double peakResidentMB()
{
    // VmHWM is the peak resident set in KiB; times 1024 over 1e6 gives decimal MB: 123456 KiB
    // becomes 126.4 MB. It only ever rises, so every later reading includes all earlier peaks.
    return static_cast<double>(statusKiB("VmHWM:")) * 1024 / 1e6;
}

// Cleared by any failing line() call and decides the exit code; note() rows never affect it.
bool allPassed = true;

void line(const char *figure, const QByteArray &value, const QByteArray &target, bool pass)
{
    allPassed = allPassed && pass;
    std::printf("%-46s %-26s target %-34s %s\n", figure, value.constData(), target.constData(), pass ? "PASS" : "FAIL");
}

QByteArray ms(const Timing &t)
{
    // CPU time with one decimal and wall time with none: {12.34, 15.6} gives "12.3 ms (wall 16)".
    return QByteArray::number(t.cpu, 'f', 1) + " ms (wall " + QByteArray::number(t.wall, 'f', 0) + ")";
}

QByteArray number(double value, const char *unit)
{
    // Example: (126.43, "MB") gives "126.4 MB".
    return QByteArray::number(value, 'f', 1) + ' ' + unit;
}

void note(const char *figure, const QByteArray &value)
{
    std::printf("%-46s %s\n", figure, value.constData());
}

std::unique_ptr<QsciScintilla> newEditor(bool coloured, const std::shared_ptr<TSynSampleSyn> &scanner)
{
    auto editor = std::make_unique<QsciScintilla>();
    editor->setUtf8(true);
    if (coloured) {
        // The lexer gets the editor as its QObject parent, so it is deleted with the editor; every
        // coloured editor shares the one scanner.
        editor->setLexer(new GCodeLexer(scanner, QFont(QStringLiteral("Courier New"), 10), editor.get()));
    }
    editor->resize(1000, 800);
    editor->show();
    // Paints the empty widget once, so the widget's first paint falls outside the timed sections
    // that follow.
    editor->grab();
    return editor;
}

/// Loads \a text without the editor's modification notifications, which would
/// otherwise copy the whole text twice more on its way to accessibility clients.
void setTextQuietly(QsciScintilla &editor, const QString &text)
{
    // The current mask is saved and restored afterwards, so only this one setText runs with the
    // notifications switched off.
    const long mask = editor.SendScintilla(QsciScintillaBase::SCI_GETMODEVENTMASK);
    editor.SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, 0UL);
    editor.setText(text);
    editor.SendScintilla(QsciScintillaBase::SCI_SETMODEVENTMASK, static_cast<unsigned long>(mask));
}

/// Setting the text and showing the first screen; scrolling to the middle and showing it;
/// moving the caret to the last line and showing it.
struct ScreenTimes
{
    Timing setText;
    Timing firstScreen;
    Timing middleScreen;
    Timing lastScreen;
};

// Builds a new editor for each repeat, so every setText starts from an empty document. firstScreen
// is read without a restart, so it includes the setText time; the middle and last screens restart
// the watch and time only their own scroll and paint.
ScreenTimes showProgram(const QString &text, bool coloured, const std::shared_ptr<TSynSampleSyn> &scanner)
{
    ScreenTimes times;
    for (int i = 0; i < kRepeats; ++i) {
        auto editor = newEditor(coloured, scanner);
        Stopwatch watch;
        editor->setText(text);
        keepBest(times.setText, watch.elapsed());
        editor->grab();
        keepBest(times.firstScreen, watch.elapsed());

        watch.restart();
        // Half the editor's line count, so the scroll lands far from both the already painted top
        // and the end.
        editor->setFirstVisibleLine(editor->lines() / 2);
        editor->grab();
        keepBest(times.middleScreen, watch.elapsed());

        // Zero-based index of the editor's final line.
        const int last = editor->lines() - 1;
        watch.restart();
        editor->setCursorPosition(last, 0);
        editor->ensureLineVisible(last);
        editor->grab();
        keepBest(times.lastScreen, watch.elapsed());
    }
    return times;
}

// Cuts the text at each '\n' and feeds every line to the scanner; any '\r' before the '\n' stays
// in the line. Because the loop runs while start <= size, a text ending in '\n' also yields a
// final empty line. Summing each token's kind and length gives the scanning a result that is
// printed at the end.
void scanUtf16(TSynSampleSyn &scanner, QStringView text, quint64 &checksum)
{
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0) {
            end = text.size();
        }
        scanner.SetLine(text.mid(start, end - start));
        while (!scanner.GetEol()) {
            checksum += scanner.GetTokenKind() + scanner.GetTokenLength();
            scanner.Next();
        }
        // When the last line ends at the text's end, start becomes size + 1 and the loop stops.
        start = end + 1;
    }
}

// The same walk over UTF-8 bytes, using memchr for the line breaks and SetLineUtf8; the same
// bound, p <= end, stops it one past the end.
void scanUtf8(TSynSampleSyn &scanner, const QByteArray &text, quint64 &checksum)
{
    const char *p = text.constData();
    const char *const end = p + text.size();
    while (p <= end) {
        const auto *lineEnd = static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (!lineEnd) {
            lineEnd = end;
        }
        scanner.SetLineUtf8(QByteArrayView(p, lineEnd - p));
        while (!scanner.GetEol()) {
            checksum += scanner.GetTokenKind() + scanner.GetTokenLength();
            scanner.Next();
        }
        p = lineEnd + 1;
    }
}

/// Child process: opens \a path in a coloured editor the way the program does, shows the
/// first and the last screen, and prints the peak resident memory in KiB.
int openInEditor(const QString &path, bool ours)
{
    QString error;
    std::optional<DecodedProgram> program = readProgramFile(path, &error);
    if (!program) {
        return 2;
    }
    auto scanner = std::make_shared<TSynSampleSyn>(TSynSampleSyn::Colours {});
    if (ours) {
        // The way a tab opens a program.
        ProgramEditor editor;
        editor.setLexer(new GCodeLexer(scanner, QFont(QStringLiteral("Courier New"), 10), &editor));
        editor.resize(1000, 800);
        editor.show();
        editor.loadProgram(*program);
        program.reset();
        editor.grab();
        editor.setCursorPosition(editor.lines() - 1, 0);
        editor.grab();
    } else {
        auto editor = newEditor(true, scanner);
        editor->setText(program->text);
        program.reset();
        editor->grab();
        editor->setCursorPosition(editor->lines() - 1, 0);
        editor->grab();
    }
    std::printf("%ld\n", statusKiB("VmHWM:"));
    return 0;
}

/// Peak memory in MB of opening \a path in a child process, or -1.
double peakOfOpening(const QString &path, bool ours)
{
    QProcess child;
    // Restarts this same executable with "--open path ours|plain", which main sends to
    // openInEditor.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--open"), path, ours ? QStringLiteral("ours") : QStringLiteral("plain")});
    // Waits without a time limit. A child that fails or exits nonzero gives -1, which the "ours"
    // memory line treats as a failure.
    if (!child.waitForFinished(-1) || child.exitCode() != 0) {
        return -1;
    }
    // The child's KiB figure converted to MB as in peakResidentMB.
    return static_cast<double>(child.readAllStandardOutput().trimmed().toLong()) * 1024 / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    // If no platform is set, uses the offscreen one, so widgets can be created, shown and grabbed
    // without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // Child mode needs exactly three arguments. Any third argument other than "ours" selects the
    // plain setText path.
    if (argc == 4 && qstrcmp(argv[1], "--open") == 0) {
        return openInEditor(QString::fromLocal8Bit(argv[2]), qstrcmp(argv[3], "ours") == 0);
    }

    // The temporary directory and both program files in it are removed when main returns.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("O4711.nc"));
    {
        const QByteArray program = editorBenchProgram(kLines);
        QFile file(path);
        // A failed open or a short write ends the run with exit code 2.
        if (!file.open(QIODevice::WriteOnly) || file.write(program) != program.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 2;
        }
    }
    // Size of the file on disk in decimal MB, CR LF included; it is the basis for the scan rates
    // and the memory ratios.
    const double fileMB = static_cast<double>(QFileInfo(path).size()) / 1e6;
    std::printf("Program: %d lines, %.1f MB, CR LF, 8-bit\n", kLines, fileMB);

    // Taken before any program text is read, as the baseline shown in the report.
    const double baseMB = peakResidentMB();
    auto scanner = std::make_shared<TSynSampleSyn>(TSynSampleSyn::Colours {
        0x000000FF, 0x00008000, 0x00800000, 0x00008080, 0x00FF0000, 0x00800080, 0x00808000, 0x00000080,
        0x00FF00FF, 0x00808080, 0x00004080, 0x00408000, 0x00800040, 0x000000C0, 0x0000C000, 0x00C00000,
        0x00C0C000, 0x0000C0C0, 0x00C000C0, 0x00808040, 0x00408080, 0x00804080});
    quint64 checksum = 0;

    // Our part: read, scan, save. The file is in the page cache, as after the first open.
    QString error;
    std::optional<DecodedProgram> program;
    // Resetting first frees the previous run's decoded text before the next read, so no two
    // decoded copies are alive at the same moment.
    const Timing read = bestOf([&] {
        program.reset();
        program = readProgramFile(path, &error);
    });
    if (!program) {
        std::fprintf(stderr, "cannot read: %s\n", qPrintable(error));
        return 2;
    }
    const QString &text = program->text;

    // The scanner walks the whole decoded text, line by line, on each of the three repeats.
    const Timing scan16 = bestOf([&] { scanUtf16(*scanner, text, checksum); });
    Timing scan8;
    {
        // The UTF-8 copy lives only in this block, but VmHWM keeps the peak it caused.
        const QByteArray utf8 = text.toUtf8();
        scan8 = bestOf([&] { scanUtf8(*scanner, utf8, checksum); });
    }

    const QString savedPath = dir.filePath(QStringLiteral("O4712.nc"));
    // A failed save is reported but still timed; the identical check below then shows it.
    const Timing save = bestOf([&] {
        if (!writeProgramFile(savedPath, text, program->format, &error)) {
            std::fprintf(stderr, "cannot save: %s\n", qPrintable(error));
        }
    });
    // Encoding alone, a part of the save figure, with the size fed into the checksum.
    const Timing encode = bestOf([&] { checksum += encodeProgram(text, program->format).size(); });
    QFile original(path);
    QFile saved(savedPath);
    // A byte-for-byte comparison of the generated file with the file saved from the decoded text;
    // if either file fails to open, the result is false.
    const bool identical = original.open(QIODevice::ReadOnly) && saved.open(QIODevice::ReadOnly)
        && original.readAll() == saved.readAll();
    original.close();
    saved.close();
    // Peak after reading, scanning and saving, before any editor holds the text.
    const double ourPeakMB = peakResidentMB();

    // The editor: setText as given, and with the modification notifications held back.
    const ScreenTimes plain = showProgram(text, false, scanner);
    const ScreenTimes coloured = showProgram(text, true, scanner);
    Timing quietSetText;
    Timing plainFind;
    Timing regexFind;
    bool findFailed = true;
    // Each repeat loads a new coloured editor quietly and then runs one plain and one regex find
    // over its buffer.
    for (int i = 0; i < kRepeats; ++i) {
        auto editor = newEditor(true, scanner);
        Stopwatch watch;
        setTextQuietly(*editor, text);
        keepBest(quietSetText, watch.elapsed());

        // A find that fails: the editor's buffer searched to its end, as the find does.
        for (const bool regex : {false, true}) {
            watch.restart();
            // SCI_GETCHARACTERPOINTER returns the editor's text as one contiguous byte buffer of
            // SCI_GETLENGTH bytes, so the search reads the editor's own bytes.
            const long length = editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
            const auto *bytes
                = static_cast<const char *>(editor->SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
            const TextSearch search(regex ? QStringLiteral("G0[5-9] X[0-9]+Q") : QStringLiteral("Q4711X"),
                                    SearchOptions {false, false, regex});
            // Stays true only if every plain and regex search in every repeat finds nothing; the
            // find line passes only then.
            findFailed
                = findFailed && !BufferSearch(QByteArrayView(bytes, length), search).findForward(0, length).found();
            keepBest(regex ? regexFind : plainFind, watch.elapsed());
        }
    }

    // Find next and replace all as the ribbon runs them, in a document tab.
    Timing findNext;
    Timing findInDocument;
    Timing replaceBySelf;
    Timing replaceAll;
    Timing editorReplace;
    bool findNextRight = true;
    bool replacedBySelf = true;
    bool replacedAll = true;
    int occurrences = 0;
    {
        QTemporaryDir programDir;
        ProgramWindows windows({programDir.path(), std::chrono::milliseconds(0)});
        SearchReplace search(*windows.main);
        EditorDocuments &documents = windows.main->documents();
        // A word on every tenth line: 100,000 occurrences of it.
        QString marked;
        marked.reserve(text.size() + text.size() / 30);
        qsizetype lineStart = 0;
        for (int lineNumber = 0; lineStart < text.size(); ++lineNumber) {
            qsizetype lineEnd = text.indexOf(u'\n', lineStart);
            lineEnd = lineEnd < 0 ? text.size() : lineEnd;
            marked += QStringView(text).sliced(lineStart, lineEnd - lineStart);
            if (lineNumber % 10 == 5) {
                marked += u" M08";
                ++occurrences;
            }
            if (lineEnd < text.size()) {
                marked += u'\n';
            }
            lineStart = lineEnd + 1;
        }
        // Every confirmation dialog the replace opens is answered with YesToAll, so replace all
        // runs without a user.
        search.setDialogRunner([](QDialog &) { return int(TConfirmReplaceDialog::YesToAll); });
        for (int i = 0; i < kRepeats; ++i) {
            // A new document for each repeat, closed again at the end of the repeat.
            documents.newDocument();
            ProgramEditor *editor = documents.activeEditor();
            editor->loadProgram({marked, program->format});
            editor->resize(1000, 800);

            // The caret a hundred lines from the end; the program's end lies after it.
            SearchSettings &settings = search.settings();
            settings.SearchText = QStringLiteral("M30");
            settings.SearchRegex = false;
            settings.ContinueFromCaret = true;
            // With ContinueFromCaret set, the search starts a hundred lines before the end; it
            // must find exactly one match and leave "M30" selected.
            editor->setCursorPosition(editor->lines() - 100, 0);
            Stopwatch watch;
            const int found = search.RunSearchReplace(false, false);
            keepBest(findNext, watch.elapsed());
            findNextRight = findNextRight && found == 1 && editor->selectedText() == u"M30";

            // A plain find over this document, for comparison.
            watch.restart();
            {
                const long length = editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
                const auto *bytes = static_cast<const char *>(
                    editor->SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
                // An absent word with default options. It also feeds findNextRight, which must
                // stay true, because a hit here would mean the search is wrong.
                const TextSearch absent(QStringLiteral("Q4711X"), SearchOptions {});
                findNextRight = findNextRight
                    && !BufferSearch(QByteArrayView(bytes, length), absent).findForward(0, length).found();
            }
            keepBest(findInDocument, watch.elapsed());

            // A word replaced by itself: nothing to change, so nothing is visited.
            settings.SearchText = QStringLiteral("M08");
            settings.ReplaceText = QStringLiteral("M08");
            settings.ContinueFromCaret = false;
            editor->setCursorPosition(0, 0);
            watch.restart();
            // Replacing with the same text must report every occurrence and leave the document
            // unmodified; any change here would also upset the length check that follows.
            const int unchanged = search.RunSearchReplace(true, false);
            keepBest(replaceBySelf, watch.elapsed());
            replacedBySelf = replacedBySelf && unchanged == occurrences && !editor->isModified();

            // Replaced by another: one edit of the editor from the first occurrence to the last.
            settings.ReplaceText = QStringLiteral("M8");
            const long lengthBefore = editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
            watch.restart();
            const int replaced = search.RunSearchReplace(true, false);
            keepBest(replaceAll, watch.elapsed());
            replacedAll = replacedAll && replaced == occurrences
                && editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH) == lengthBefore - occurrences;

            // What the editor itself takes to replace that stretch by text of the same size.
            const long length = editor->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
            // A copy of the whole buffer, written back over the full target range from 0 to
            // length, so the text is unchanged but the editor does a full replace.
            const QByteArray same(
                static_cast<const char *>(editor->SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER)),
                length);
            watch.restart();
            {
                // The replacement runs while this ProgramEditor::QuietEdit exists; it ends at the
                // closing brace.
                const ProgramEditor::QuietEdit quiet(editor);
                editor->SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, 0UL, length);
                editor->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, static_cast<unsigned long>(same.size()),
                                      same.constData());
            }
            keepBest(editorReplace, watch.elapsed());
            // Clears the modified flag set by the replacements before the tab is closed.
            editor->setModified(false);
            documents.closeActive();
        }
    }
    // Peak of everything in this process so far; the child processes below have their own.
    const double wholeRunPeakMB = peakResidentMB();
    program.reset();
    const double openPeakMB = peakOfOpening(path, false);
    const double quietOpenPeakMB = peakOfOpening(path, true);

    std::printf("Times are main-thread CPU time, best of %d (wall-clock time in brackets).\n\n", kRepeats);
    // Example: a setText of 200 ms CPU allows reading and decoding up to 260 ms.
    line("read + decode", ms(read), "<= 1.3 x setText = " + number(1.3 * plain.setText.cpu, "ms"),
         read.cpu <= 1.3 * plain.setText.cpu);
    note("  QsciScintilla::setText of the decoded text", ms(plain.setText));
    note("  ratio read / setText", QByteArray::number(read.cpu / plain.setText.cpu, 'f', 2));
    note("  setText, modification events held back", ms(quietSetText));

    // File MB divided by the best scan time in seconds: 30 MB scanned in 150 ms is 200 MB/s.
    const double rate16 = fileMB / (scan16.cpu / 1e3);
    const double rate8 = fileMB / (scan8.cpu / 1e3);
    line("scanner, 16-bit lines", number(rate16, "MB/s"), ">= 100 MB/s", rate16 >= 100);
    line("scanner, UTF-8 lines (as in the editor)", number(rate8, "MB/s"), ">= 100 MB/s", rate8 >= 100);

    line("encode + save (atomic, synced)", ms(save), "<= 1.3 x read + decode = " + number(1.3 * read.cpu, "ms"),
         save.cpu <= 1.3 * read.cpu);
    note("  of which encoding", ms(encode));
    // Passes only if no search hit anything and the plain find took no longer than reading and
    // decoding.
    line("a find that fails, whole document", ms(plainFind), "<= read + decode = " + number(read.cpu, "ms"),
         findFailed && plainFind.cpu <= read.cpu);
    note("  the same with a regular expression", ms(regexFind));
    // An absolute limit, and the find must also have selected the one "M30".
    line("find next, caret 100 lines before the end", ms(findNext), "<= 20 ms", findNextRight && findNext.cpu <= 20);
    const QByteArray replaceFigure = "replace all of a word by itself, " + QByteArray::number(occurrences) + " times";
    line(replaceFigure.constData(), ms(replaceBySelf),
         "<= 1.5 x a find over it = " + number(1.5 * findInDocument.cpu, "ms"),
         replacedBySelf && replaceBySelf.cpu <= 1.5 * findInDocument.cpu);
    note("  a find that fails over that document", ms(findInDocument));
    line("replace all of it by another word", ms(replaceAll), "one edit, every occurrence replaced", replacedAll);
    note("  the editor replacing the whole text by itself", ms(editorReplace));
    line("saved file identical to the original", identical ? "yes" : "no", "yes", identical);

    line("first screen coloured (setText + paint)", ms(coloured.firstScreen),
         "<= 1.3 x uncoloured = " + number(1.3 * plain.firstScreen.cpu, "ms"),
         coloured.firstScreen.cpu <= 1.3 * plain.firstScreen.cpu);
    note("  first screen uncoloured", ms(plain.firstScreen));
    // The middle and last screens get 5 ms on top of the 1.3 ratio: an uncoloured 10 ms allows 18
    // ms coloured.
    line("scroll to the middle coloured + paint", ms(coloured.middleScreen),
         "<= 1.3 x uncoloured + 5 = " + number(1.3 * plain.middleScreen.cpu + 5, "ms"),
         coloured.middleScreen.cpu <= 1.3 * plain.middleScreen.cpu + 5);
    note("  scroll to the middle uncoloured", ms(plain.middleScreen));
    line("caret to the last line coloured + paint", ms(coloured.lastScreen),
         "<= 1.3 x uncoloured + 5 = " + number(1.3 * plain.lastScreen.cpu + 5, "ms"),
         coloured.lastScreen.cpu <= 1.3 * plain.lastScreen.cpu + 5);
    note("  caret to the last line uncoloured", ms(plain.lastScreen));

    note("resident memory before the program", number(baseMB, "MB"));
    // Example: a 30 MB file allows a peak below 240 MB.
    line("peak memory: read, scan, save", number(ourPeakMB, "MB") + " = " + number(ourPeakMB / fileMB, "x file"),
         "< 8 x file = " + number(8 * fileMB, "MB"), ourPeakMB < 8 * fileMB);
    // The figure must also be positive, so a child that failed (-1 KiB, about -0.001 MB) fails
    // this line; the plain setText peak is only noted.
    line("peak memory: open in a tab (coloured)",
         number(quietOpenPeakMB, "MB") + " = " + number(quietOpenPeakMB / fileMB, "x file"),
         "< 8 x file = " + number(8 * fileMB, "MB"), quietOpenPeakMB > 0 && quietOpenPeakMB < 8 * fileMB);
    note("  same with QsciScintilla::setText",
         number(openPeakMB, "MB") + " = " + number(openPeakMB / fileMB, "x file"));
    note("  peak memory of this whole run", number(wholeRunPeakMB, "MB"));

    std::printf("\n(checksum %llu)\n%s\n", static_cast<unsigned long long>(checksum),
                allPassed ? "ALL PASS" : "SOME FAIL");
    // Exit code 0 only if every line() check passed.
    return allPassed ? 0 : 1;
}
