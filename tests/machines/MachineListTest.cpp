/*
 * Runs Qt Test checks against the whole program, with every window open over a real machine
 * database kept in a temporary directory. Program writes a language file and a help page,
 * registers the given machines through its own TDataModule1 connection, then starts ProgramWindows
 * and waits until start-up has completed. Most test functions share one Program, so each one that
 * filters or selects puts the list back (Button3) for the next. Tests that delete rows or break
 * the connection build their own Program instead. whileModal acts on dialogs that block inside
 * exec(), and ScriptedDialogs records and answers the program's message boxes.
 */
#include "app/FileBrowser.h"
#include "app/ProgramWindows.h"
#include "app/TForm_DIR.h"
#include "app/TForm_Main.h"
#include "base/ProgramSettings.h"
#include "machines/MachineListPane.h"
#include "machines/MachinePanelDelegate.h"
#include "machines/MachinePanelList.h"
#include "machines/MachineRegister.h"
#include "machines/TDataModule1.h"
#include "machines/TForm_Selecionar_Maquina.h"
#include "support/RegisterPeer.h"
#include "support/ScriptedDialogs.h"
#include "support/TestFiles.h"
#include "widgets/HelpPages.h"
#include "widgets/Ribbon.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// One machine to register; the fields that are not listed here are set the same way for every
// machine.
struct Machine
{
    QString number;
    QString description;
    // Picture code of the machine; the picture tests expect a picture only for codes 1 to 7.
    int picture;
    // Either the existing temporary directory (with or without a trailing separator) or a path
    // that does not exist, so both browser cases can be checked.
    QString programsDir;
};

/// Runs \a trigger and, as soon as it has a modal dialog on screen, \a act on
/// that dialog. Waiting for the dialog itself, rather than for the next turn of
/// the event loop, keeps a loaded machine from acting before the dialog is
/// shown and then waiting for ever.
template<typename Trigger, typename Act> void whileModal(Trigger trigger, Act act)
{
    // The timer must be running before trigger() is called, because trigger() does not return
    // until the modal dialog closes; the timeouts are delivered by the dialog's own event loop.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // activeModalWidget() may be a widget that is not a QDialog; qobject_cast then gives null
        // and the poll goes on.
        auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (modal && modal->isVisible()) {
            // Stopped before act() so act runs only once, even when act itself spins the event
            // loop.
            poll.stop();
            act(*modal);
        }
    });
    poll.start();
    trigger();
}

/// The program with every window, started on a machine database that holds
/// \a machines (registered in this order).
class Program
{
public:
    explicit Program(const QList<Machine> &machines)
    {
        // English language setting, so captions and messages match the English texts the tests
        // expect.
        TestFiles::write(m_dir.filePath(u"VORNTransfer.ini"_s), "[LANGUAGE]\nVALUE=EN\n");
        // The help page the chooser's help button is expected to open (func03.1.html).
        QDir(m_dir.path()).mkpath(u"Help/EN"_s);
        TestFiles::write(m_dir.filePath(u"Help/EN/func03.1.html"_s), "<html></html>");
        // An empty list skips this block, so no database exists before start-up, which is the
        // fresh-installation case.
        if (!machines.isEmpty()) {
            // A first start-up creates the database; the program then finds it in its settings.
            ProgramSettings settings = loadProgramSettings(m_dir.path());
            // This connection is local to the block and closes before the windows start, so the
            // program opens the database on its own from its settings.
            TDataModule1 db;
            if (!db.connectAtStartup(settings)) {
                // A constructor cannot use QVERIFY, so any failure here stops the whole run.
                qFatal("%s", qPrintable(db.errorString()));
            }
            for (const Machine &m : machines) {
                MachineForm form;
                form.Number = m.number;
                form.Description = m.description;
                form.PictureIndex = m.picture;
                form.ProgramsDir = m.programsDir;
                form.TransferTypeIndex = 1;
                form.MachineDir = u"/mnt/machine/"_s;
                qint64 id = 0;
                if (!db.registerMachine(form, id)) {
                    qFatal("%s", qPrintable(db.errorString()));
                }
                // Database ids by machine number, for comparing signal arguments and
                // EditedMachineId.
                ids.insert(m.number, id);
            }
        }
        windows = std::make_unique<ProgramWindows>(ProgramWindows::Options {m_dir.path(), 0ms, true});
        windows->main->show();
        // Polls the event loop for up to 10 seconds until the main window reports that start-up is
        // done.
        if (!QTest::qWaitFor([&] { return windows->main->startupCompleted(); }, 10000)) {
            qFatal("start-up did not complete");
        }
    }

    // Members are destroyed in reverse order, so m_dir would go first; resetting here closes the
    // windows while their directory still exists.
    ~Program() { windows.reset(); }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    TForm_Main &main() const { return *windows->main; }
    MachineRegister &machines() const { return *windows->machines; }
    MachinePanelList &list() const { return *windows->machineList->list(); }
    TForm_Selecionar_Maquina &chooser() const { return *windows->chooser; }

    // Looks the widget up by object name among the main window's children.
    QLineEdit *filter(const QString &name) const { return main().findChild<QLineEdit *>(name); }
    void click(const QString &name) const { main().findChild<QAbstractButton *>(name)->click(); }

    /// Clicks \a name, whose handler shows a window modally; gives back the
    /// window's ribbon caption and its machine number field, and closes it.
    QStringList clickAndCloseModal(const QString &name) const
    {
        QStringList seen;
        whileModal([&] { click(name); },
                   [&seen](QDialog &modal) {
                       const auto *number = modal.findChild<QLineEdit *>(u"Edit1"_s);
                       const auto *ribbon = modal.findChild<Ribbon *>();
                       seen << (ribbon ? ribbon->caption() : QString()) << (number ? number->text() : QString());
                       modal.reject();
                   });
        return seen;
    }
    QString summary(const QString &name) const { return main().findChild<QLabel *>(name)->text(); }
    // The summary counts as showing a picture when the ImageMachine label holds a non-null pixmap.
    bool summaryHasPicture() const { return !main().findChild<QLabel *>(u"ImageMachine"_s)->pixmap().isNull(); }

    /// The numbers the machine list shows, in order.
    QStringList listed() const
    {
        QStringList numbers;
        // Row order of the list's model, which is the order the tests compare against.
        for (const MachineRow &row : list().machines()) {
            numbers << row.Number;
        }
        return numbers;
    }

    // Edit3 filters by name and Edit4 by number; nothing is searched until Button2 is clicked. Two
    // empty strings list every machine.
    void search(const QString &name, const QString &number) const
    {
        filter(u"Edit3"_s)->setText(name);
        filter(u"Edit4"_s)->setText(number);
        click(u"Button2"_s);
    }

    // Public so tests can reach single panes, the browser and the chooser directly.
    std::unique_ptr<ProgramWindows> windows;
    QHash<QString, qint64> ids;

private:
    QTemporaryDir m_dir;
};

/// True when the picture place of row \a row shows a single colour (no picture).
bool picturePlaceIsPlain(MachinePanelList &list, int row)
{
    // The row must be on screen, because only the viewport is grabbed.
    const QRect panel = list.visualRect(list.model()->index(row, 0));
    const QImage shot = list.viewport()->grab().toImage();
    // Shrunk by 2 pixels on every side so the frame of the picture place does not count as a
    // second colour.
    const QRect place = MachinePanelDelegate::pictureRect(panel).adjusted(2, 2, -2, -2);
    // Every pixel is compared with the top-left one; the first that differs means something is
    // drawn there.
    const QRgb first = shot.pixel(place.topLeft());
    for (int y = place.top(); y <= place.bottom(); ++y) {
        for (int x = place.left(); x <= place.right(); ++x) {
            if (shot.pixel(x, y) != first) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

/// The machine list with its filter and buttons, the chooser and the current
/// machine, over a real machine database.
class MachineListTest : public QObject
{
    Q_OBJECT

private:
    // Two machines point at this directory so the browser has a real folder to move to.
    QTemporaryDir m_cnc; ///< an existing program directory
    std::unique_ptr<Program> m_program;

    QString existingDir() const { return m_cnc.path(); }

    QList<Machine> shop() const
    {
        // Registered in this order; the list shows them sorted as text: 10, 112, 12, 21, 9, A12-3.
        // Machine 12 is stored with a trailing separator and 9 without one.
        return {
            {u"9"_s, u"Lathe Nine"_s, 4, existingDir()},       {u"10"_s, u"Mill Ten"_s, 1, u"/no/such/cnc/programs/"_s},
            {u"12"_s, u"Robot"_s, 6, existingDir() + u'/'},    {u"112"_s, u"Robot cell"_s, 0, u"/no/such/cnc/"_s},
            {u"A12-3"_s, u"Printer"_s, 8, u"/no/such/cnc/"_s}, {u"21"_s, u"Gantry"_s, 3, u"/no/such/cnc/"_s},
        };
    }

private Q_SLOTS:
    void initTestCase()
    {
        // ScriptedDialogs is active during start-up, so any message box shown at start would be
        // recorded.
        QVERIFY(m_cnc.isValid());
        ScriptedDialogs dialogs;
        m_program = std::make_unique<Program>(shop());
        // Start-up over a filled database must show no message.
        QVERIFY(dialogs.shown().isEmpty());
    }

    // Closes the shared program after the last test function.
    void cleanupTestCase() { m_program.reset(); }

    void panelsAreCentredAndShareTheView_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("top");
        // The rows agree with top = max(10, (height − 90) / 2) in integer division; for example
        // 201 gives 111 / 2 = 55, and 100 gives 5, raised to 10.
        QTest::newRow("short panel keeps 10") << 100 << 10;
        QTest::newRow("just taller than the rows") << 111 << 10;
        QTest::newRow("centred") << 130 << 20;
        QTest::newRow("odd height truncates") << 201 << 55;
    }

    void panelsAreCentredAndShareTheView()
    {
        QFETCH(int, height);
        QFETCH(int, top);
        QCOMPARE(MachinePanelDelegate::panelTop(height), top);
        // The picture place is 100 by 100 pixels, 10 pixels from the left and 3 pixels above the
        // panel top; for height 130: y = 1000 + 20 − 3 = 1017.
        QCOMPARE(MachinePanelDelegate::pictureRect(QRect(0, 1000, 600, height)), QRect(10, 1000 + top - 3, 100, 100));

        // Panels per view of 5 and of 4; the panel height must come to the viewport height divided
        // by that count.
        for (const int inView : {5, 4}) {
            MachinePanelList list(u"Form_Main"_s, inView, inView == 5);
            list.resize(800, 1000);
            list.show();
            // QTRY_ because the panel height is only known after the shown list is laid out.
            QTRY_COMPARE(list.panelHeight(), list.viewport()->height() / inView);
        }
    }

    void startupListsEveryMachineAsTextAndSelectsTheFirst()
    {
        Program &p = *m_program;
        // Text order puts "112" before "12" and "9" after "21".
        QCOMPARE(p.listed(), (QStringList {u"10"_s, u"112"_s, u"12"_s, u"21"_s, u"9"_s, u"A12-3"_s}));
        // Row numbers count from 1; 0 means no row is selected, as the filter test expects for an
        // empty list.
        QCOMPARE(p.list().currentRowNumber(), 1);
        QCOMPARE(p.machines().CurrentMachine.Number, u"10"_s);
        QCOMPARE(p.machines().CurrentMachine.Id, QString::number(p.ids.value(u"10"_s)));
        QCOMPARE(p.summary(u"ValueDescription"_s), u"Mill Ten"_s);
        QCOMPARE(p.summary(u"ValueTransferType"_s), u"DIRLOCAL"_s);
        QVERIFY(p.summaryHasPicture());
        // Every list button, both filter fields and both filter buttons must be enabled once a
        // machine is selected.
        for (const char *name : {"SpeedButton1", "SpeedButton5", "SpeedButton6", "SpeedButton7", "SpeedButton8",
                                 "Button2", "Button3", "Edit3", "Edit4"}) {
            QVERIFY2(p.main().findChild<QWidget *>(QString::fromLatin1(name))->isEnabled(), name);
        }
    }

    void filterMatchesBothFieldsAnywhere_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QStringList>("listed");
        // Matches anywhere in the number: "12" is inside 112, 12 and A12-3.
        QTest::newRow("number inside") << QString() << u"12"_s << QStringList {u"112"_s, u"12"_s, u"A12-3"_s};
        // The name filter is trimmed and ignores case: "bot" matches "Robot" and "Robot cell".
        QTest::newRow("name inside, trimmed") << u"  bot "_s << QString() << QStringList {u"112"_s, u"12"_s};
        // Both fields must match: only 112 has "robot" in its name and "11" in its number.
        QTest::newRow("both must hold") << u"robot"_s << u"11"_s << QStringList {u"112"_s};
        QTest::newRow("nothing passes") << u"Lathe"_s << u"12"_s << QStringList {};
    }

    void filterMatchesBothFieldsAnywhere()
    {
        QFETCH(QString, name);
        QFETCH(QString, number);
        QFETCH(QStringList, listed);
        ScriptedDialogs dialogs;
        Program &p = *m_program;
        p.search(name, number);
        QCOMPARE(p.listed(), listed);
        // A search selects its first row, or no row when nothing is listed.
        QCOMPARE(p.list().currentRowNumber(), listed.isEmpty() ? 0 : 1);

        // "Limpar" empties both fields and lists every machine again.
        p.click(u"Button3"_s);
        QVERIFY(p.filter(u"Edit3"_s)->text().isEmpty() && p.filter(u"Edit4"_s)->text().isEmpty());
        // Six is the whole register, so the shared program is left unfiltered for the next test.
        QCOMPARE(p.listed().size(), 6);
        QVERIFY(dialogs.shown().isEmpty());
    }

    void buttonsActOnTheSelectedMachine()
    {
        ScriptedDialogs dialogs;
        Program &p = *m_program;
        MachineListPane &pane = *p.windows->machineList;
        QSignalSpy registered(&pane, &MachineListPane::registerMachineRequested);
        QSignalSpy edited(&pane, &MachineListPane::editMachineRequested);
        QSignalSpy viewed(&pane, &MachineListPane::viewMachineRequested);

        // An unfiltered list, so rows follow the text order: row 5 is "9".
        p.search(QString(), QString());
        QVERIFY(p.list().moveToRow(5));
        QCOMPARE(p.clickAndCloseModal(u"SpeedButton6"_s),
                 (QStringList {u"VORN Transfer - Vs.2.3.0 - Edit Data Machines"_s, u"9"_s}));
        QCOMPARE(edited.size(), 1);
        QCOMPARE(edited[0][0].toLongLong(), p.ids.value(u"9"_s));
        // EditedMachineId holds the database id as text.
        QCOMPARE(p.machines().EditedMachineId, QString::number(p.ids.value(u"9"_s)));
        // Row 2 of the unfiltered list is "112".
        QVERIFY(p.list().moveToRow(2));
        QCOMPARE(p.clickAndCloseModal(u"SpeedButton7"_s),
                 (QStringList {u"VORN Transfer - Vs.2.3.0 - View Data Machines"_s, u"112"_s}));
        QCOMPARE(viewed.size(), 1);
        QCOMPARE(viewed[0][0].toLongLong(), p.ids.value(u"112"_s));
        QCOMPARE(p.machines().EditedMachineId, QString::number(p.ids.value(u"112"_s)));
        // The register form opens with an empty number field, whichever row is selected.
        QCOMPARE(p.clickAndCloseModal(u"SpeedButton5"_s),
                 (QStringList {u"VORN Transfer - Vs.2.3.0 - Register Machines"_s, QString()}));
        QCOMPARE(registered.size(), 1);
        QVERIFY(dialogs.shown().isEmpty());

        // No row selected: each button says so and asks for nothing.
        p.search(u"no such machine"_s, QString());
        for (const char *button : {"SpeedButton6", "SpeedButton7", "SpeedButton8"}) {
            p.click(QString::fromLatin1(button));
        }
        QCOMPARE(dialogs.shownTexts(),
                 (QStringList {u"INFORMATION: Please select machine to edit the data."_s,
                               u"INFORMATION: Please select Machine to Data View."_s,
                               u"INFORMATION: Please select Machine to Delete."_s}));
        // Still one edit and one view request from the first part: a button with no row asks for
        // nothing.
        QCOMPARE(edited.size() + viewed.size(), 2);
        // Clears the filter for the next test.
        p.click(u"Button3"_s);
    }

    void selectionFillsTheSummaryAndMovesTheBrowserToExistingDirectories()
    {
        ScriptedDialogs dialogs;
        Program &p = *m_program;
        MachineRegister &machines = p.machines();
        FileBrowser &browser = *p.windows->browser;
        QSignalSpy changed(&machines, &MachineRegister::currentMachineChanged);
        const QString before = browser.currentFolder();
        // The browser must start somewhere else, or the move below could not be seen.
        QVERIFY(before != existingDir());
        // Lists everything, so the 1-based rows of FUNC_Selecionar_Maquina follow the text order.
        QVERIFY(machines.FUNC_Listar_ALL_Maquinas());

        // "9": stored without the separator, shown as stored, used with it.
        machines.FUNC_Selecionar_Maquina(5);
        QCOMPARE(machines.CurrentMachine.Number, u"9"_s);
        // The current machine holds the directory with a trailing separator even though "9" was
        // registered without one.
        QCOMPARE(machines.CurrentMachine.ProgramsDir, QString(existingDir() + u'/'));
        QCOMPARE(p.summary(u"ValueProgramsDir"_s), existingDir());
        QCOMPARE(p.summary(u"ValueNumber"_s), u"9"_s);
        QCOMPARE(browser.currentFolder(), existingDir());
        p.windows->productDirectory->prepare();
        QCOMPARE(p.windows->productDirectory->findChild<QLineEdit *>(u"Edit1"_s)->text(),
                 QString(existingDir() + u'/'));
        QVERIFY(p.summaryHasPicture());

        // A directory that does not exist: the machine is current, the browser stays.
        machines.FUNC_Selecionar_Maquina(1);
        QCOMPARE(machines.CurrentMachine.Number, u"10"_s);
        QCOMPARE(p.summary(u"ValueProgramsDir"_s), u"/no/such/cnc/programs/"_s);
        QCOMPARE(browser.currentFolder(), existingDir());

        // Picture codes 0 and 8 show no picture.
        for (const int row : {2, 6}) {
            machines.FUNC_Selecionar_Maquina(row);
            QVERIFY(!p.summaryHasPicture());
        }
        // One change each for rows 5, 1, 2 and 6.
        QCOMPARE(changed.size(), 4);

        // A row the list does not have changes nothing.
        machines.FUNC_Selecionar_Maquina(7);
        QCOMPARE(machines.CurrentMachine.Number, u"A12-3"_s);
        QCOMPARE(changed.size(), 4);
        QVERIFY(dialogs.shown().isEmpty());
    }

    void panelsShowPicturesOnlyForCodesOneToSeven()
    {
        Program &p = *m_program;
        p.search(QString(), QString());
        // Ribbon page 1 shows the machine list; the list must be visible before its viewport is
        // grabbed.
        p.main().ribbon()->setCurrentIndex(1);
        QTRY_VERIFY(p.list().isVisible());
        // Listed: 10 (1), 112 (0), 12 (6), 21 (3), 9 (4), A12-3 (8).
        QVERIFY(!picturePlaceIsPlain(p.list(), 0));
        QVERIFY(picturePlaceIsPlain(p.list(), 1));
        QVERIFY(!picturePlaceIsPlain(p.list(), 2));

        TForm_Selecionar_Maquina &chooser = p.chooser();
        QVERIFY(chooser.prepare());
        chooser.show();
        QTRY_VERIFY(chooser.list()->isVisible());
        QVERIFY(!picturePlaceIsPlain(*chooser.list(), 0));
        QVERIFY(picturePlaceIsPlain(*chooser.list(), 1));
        // Brings model row 5, "A12-3" (code 8), into the viewport so it can be grabbed.
        chooser.list()->scrollToBottom();
        QVERIFY(picturePlaceIsPlain(*chooser.list(), 5));
        chooser.hide();
        // Back to the first ribbon page for the tests that follow.
        p.main().ribbon()->setCurrentIndex(0);
    }

    void chooserSelectionLeavesAFilteredListWhereItWas()
    {
        ScriptedDialogs dialogs;
        Program &p = *m_program;
        QStringList opened;
        // Records the help file name and reports success instead of opening the page.
        HelpPages::setOpener([&](const QString &path) {
            opened << QFileInfo(path).fileName();
            return true;
        });
        p.search(u"robot"_s, QString());
        QCOMPARE(p.listed(), (QStringList {u"112"_s, u"12"_s}));
        // Row 2 of the filtered list is "12".
        QVERIFY(p.list().moveToRow(2));

        QStringList seen;
        whileModal([&] { p.click(u"SpeedButton1"_s); },
                   [&](QDialog &) {
                       TForm_Selecionar_Maquina &chooser = p.chooser();
                       seen << chooser.findChild<Ribbon *>(u"Ribbon1"_s)->caption()
                            << QString::number(chooser.list()->model()->rowCount())
                            << QString::number(chooser.list()->currentRowNumber());
                       chooser.findChild<Ribbon *>(u"Ribbon1"_s)->helpButton()->click();
                       // Row 3 of the chooser's full list is "12", the same machine selected in
                       // the main list.
                       chooser.list()->moveToRow(3);
                       chooser.findChild<QPushButton *>(u"BitBtn1"_s)->click();
                   });
        // An empty function as opener again, so later tests do not record into this test's list.
        HelpPages::setOpener({});

        QCOMPARE(seen, (QStringList {u"VORN Transfer - Vs.2.3.0 - Select Machine"_s, u"6"_s, u"1"_s}));
        QCOMPARE(p.chooser().findChild<QPushButton *>(u"BitBtn1"_s)->text(), u"&Select"_s);
        QCOMPARE(p.chooser().findChild<QPushButton *>(u"BitBtn5"_s)->text(), u"&Cancel"_s);
        QCOMPARE(opened, QStringList {u"func03.1.html"_s});
        QCOMPARE(p.chooser().result(), int(QDialog::Accepted));
        QCOMPARE(p.machines().CurrentMachine.Number, u"12"_s);
        // The main list keeps its filter of two rows, and row 2 is still "12".
        QCOMPARE(p.list().currentRowNumber(), 2);
        QCOMPARE(p.listed().size(), 2);

        // Unfiltered, the list follows the chooser's row.
        p.click(u"Button3"_s);
        // Row 4 of the unfiltered list is "21".
        p.machines().FUNC_Selecionar_Maquina(4);
        QCOMPARE(p.list().currentRowNumber(), 4);

        // A double click chooses too; "Cancelar" changes nothing.
        whileModal([&] { p.click(u"SpeedButton1"_s); },
                   [&](QDialog &) {
                       // Model index 1 is "112"; the click selects the panel and the double click
                       // chooses it.
                       MachinePanelList &list = *p.chooser().list();
                       const QRect panel = list.visualRect(list.model()->index(1, 0));
                       QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, panel.center());
                       QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, panel.center());
                   });
        QCOMPARE(p.machines().CurrentMachine.Number, u"112"_s);
        whileModal([&] { p.click(u"SpeedButton1"_s); },
                   [&](QDialog &) {
                       // Row 5 is "A12-3", but Cancel must leave "112" current.
                       p.chooser().list()->moveToRow(5);
                       p.chooser().findChild<QPushButton *>(u"BitBtn5"_s)->click();
                   });
        QCOMPARE(p.chooser().result(), int(QDialog::Rejected));
        QCOMPARE(p.machines().CurrentMachine.Number, u"112"_s);
        QVERIFY(dialogs.shown().isEmpty());
    }

    void deleteAsksThenClearsTheFilter()
    {
        ScriptedDialogs dialogs;
        // Its own program, because deleting a row would change the register that the shared
        // program's tests expect.
        Program p(shop());
        p.search(QString(), u"12"_s);
        QVERIFY(p.list().moveToRow(2));
        const QString id = QString::number(p.ids.value(u"12"_s));

        // The next question is answered No, so nothing may be deleted.
        dialogs.answerNext(UserDialogs::Answer::No);
        p.click(u"SpeedButton8"_s);
        QCOMPARE(dialogs.shown().size(), 1);
        QCOMPARE(dialogs.shown()[0].kind, MessageKind::Question);
        QCOMPARE(dialogs.shown()[0].text,
                 u"QUESTION: Would You Like to Delete the machine below the \"VORN - Transfer\" System ?\n"
                 u"Machine Number: 12\nMachine Name: Robot"_s);
        QCOMPARE(p.machines().EditedMachineId, id);
        QCOMPARE(p.listed(), (QStringList {u"112"_s, u"12"_s, u"A12-3"_s}));
        QCOMPARE(p.filter(u"Edit4"_s)->text(), u"12"_s);

        // This time Yes: "12" is deleted, the number filter is cleared and the remaining five are
        // listed with the first row selected.
        dialogs.answerNext(UserDialogs::Answer::Yes);
        p.click(u"SpeedButton8"_s);
        QCOMPARE(dialogs.shown().size(), 2);
        QVERIFY(p.filter(u"Edit4"_s)->text().isEmpty());
        QCOMPARE(p.listed(), (QStringList {u"10"_s, u"112"_s, u"21"_s, u"9"_s, u"A12-3"_s}));
        QCOMPARE(p.list().currentRowNumber(), 1);
        // The current machine was not the deleted one and stays.
        QCOMPARE(p.machines().CurrentMachine.Number, u"10"_s);
    }

    void deletingAMachineDeletedElsewhereSaysSoAndRefreshesTheList()
    {
        ScriptedDialogs dialogs;
        Program p(shop());
        p.search(QString(), u"12"_s);
        QVERIFY(p.list().moveToRow(2));
        // Another workstation deletes it while the list still shows it here.
        TDataModule1 other;
        QVERIFY(other.connectDatabase(p.machines().DataModule1.databasePath()));
        QVERIFY(other.deleteMachine(p.ids.value(u"12"_s)));

        dialogs.answerNext(UserDialogs::Answer::Yes);
        p.click(u"SpeedButton8"_s);
        QCOMPARE(
            dialogs.shownTexts(),
            (QStringList {u"QUESTION: Would You Like to Delete the machine below the \"VORN - Transfer\" System ?\n"
                          u"Machine Number: 12\nMachine Name: Robot"_s,
                          u"ERROR: The machine is no longer in the register. It may have been deleted on another "
                          u"workstation."_s}));
        QCOMPARE(dialogs.shown()[1].kind, MessageKind::Error);
        // After the error the list is read again and "12" is gone.
        QCOMPARE(p.listed(), (QStringList {u"10"_s, u"112"_s, u"21"_s, u"9"_s, u"A12-3"_s}));
    }

    void anUnreadableDatabaseIsReportedAndTheButtonsDoNothing()
    {
        ScriptedDialogs dialogs;
        Program p(shop());
        // With the connection closed, the search in the next step must report one error and list
        // nothing.
        p.machines().DataModule1.disconnectDatabase();
        p.click(u"Button2"_s);
        QCOMPARE(dialogs.shown().size(), 1);
        QCOMPARE(dialogs.shown()[0].kind, MessageKind::Error);
        QVERIFY(!dialogs.shown()[0].text.isEmpty());
        QVERIFY(p.listed().isEmpty());
        // With no rows, none of these three buttons adds a message.
        for (const char *button : {"SpeedButton6", "SpeedButton7", "SpeedButton8"}) {
            p.click(QString::fromLatin1(button));
        }
        QCOMPARE(dialogs.shown().size(), 1);
        // The chooser is not shown when its list cannot be read.
        p.click(u"SpeedButton1"_s);
        QCOMPARE(dialogs.shown().size(), 2);
        QVERIFY(!p.chooser().isVisible());
        QCOMPARE(p.machines().CurrentMachine.Number, u"10"_s);
    }

    void aSearchUnderAnotherWorkstationsLockWaitsWithTheWaitCursorAndSaysSo()
    {
        ScriptedDialogs dialogs;
        Program &p = *m_program;
        TDataModule1 &db = p.machines().DataModule1;
        // The program's wait timing is saved and set back after the search, so later tests run
        // with the original values.
        const TDataModule1::LockWait wait = db.lockWait();
        db.setLockWait({300ms, 60s, 20ms});
        // Filled by a timer every 5 ms; it only grows while the search runs the event loop during
        // its wait, and -1 means no override cursor.
        QList<int> cursors; // the override cursor seen while the window keeps running
        QTimer watch;
        watch.setInterval(5);
        connect(&watch, &QTimer::timeout, this, [&] {
            cursors << (QGuiApplication::overrideCursor() ? int(QGuiApplication::overrideCursor()->shape()) : -1);
        });
        RegisterPeer peer(db.databasePath());
        // The peer holds the database's exclusive lock, so the search below must wait and then
        // give up.
        QVERIFY2(peer.holdExclusiveLock(), qPrintable(peer.errorString()));
        watch.start();
        p.search(u"robot"_s, QString());
        watch.stop();
        QVERIFY2(peer.release(), qPrintable(peer.errorString()));
        db.setLockWait(wait);

        QCOMPARE(dialogs.shownTexts(),
                 QStringList {u"ERROR: The machine register \""_s + db.databasePath()
                              + u"\" is locked: another workstation is writing to it.\n"
                                "Nothing was changed. Please try again in a moment."_s});
        QVERIFY(p.listed().isEmpty());
        QVERIFY2(cursors.contains(int(Qt::WaitCursor)), qPrintable(QString::number(cursors.size())));
        // The wait cursor is removed once the search has failed.
        QVERIFY(!QGuiApplication::overrideCursor());

        // The other workstation is done: the same search lists again.
        dialogs.clear();
        p.search(u"robot"_s, QString());
        QCOMPARE(p.listed(), (QStringList {u"112"_s, u"12"_s}));
        p.click(u"Button3"_s);
        QVERIFY(dialogs.shown().isEmpty());
    }

    void aFreshInstallationStartsWithAnEmptyRegister()
    {
        ScriptedDialogs dialogs;
        // No machines, so the program creates the database itself.
        Program p({});
        // The new database lies in the program directory, and its path is stored in the settings.
        QVERIFY(QFileInfo::exists(p.path(u"VORNMachines.db"_s)));
        QCOMPARE(p.main().settings().DatabasePath, p.path(u"VORNMachines.db"_s));
        QVERIFY(p.machines().DataModule1.isConnected());
        QVERIFY(p.listed().isEmpty());
        QVERIFY(p.machines().CurrentMachine.isEmpty());
        for (const char *value : {"ValueNumber", "ValueDescription", "ValueProgramsDir", "ValueTransferType"}) {
            // Each summary field shows the dashes placeholder while no machine is current.
            QCOMPARE(p.summary(QString::fromLatin1(value)), u"--------------------"_s);
        }
        QVERIFY(!p.summaryHasPicture());
        QVERIFY(dialogs.shown().isEmpty());

        // The chooser has nothing to select and stays open until cancelled.
        bool stayedOpen = false;
        whileModal([&] { p.click(u"SpeedButton1"_s); },
                   [&](QDialog &) {
                       // Select with nothing chosen gives an error and the chooser stays open;
                       // Cancel then closes it so whileModal returns.
                       p.chooser().findChild<QPushButton *>(u"BitBtn1"_s)->click();
                       stayedOpen = p.chooser().isVisible();
                       p.chooser().findChild<QPushButton *>(u"BitBtn5"_s)->click();
                   });
        QVERIFY(stayedOpen);
        QCOMPARE(dialogs.shownTexts(), QStringList {u"ERROR: Please select Machine."_s});
        QVERIFY(p.machines().CurrentMachine.isEmpty());
    }
};

// Builds the application and runs the private slots in declaration order, which the shared
// program's tests rely on.
QTEST_MAIN(MachineListTest)
#include "MachineListTest.moc"
