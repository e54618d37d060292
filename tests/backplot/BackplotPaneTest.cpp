#include "backplot/gui/BackplotPane.h"

#include "backplot/gui/BackplotCanvas.h"
#include "editor/EditorDocuments.h"
#include "editor/ProgramEditor.h"
#include "i18n/Catalogue.h"
#include "support/FakeWorkbench.h"
#include "support/ScriptedDialogs.h"
#include "support/TestFiles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace std::chrono_literals;

namespace {

/// A small milling program: tool 1 cuts a rectangle corner and an arc, tool 2
/// a slot far to the right, after 300 blocks that move nothing, so that the
/// slot's line lies far below the first screen of the editor.
QByteArray millingProgram()
{
    QByteArray text = "%\n"
                      "O1000\n"
                      "G21 G90 G17 G94\n"
                      "T1 M6\n"
                      "G0 X0 Y0 Z5\n" // line 5
                      "G1 Z-1 F200\n"
                      "G1 X50\n" // line 7: (0,0) to (50,0)
                      "G1 Y40\n"
                      "G3 X10 Y40 I-20 J0\n" // line 9: half circle over (30,60)
                      "G0 Z5\n"
                      "T2 M6\n";
    for (int i = 0; i < 300; ++i) {
        text += "(PASS " + QByteArray::number(i) + ")\n";
    }
    text += "G0 X80 Y0\n" // line 312
            "G1 Z-2 F100\n"
            "G1 Y60\n" // line 314: (80,0) to (80,60)
            "G0 Z50\n"
            "M30\n"
            "%\n";
    return text;
}

/// A program of many short moves, read in several pieces.
QByteArray largeProgram(int lines)
{
    QByteArray text = "G21 G90 G17\nT1 M6\nG0 X0 Y0 Z5\nG1 Z-1 F500\n";
    for (int i = 0; i < lines; ++i) {
        text += "G1 X" + QByteArray::number(i % 100) + " Y" + QByteArray::number(i / 100) + "\n";
    }
    return text + "M30\n";
}

/// Holds the worker of the first run that has read \a holdAt bytes, until released.
struct RunGate
{
    explicit RunGate(qsizetype holdAt)
        : holdAt(holdAt)
    { }
    ~RunGate() { release(); }

    const qsizetype holdAt;
    std::mutex mutex;
    std::condition_variable changed;
    quint64 heldRun = 0;
    bool holding = false;
    bool released = false;

    void hook(quint64 run, qsizetype done)
    {
        std::unique_lock lock(mutex);
        if (heldRun == 0 && done >= holdAt) {
            heldRun = run;
        }
        if (run != heldRun || released) {
            return;
        }
        holding = true;
        changed.notify_all();
        changed.wait(lock, [this] { return released; });
    }
    bool isHolding()
    {
        std::lock_guard lock(mutex);
        return holding;
    }
    void release()
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

} // namespace

/// The backplot pane beside the editor: caret and drawing in both directions,
/// following the active tab, reading again after edits, and never showing the
/// picture of a text that is no longer the one read.
class BackplotPaneTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<FakeWorkbench> m_bench;
    BackplotPane *m_pane = nullptr;
    /// Gates of held runs: released before the pane goes, so that its worker can end.
    std::unique_ptr<RunGate> m_gate;
    std::unique_ptr<RunGate> m_secondGate;

    EditorDocuments &docs() { return m_bench->documents(); }

    ProgramEditor *open(const QString &name, const QByteArray &text)
    {
        const QString path = m_dir.filePath(name);
        TestFiles::write(path, text);
        if (!docs().openFile(path)) {
            return nullptr;
        }
        return docs().activeEditor();
    }

    bool waitUpToDate()
    {
        return QTest::qWaitFor([this] { return m_pane->isUpToDate(); }, 10000);
    }

    /// The colour of the drawing at machine point (x, y, z) as the widget shows it.
    QRgb colourAt(double x, double y, double z)
    {
        const QImage shot = m_pane->canvas()->grab().toImage();
        const QPointF device = m_pane->canvas()->view().toPixel(x, y, z);
        const QPoint at = (device / m_pane->canvas()->devicePixelRatioF()).toPoint();
        return shot.pixel(at) & 0xFFFFFF;
    }

    void clickAt(double x, double y, double z)
    {
        const QPointF device = m_pane->canvas()->view().toPixel(x, y, z);
        QTest::mouseClick(m_pane->canvas(), Qt::LeftButton, {},
                          (device / m_pane->canvas()->devicePixelRatioF()).toPoint());
    }

private Q_SLOTS:
    void init()
    {
        Catalogue::current().load(QStringLiteral("EN"));
        m_bench = std::make_unique<FakeWorkbench>();
        auto *row = new QHBoxLayout(&m_bench->window);
        row->addWidget(m_bench->tabs, 3);
        m_pane = new BackplotPane(*m_bench, &m_bench->window);
        row->addWidget(m_pane, 2);
        m_bench->window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_bench->window));
    }

    void cleanup()
    {
        for (int i = docs().count() - 1; i >= 0; --i) {
            docs().editorAt(i)->setModified(false);
        }
        for (RunGate *gate : {m_gate.get(), m_secondGate.get()}) {
            if (gate) {
                gate->release();
            }
        }
        m_pane = nullptr;
        m_bench.reset();
        m_gate.reset();
        m_secondGate.reset();
    }

    void caretHighlightsItsLineAndAClickMovesTheCaret()
    {
        ProgramEditor *editor = open(QStringLiteral("part.nc"), millingProgram());
        QVERIFY(editor);
        QVERIFY(waitUpToDate());
        QTRY_VERIFY(m_pane->canvas()->hasPicture());
        const quint32 highlight = m_pane->canvas()->palette().highlight;

        // The caret on the straight feed along X: that move is highlighted, the state is the end of it.
        editor->setCursorPosition(6, 0);
        QTRY_COMPARE(m_pane->canvas()->highlightedLine(), 7u);
        QTRY_COMPARE(colourAt(25, 0, -1), highlight);
        QVERIFY(colourAt(80, 30, -2) != highlight);
        const QString state = m_pane->stateText();
        QVERIFY2(state.startsWith(QStringLiteral("X50 Y0 Z-1 | G1 G17 G90 G21 G94")), qPrintable(state));
        QVERIFY2(state.contains(QStringLiteral("F200")) && state.contains(QStringLiteral("T1")), qPrintable(state));

        // The caret on the arc: its top is highlighted, not the chord.
        editor->setCursorPosition(8, 0);
        QTRY_COMPARE(colourAt(30, 60, -1), highlight);

        // A click on the slot of tool 2 brings its line, far below, onto the screen.
        editor->setCursorPosition(0, 0);
        QCOMPARE(editor->firstVisibleLine(), 0);
        clickAt(80, 30, -2);
        int line = -1;
        int index = -1;
        editor->getCursorPosition(&line, &index);
        QCOMPARE(line, 313);
        QTRY_COMPARE(m_pane->canvas()->highlightedLine(), 314u);
        const int first = editor->firstVisibleLine();
        QVERIFY2(first <= 313 && 313 < first + int(editor->SendScintilla(QsciScintilla::SCI_LINESONSCREEN)),
                 qPrintable(QString::number(first)));
        QVERIFY(m_pane->stateText().contains(QStringLiteral("T2")));

        // A click far from every move leaves the caret where it is.
        const QPointF corner(2, 2);
        QTest::mouseClick(m_pane->canvas(), Qt::LeftButton, {}, corner.toPoint());
        editor->getCursorPosition(&line, &index);
        QCOMPARE(line, 313);
    }

    void theViewsAndZoomToFit()
    {
        QVERIFY(open(QStringLiteral("part.nc"), millingProgram()));
        QVERIFY(waitUpToDate());
        QCOMPARE(m_pane->projection(), PlotProjection::Top);
        const struct
        {
            const char *button;
            PlotProjection projection;
        } views[] = {{"ButtonPlotFront", PlotProjection::Front},
                     {"ButtonPlotSide", PlotProjection::Side},
                     {"ButtonPlotIso", PlotProjection::Iso},
                     {"ButtonPlotTop", PlotProjection::Top}};
        for (const auto &view : views) {
            auto *button = m_pane->findChild<QToolButton *>(QString::fromLatin1(view.button));
            QVERIFY(button);
            QVERIFY(!button->accessibleName().isEmpty());
            button->click();
            QCOMPARE(m_pane->projection(), view.projection);
            QVERIFY(button->isChecked());
        }
        // The wheel zooms at the pointer: the point under it stays; the fit button brings all back.
        BackplotCanvas *canvas = m_pane->canvas();
        const QPointF pointer = canvas->view().toPixel(50, 0, 0);
        const double scale = canvas->view().scale();
        QWheelEvent wheel(pointer, canvas->mapToGlobal(pointer), {}, {0, 240}, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas, &wheel);
        QVERIFY(canvas->view().scale() > scale * 1.5);
        QVERIFY((canvas->view().toPixel(50, 0, 0) - pointer).manhattanLength() < 0.01);
        QVERIFY(!canvas->fitsAutomatically());
        m_pane->findChild<QToolButton *>(QStringLiteral("ButtonPlotFit"))->click();
        QCOMPARE(canvas->view().scale(), scale);
    }

    void theDrawingFollowsTheActiveTab()
    {
        ProgramEditor *first = open(QStringLiteral("a.nc"), millingProgram());
        QVERIFY(waitUpToDate());
        ProgramEditor *second = open(QStringLiteral("b.nc"), "G0 X0 Y0\nG1 X-300 Y-200 F100\nM30\n");
        QVERIFY(second && second != first);
        QCOMPARE(m_pane->editor(), second);
        QVERIFY(waitUpToDate());
        QCOMPARE(m_pane->toolpath().stats().all.min[0], -300.0);
        QTRY_VERIFY(m_pane->canvas()->hasPicture());

        // Back to the first: its toolpath again, kept since its text did not change.
        m_bench->tabs->setCurrentIndex(0);
        QCOMPARE(m_pane->editor(), first);
        QVERIFY(m_pane->isUpToDate());
        QCOMPARE(m_pane->toolpath().stats().all.min[0], 0.0);
        QCOMPARE(m_pane->toolpath().stats().all.max[0], 80.0);
        QTRY_COMPARE(colourAt(80, 30, -2), m_pane->canvas()->palette().feed);

        // The last tab closed: nothing is drawn.
        QVERIFY(docs().closeActive());
        QCOMPARE(m_pane->editor(), second);
        QVERIFY(docs().closeActive());
        QCOMPARE(m_pane->editor(), nullptr);
        QVERIFY(!m_pane->canvas()->hasPicture());
        QVERIFY(m_pane->stateText().isEmpty());
    }

    void editsAreReadAfterAPauseAndAToolRunAtOnce()
    {
        m_pane->setEditPause(150ms);
        ProgramEditor *editor = open(QStringLiteral("part.nc"), "G0 X0 Y0\nG1 X10 F100\n");
        QVERIFY(waitUpToDate());
        QSignalSpy finished(m_pane, &BackplotPane::toolpathFinished);

        // Typing: nothing is read while the user types, then once.
        editor->insertAt(QStringLiteral("G1 X20\n"), 2, 0);
        QVERIFY(!m_pane->isUpToDate());
        editor->insertAt(QStringLiteral("G1 X30\n"), 3, 0);
        QCOMPARE(finished.count(), 0);
        QVERIFY(waitUpToDate());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(m_pane->toolpath().stats().all.max[0], 30.0);

        // A tool's change (one quiet step) is read at once, without the pause.
        m_pane->setEditPause(1h);
        {
            const ProgramEditor::QuietEdit quiet(editor);
            editor->insertAt(QStringLiteral("G1 X45\n"), 4, 0);
        }
        QVERIFY(waitUpToDate());
        QCOMPARE(m_pane->toolpath().stats().all.max[0], 45.0);
    }

    void aCancelledReadingLeavesNoStalePicture()
    {
        // The large program's reading is held after its first piece.
        m_gate = std::make_unique<RunGate>(64 * 1024);
        RunGate &gate = *m_gate;
        m_pane->builder().setProgressInterval(0ms);
        m_pane->builder().setPieceHook([&gate](quint64 run, qsizetype done) { gate.hook(run, done); });
        QVERIFY(open(QStringLiteral("large.nc"), largeProgram(40000)));
        QTRY_VERIFY(gate.isHolding());
        QCOMPARE(m_pane->builder().currentRun(), gate.heldRun);

        // Another tab while the large program is being read: only its picture may appear.
        // (The worker takes one run at a time: the small program is read once the held run lets go.)
        QList<double> shownWidths;
        const QObject receiver;
        connect(m_pane, &BackplotPane::pictureShown, &receiver,
                [&] { shownWidths << m_pane->toolpath().stats().all.max[0]; });
        QVERIFY(open(QStringLiteral("small.nc"), "G0 X0 Y0\nG1 X-300 Y-200 F100\nM30\n"));
        gate.release();
        QVERIFY(waitUpToDate());
        QTRY_VERIFY(!shownWidths.isEmpty());
        QTest::qWait(300);
        for (double width : shownWidths) {
            QCOMPARE(width, 0.0);
        }
        QCOMPARE(m_pane->toolpath().stats().all.min[0], -300.0);
        QVERIFY(m_pane->bannerText().isEmpty());

        // The large program's tab again, closed while it is read: the small one's picture, then none.
        m_secondGate = std::make_unique<RunGate>(64 * 1024);
        RunGate &second = *m_secondGate;
        m_pane->builder().setPieceHook([&second](quint64 run, qsizetype done) { second.hook(run, done); });
        shownWidths.clear();
        m_bench->tabs->setCurrentIndex(0);
        QTRY_VERIFY(second.isHolding());
        QCOMPARE(m_pane->builder().currentRun(), second.heldRun);
        QVERIFY(docs().closeActive());
        second.release();
        QVERIFY(m_pane->isUpToDate());
        QTest::qWait(300);
        QCOMPARE(m_pane->toolpath().stats().all.min[0], -300.0);
        for (double width : shownWidths) {
            QCOMPARE(width, 0.0);
        }
        QVERIFY(docs().closeActive());
        QTest::qWait(100);
        QCOMPARE(m_pane->editor(), nullptr);
        QVERIFY(!m_pane->canvas()->hasPicture());
        QCOMPARE(m_pane->toolpath().vertices().size(), 0);
    }

    void aLargeProgramsPictureGrowsWhileItIsRead()
    {
        // Held on the second piece, after the first part was reported.
        m_gate = std::make_unique<RunGate>(2 * 64 * 1024);
        RunGate &gate = *m_gate;
        m_pane->builder().setProgressInterval(0ms);
        m_pane->builder().setPieceHook([&gate](quint64 run, qsizetype done) { gate.hook(run, done); });
        QVERIFY(open(QStringLiteral("large.nc"), largeProgram(40000)));
        QTRY_VERIFY(gate.isHolding());
        QTRY_VERIFY(m_pane->canvas()->hasPicture());
        QVERIFY(m_pane->toolpath().lineCount() > 0);
        QVERIFY(m_pane->toolpath().lineCount() < 40000);
        QVERIFY2(m_pane->bannerText().startsWith(QStringLiteral("Reading the program: ")),
                 qPrintable(m_pane->bannerText()));
        QVERIFY(m_pane->findChild<QLabel *>(QStringLiteral("LabelPlotBanner"))->isVisible());
        gate.release();
        QVERIFY(waitUpToDate());
        QCOMPARE(m_pane->toolpath().lineCount(), 40005u);
        QVERIFY(!m_pane->findChild<QLabel *>(QStringLiteral("LabelPlotBanner"))->isVisible());
    }

    void anIncompletePictureSaysFromWhichLine()
    {
        QVERIFY(open(QStringLiteral("macro.nc"), "G0 X0 Y0\nG1 X10 F100\n#1=20\nG1 X#1\nG1 Y10\nM30\n"));
        QVERIFY(waitUpToDate());
        QVERIFY(!m_pane->toolpath().isComplete());
        auto *banner = m_pane->findChild<QLabel *>(QStringLiteral("LabelPlotBanner"));
        QVERIFY(banner->isVisible());
        QVERIFY2(banner->text().startsWith(QStringLiteral("Incomplete from line 4: ")), qPrintable(banner->text()));
    }

    void aLatheProgramIsReadWithDiametersInTheFrontView()
    {
        m_bench->machine.PictureCode = QStringLiteral("4");
        QVERIFY(open(QStringLiteral("turn.nc"), "G0 X40 Z2\nG1 Z-30 F0.2\nG1 X60\nM30\n"));
        QVERIFY(waitUpToDate());
        QVERIFY(m_pane->toolpath().isLathe());
        QCOMPARE(m_pane->projection(), PlotProjection::Front);
        QVERIFY(m_pane->canvas()->view().isLathe());
        QCOMPARE(m_pane->toolpath().stats().all.max[0], 30.0); // X60 is a diameter

        // A milling machine made current: the same program read again with X as it is written.
        m_bench->machine.PictureCode = QStringLiteral("1");
        m_pane->currentMachineChanged();
        QVERIFY(waitUpToDate());
        QVERIFY(!m_pane->toolpath().isLathe());
        QCOMPARE(m_pane->projection(), PlotProjection::Top);
        QCOMPARE(m_pane->toolpath().stats().all.max[0], 60.0);
    }
};

QTEST_MAIN(BackplotPaneTest)
#include "BackplotPaneTest.moc"
