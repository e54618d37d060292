/*
 * Drives the program's windows through Qt Test. Each private slot builds a throwaway program
 * folder with a settings file and help pages, then creates the full window set through
 * ProgramWindows and checks one behaviour: start-up order, pane switching, help, the message log,
 * message boxes, register switching or accessibility. Start-up work is injected through
 * TForm_Main::StartupSteps callbacks. A ScriptedDialogs object, created first in most tests,
 * intercepts user dialogs so shown messages can be inspected and answers scripted. Global hooks
 * such as the clock, the help opener and the file-system type source are replaced for one test and
 * reset by passing an empty function afterwards.
 */
#include "app/ApplicationSetup.h"
#include "app/ProgramWindows.h"
#include "app/TForm_Config.h"
#include "app/TForm_MSG.h"
#include "app/TForm_Main.h"
#include "app/TForm_Screen.h"
#include "backplot/gui/BackplotPane.h"
#include "base/Clock.h"
#include "base/Messages.h"
#include "editor/EditorDocuments.h"
#include "editor/ProgramEditor.h"
#include "i18n/Catalogue.h"
#include "machines/MachineListPane.h"
#include "machines/MachinePanelList.h"
#include "machines/MachineRegister.h"
#include "machines/NetworkFileSystem.h"
#include "machines/TDataModule1.h"
#include "support/ScriptedDialogs.h"
#include "support/TestFiles.h"
#include "transfer/TForm_Transfer_Log.h"
#include "transfer/TransferLog.h"
#include "widgets/HelpPages.h"
#include "widgets/MessageBoxes.h"
#include "widgets/Ribbon.h"

#include <QAccessible>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

using namespace std::chrono_literals;

/// The main window's start-up, panes, help, message log and message boxes.
class MainWindowTest : public QObject
{
    Q_OBJECT

private:
    /// A program directory with settings in \a language and all three help folders.
    std::unique_ptr<QTemporaryDir> programDir(const QByteArray &language)
    {
        // QTemporaryDir removes the folder when the returned pointer is destroyed, so callers must
        // keep it alive for as long as any windows built on it run.
        auto dir = std::make_unique<QTemporaryDir>();
        // Only the language section is written here; tests that need a register path rewrite the
        // whole file, as the database-failure test does.
        TestFiles::write(dir->filePath(QStringLiteral("VORNTransfer.ini")), "[LANGUAGE]\nVALUE=" + language + "\n");
        // Every language gets the same three pages, so the help test can pick any language and
        // then delete one page to check the missing case.
        for (const char *code : {"PT-BR", "EN", "ES"}) {
            // mkpath creates both Help and the language folder in one call, before the pages are
            // written into it.
            QDir(dir->path()).mkpath(QStringLiteral("Help/") + QString::fromLatin1(code));
            for (const char *page : {"func03.html", "func04.html", "func05.html"}) {
                TestFiles::write(
                    dir->filePath(
                        QStringLiteral("Help/%1/%2").arg(QString::fromLatin1(code), QString::fromLatin1(page))),
                    "<html></html>");
            }
        }
        return dir;
    }

    // Builds the windows with 0ms as the second option, installs the given steps before show()
    // (the order every test here follows) and waits up to five seconds for start-up to complete. A
    // timeout only warns. Callers repeat the check with QTRY_VERIFY, so a stalled start still
    // fails the test.
    std::unique_ptr<ProgramWindows> start(const QTemporaryDir &dir, const TForm_Main::StartupSteps &steps = {})
    {
        auto windows = std::make_unique<ProgramWindows>(ProgramWindows::Options {dir.path(), 0ms});
        windows->main->startupSteps = steps;
        windows->main->show();
        if (!QTest::qWaitFor([&] { return windows->main->startupCompleted(); }, 5000)) {
            qWarning("start-up did not complete");
        }
        return windows;
    }

private Q_SLOTS:
    // Each step appends to trace, so the final comparison proves the order of the steps. It also
    // proves that the splash label already held the Portuguese text, and that page 0 was current
    // with the message panel docked when the first machine was selected. The settings say PTBR,
    // yet the checks expect PT-BR, so the code is normalised on its way into the settings.
    void startupRunsItsStepsInOrder()
    {
        ScriptedDialogs dialogs;
        const auto dir = programDir("PTBR");
        QStringList trace;
        // Captured by reference now but assigned only once the windows exist; the lambdas run
        // after show(), by which time it is set.
        ProgramWindows *w = nullptr;
        TForm_Main::StartupSteps steps;
        steps.listAllMachines = [&] {
            // By now the texts are applied and the splash has come and gone.
            trace << QStringLiteral("all:") + w->screen->findChild<QLabel *>(QStringLiteral("Label1"))->text();
            // Returning true lets start-up go on to the search step; the next test returns false
            // to stop it there.
            return true;
        };
        steps.searchMachines = [&] {
            trace << QStringLiteral("search");
        };
        steps.selectFirstMachine = [&] {
            trace << QStringLiteral("select:") + QString::number(w->main->ribbon()->currentIndex())
                    + (w->main->messagePanel()->isHidden() ? u":undocked" : u":docked");
        };
        steps.refreshFileListCaptions = [&] {
            trace << QStringLiteral("captions");
        };

        // Built by hand rather than through start(), because w has to be assigned before show()
        // runs the lambdas.
        auto windows = std::make_unique<ProgramWindows>(ProgramWindows::Options {dir->path(), 0ms});
        w = windows.get();
        windows->main->startupSteps = steps;
        windows->main->show();
        QTRY_VERIFY(windows->main->startupCompleted());

        QCOMPARE(trace,
                 (QStringList {QStringLiteral("all:Inicializando"), QStringLiteral("search"),
                               QStringLiteral("select:0:docked"), QStringLiteral("captions")}));
        // Both the settings and the catalogue hold the normalised code, which is why ribbon page 1
        // has its translated caption.
        QCOMPARE(windows->main->settings().LanguageCode, QStringLiteral("PT-BR"));
        QCOMPARE(Catalogue::current().languageCode(), QStringLiteral("PT-BR"));
        QCOMPARE(windows->main->ribbon()->page(1)->caption(), QStringLiteral("Máquinas"));
        // After a normal start, page 0 is shown: the file browser is visible, the editor is hidden
        // and the message log widget is reparented into the main window's panel.
        QVERIFY(windows->main->fileBrowserPane()->isVisible());
        QVERIFY(!windows->main->editorPane()->isVisible());
        QVERIFY(windows->messages->parentWidget() == windows->main->messagePanel());
        // A clean start must not show any dialog.
        QVERIFY(dialogs.shown().isEmpty());
    }

    // A listAllMachines step that returns false has to stop the sequence: the search step never
    // runs, start-up never completes and the message log stays undocked.
    void unreadableDatabaseStopsStartupBeforeDocking()
    {
        ScriptedDialogs dialogs;
        const auto dir = programDir("EN");
        bool searched = false;
        TForm_Main::StartupSteps steps;
        steps.listAllMachines = [] {
            return false;
        };
        steps.searchMachines = [&] {
            searched = true;
        };
        auto windows = std::make_unique<ProgramWindows>(ProgramWindows::Options {dir->path(), 0ms});
        windows->main->startupSteps = steps;
        windows->main->show();
        // Maximizing is the visible sign that show() ran; the short wait after it gives any queued
        // start-up work a chance to run before the negative checks.
        QTRY_VERIFY(windows->main->isMaximized() || windows->main->windowState() & Qt::WindowMaximized);
        QTest::qWait(50);
        QVERIFY(!windows->main->startupCompleted());
        QVERIFY(!searched);
        QVERIFY(windows->messages->parentWidget() != windows->main->messagePanel());

        // The window stays usable: the Messages button docks the log on demand.
        windows->main->ribbon()->setCurrentIndex(2);
        // SpeedButton25 sits on page 2; clicking it docks the log even though start-up stopped.
        windows->main->ribbonButton(QStringLiteral("SpeedButton25"))->click();
        QVERIFY(windows->main->messagePanel()->isVisible());
        QVERIFY(windows->messages->isVisible());
    }

    // Runs once with no database path and once with a path to a file that does not exist, each
    // time with a fresh folder and a fresh dialog script.
    void aDatabaseThatFailsAtCreationIsReportedInTheChosenLanguage()
    {
        // The connection is made while the windows are created, before the
        // text table is loaded; its report must still be complete.
        for (const QByteArray &value : {QByteArray(), QByteArray("shop/missing.db")}) {
            ScriptedDialogs dialogs;
            Catalogue::current().load(QStringLiteral("FR")); // nothing loaded yet, as at a real start
            const auto dir = programDir("EN");
            // An empty value leaves path empty, so the expected message quotes an empty name and
            // gives the no-file reason.
            const QString path = value.isEmpty() ? QString() : dir->filePath(QString::fromLatin1(value));
            // Rewrites the whole settings file with a DIRBD section; an empty path still writes
            // the key, with no value.
            TestFiles::write(dir->filePath(QStringLiteral("VORNTransfer.ini")),
                             "[LANGUAGE]\nVALUE=EN\n[DIRBD]\nVALUE=" + path.toUtf8() + "\n");
            // The third option is true here and in the register tests. The failure happens during
            // construction, yet the next check shows that no dialog appears until the window is
            // shown.
            auto windows = std::make_unique<ProgramWindows>(ProgramWindows::Options {dir->path(), 0ms, true});
            QVERIFY(dialogs.shown().isEmpty());
            windows->main->show();
            QTRY_VERIFY(windows->main->isMaximized() || windows->main->windowState() & Qt::WindowMaximized);
            // The message comes out in English even though FR was loaded when the connection
            // failed, so its text is built after the language pass. value(0) yields a default
            // entry instead of failing when nothing was shown.
            QCOMPARE(dialogs.shownTexts().value(0),
                     u"Unable to open the machine database \"" + path + u"\".\n"
                         + (value.isEmpty() ? u"No database file is set." : u"The file does not exist."));
            QCOMPARE(dialogs.shown().value(0).kind, MessageKind::Error);
            QCOMPARE(dialogs.shown().value(0).title, QStringLiteral("VORN - Transfer"));
        }
    }

    // The splash runs modally for a 1200 ms duration and must stay open at least 1100 ms, allowing
    // 100 ms of timer slack, then close by itself so exec() returns. By then "Loading" must have
    // grown by at least two dots.
    void splashShowsGrowingLoadingTextAndClosesItself()
    {
        Catalogue::current().load(QStringLiteral("EN"));
        TForm_Screen splash;
        splash.findChild<QLabel *>(QStringLiteral("Label1"))->setText(QStringLiteral("Loading"));
        splash.setDuration(1200ms);
        QElapsedTimer timer;
        timer.start();
        splash.exec();
        QVERIFY(timer.elapsed() >= 1100);
        // A fixed 600 by 400 frameless window.
        QCOMPARE(splash.size(), QSize(600, 400));
        QVERIFY(splash.windowFlags() & Qt::FramelessWindowHint);
        const QString text = splash.findChild<QLabel *>(QStringLiteral("Label1"))->text();
        QVERIFY2(text.startsWith(QStringLiteral("Loading..")), qPrintable(text));
    }

    // Sets a file name, one log entry and a status text, then cycles through pages 2, 1, 0 and 2.
    // At each step exactly one of the three panes is visible, and the other state must survive the
    // switching.
    void changingPageKeepsEverythingElse()
    {
        ScriptedDialogs dialogs;
        const auto dir = programDir("EN");
        auto w = start(*dir);
        QTRY_VERIFY(w->main->startupCompleted());
        TForm_Main &main = *w->main;
        main.CurrentFileName = QStringLiteral("New(1)");
        // Adds one top-level log entry; the count of 1 at the end proves that page changes neither
        // clear nor duplicate it.
        main.FUNC_Historico(QStringLiteral("T"), QStringLiteral("a"), {}, {}, {});
        main.setStatusText(QStringLiteral("Text not found"));

        for (int page : {2, 1, 0, 2}) {
            main.ribbon()->setCurrentIndex(page);
            QCOMPARE(main.fileBrowserPane()->isVisible(), page == 0);
            QCOMPARE(main.machineListPane()->isVisible(), page == 1);
            QCOMPARE(main.editorPane()->isVisible(), page == 2);
        }
        // Because 7 is ignored, the editor pane from the last page 2 stays visible.
        main.FUNC_ViewRibbon(7); // not a page: nothing changes
        QVERIFY(main.editorPane()->isVisible());
        QCOMPARE(w->messages->tree()->topLevelItemCount(), 1);
        QCOMPARE(main.statusText(), QStringLiteral("Text not found"));
        QVERIFY(main.messagePanel()->isVisible());
    }

    // Files passed before show() are held until start-up ends. The startupFinished handler still
    // sees no tabs, and afterwards both files are open under their full paths with the editor page
    // current.
    void filesNamedOnTheCommandLineOpenOnceStartedInTheEditor()
    {
        ScriptedDialogs dialogs;
        const auto dir = programDir("EN");
        QTemporaryDir work;
        const QStringList paths
            = {work.filePath(QStringLiteral("O1000.nc")), work.filePath(QStringLiteral("O2000.nc"))};
        TestFiles::write(paths[0], "%\nO1000\n%\n");
        TestFiles::write(paths[1], "%\nO2000\n%\n");

        auto windows = std::make_unique<ProgramWindows>(ProgramWindows::Options {dir->path(), 0ms});
        TForm_Main &main = *windows->main;
        int tabsBeforeStartEnded = -1;
        // Connected before show(), so the count is taken at the end of start-up, before the queued
        // files are opened.
        connect(&main, &TForm_Main::startupFinished, this,
                [&] { tabsBeforeStartEnded = main.documentTabs()->count(); });
        const QString startedIn = QDir::currentPath();
        // The working folder is changed only around openFilesWhenStarted. The relative name
        // O1000.nc must therefore be resolved there and not when the file is later opened;
        // restoring the folder before show() proves this.
        QDir::setCurrent(work.path());
        openFilesWhenStarted(main, {QStringLiteral("O1000.nc"), paths[1]}); // relative to the working folder
        QDir::setCurrent(startedIn);
        main.show();
        QTRY_VERIFY(main.startupCompleted());

        QCOMPARE(tabsBeforeStartEnded, 0); // the texts of the chosen language were there first
        QCOMPARE(main.documentTabs()->count(), 2);
        // Tab texts are the absolute paths, in the order given.
        QCOMPARE((QStringList {main.documentTabs()->tabText(0), main.documentTabs()->tabText(1)}), paths);
        QCOMPARE(main.ribbon()->currentIndex(), 2);
        QVERIFY(main.editorPane()->isVisible());
        QVERIFY(dialogs.shown().isEmpty());
    }

    // Uses Spanish so the opened paths lie under ES; pages 0, 1 and 2 map to func03, func04 and
    // func05.
    void helpButtonOpensThePageOfTheVisiblePane()
    {
        ScriptedDialogs dialogs;
        const auto dir = programDir("ES");
        QStringList opened;
        // Records each path relative to the program folder and reports success instead of
        // launching a viewer.
        HelpPages::setOpener([&](const QString &path) {
            opened << QDir(dir->path()).relativeFilePath(path);
            return true;
        });
        auto w = start(*dir);
        QTRY_VERIFY(w->main->startupCompleted());
        for (int page : {0, 1, 2}) {
            w->main->ribbon()->setCurrentIndex(page);
            w->main->ribbon()->helpButton()->click();
        }
        QCOMPARE(opened,
                 (QStringList {QStringLiteral("Help/ES/func03.html"), QStringLiteral("Help/ES/func04.html"),
                               QStringLiteral("Help/ES/func05.html")}));

        // A missing page is not reported and nothing is opened.
        QFile::remove(dir->filePath(QStringLiteral("Help/ES/func04.html")));
        // With func04 removed, a help click on page 1 opens nothing and shows no dialog, so the
        // count stays at 3.
        w->main->ribbon()->setCurrentIndex(1);
        w->main->ribbon()->helpButton()->click();
        QCOMPARE(opened.size(), 3);
        QVERIFY(dialogs.shown().isEmpty());
        // The opener captures this test's locals by reference, so it is cleared before they go out
        // of scope.
        HelpPages::setOpener({});
    }

    void messagesButtonAndCloseButtonToggleThePaneKeepingTheLog()
    {
        ScriptedDialogs dialogs;
        const auto dir = programDir("EN");
        auto w = start(*dir);
        QTRY_VERIFY(w->main->startupCompleted());
        TForm_Main &main = *w->main;
        main.ribbon()->setCurrentIndex(2);
        // A fixed clock makes the entry's timestamp repeatable; only the prefix and suffix are
        // checked, so the time format in between is left free.
        Clock::setSource([] { return QDateTime(QDate(2026, 12, 10), QTime(0, 0)); });
        main.CurrentFileName = Messages::newDocumentName(1);
        // Of the four detail arguments, exactly two produce child lines, the first being "  x";
        // the entry starts collapsed.
        main.FUNC_Historico(QStringLiteral("Add\\Remove Space"), QStringLiteral("  x"), QStringLiteral("   "), {},
                            QStringLiteral("Function Applied across File"));
        // Reset straight after the call, so the fixed time affects only this one entry.
        Clock::setSource({});

        QTreeWidget *tree = w->messages->tree();
        QCOMPARE(tree->topLevelItemCount(), 1);
        QTreeWidgetItem *entry = tree->topLevelItem(0);
        QVERIFY(entry->text(0).startsWith(QStringLiteral("New(1) - ")));
        QVERIFY(entry->text(0).endsWith(QStringLiteral(" - Add\\Remove Space")));
        QCOMPARE(entry->childCount(), 2);
        QCOMPARE(entry->child(0)->text(0), QStringLiteral("  x"));
        QVERIFY(!entry->isExpanded());

        // SpeedButton25 toggles the panel, and the log's own CloseButton hides it as well.
        // Toggling back shows the same tree, with its entry and both children intact.
        QToolButton *toggle = main.ribbonButton(QStringLiteral("SpeedButton25"));
        toggle->click();
        QVERIFY(!main.messagePanel()->isVisible());
        toggle->click();
        QVERIFY(main.messagePanel()->isVisible());
        w->messages->findChild<QToolButton *>(QStringLiteral("CloseButton"))->click();
        QVERIFY(!main.messagePanel()->isVisible());
        toggle->click();
        QVERIFY(main.messagePanel()->isVisible());
        QCOMPARE(tree->topLevelItemCount(), 1);
        QCOMPARE(tree->topLevelItem(0)->childCount(), 2);
    }

    void backplotButtonTogglesThePaneBesideTheDocuments()
    {
        ScriptedDialogs dialogs;
        const auto dir = programDir("EN");
        auto w = start(*dir);
        QTRY_VERIFY(w->main->startupCompleted());
        TForm_Main &main = *w->main;
        main.ribbon()->setCurrentIndex(2);
        BackplotPane *pane = main.backplotPane();
        QVERIFY(pane->isVisible());
        // The pane shares a parent with the document tabs, so it sits beside them rather than
        // inside a tab.
        QCOMPARE(pane->parentWidget(), main.documentTabs()->parentWidget());
        QCOMPARE(main.ribbon()->findChild<QWidget *>(QStringLiteral("RibbonGroup26"))->property("caption").toString(),
                 QStringLiteral("Backplot"));
        QToolButton *toggle = main.ribbonButton(QStringLiteral("SpeedButton34"));
        QCOMPARE(toggle->accessibleName(), QStringLiteral("Show or Hide the Backplot"));
        QCOMPARE(pane->findChild<QWidget *>(QStringLiteral("BackplotCanvas"))->accessibleName(),
                 QStringLiteral("Toolpath Drawing"));

        // Hidden, the pane reads nothing; shown again, it reads the active document.
        toggle->click();
        // While the pane is hidden, opening a file still binds it to the new active editor but
        // does not read it. Showing it again starts the read, and QTRY waits until the toolpath is
        // current.
        QVERIFY(!pane->isVisible());
        QVERIFY(main.documentTabs()->isVisible());
        const QString program = dir->filePath(QStringLiteral("part.nc"));
        TestFiles::write(program, "G0 X0 Y0\nG1 X25 Y5 F100\nM30\n");
        QVERIFY(main.documents().openFile(program));
        QCOMPARE(pane->editor(), main.documents().activeEditor());
        QVERIFY(!pane->isReading());
        QVERIFY(!pane->isUpToDate());
        toggle->click();
        QVERIFY(pane->isVisible());
        QTRY_VERIFY(pane->isUpToDate());
        // The G1 move ends at X25, so the largest X in the toolpath stats is 25.
        QCOMPARE(pane->toolpath().stats().all.max[0], 25.0);
        // Marks the document unmodified before the windows are destroyed.
        main.documents().activeEditor()->setModified(false);
    }

    // Five calls but only four boxes, because FUNC_Mensagem with 0 shows nothing; that is why
    // index 3 is the standard-error box. ask gives a question, the ERROR: prefix gives an error,
    // and FUNC_Mensagem with 1 gives an attention box with the function name filled in.
    void messageBoxesTakeIconAndButtonsFromThePrefix()
    {
        ScriptedDialogs dialogs;
        Catalogue::current().load(QStringLiteral("EN"));
        // answerNext scripts the reply to the next question, so ask returns true without any user
        // input.
        dialogs.answerNext(UserDialogs::Answer::Yes);
        QVERIFY(MessageBoxes::ask(nullptr, T(u"Msg.Main.CloseSystemQuestion")));
        MessageBoxes::show(nullptr, QStringLiteral("ERROR: Unable to create folder."));
        FUNC_Mensagem(nullptr, 1, T(u"Msg.Main.FuncFind"));
        FUNC_Mensagem(nullptr, 0, T(u"Msg.Main.FuncFind"));
        MessageBoxes::showStandardError(nullptr, QStringLiteral("disk full"));

        QCOMPARE(dialogs.shown().size(), 4);
        QCOMPARE(dialogs.shown()[0].kind, MessageKind::Question);
        QCOMPARE(dialogs.shown()[0].title, QStringLiteral("VORN Transfer - Vs.2.3.0"));
        QCOMPARE(dialogs.shown()[1].kind, MessageKind::Error);
        QCOMPARE(dialogs.shown()[2].kind, MessageKind::Attention);
        QCOMPARE(dialogs.shown()[2].text,
                 QStringLiteral("ATTENTION: No open File to apply the Function \"Find Text\"."));
        QCOMPARE(dialogs.shown()[3].title, QStringLiteral("VORN - Transfer"));
        QCOMPARE(dialogs.shown()[3].kind, MessageKind::Error);

        // With an empty catalogue a question still asks Yes or No.
        Catalogue::current().load(QStringLiteral("FR"));
        // With FR loaded, the key has no text, yet ask still shows a question and returns false
        // for the scripted No.
        dialogs.answerNext(UserDialogs::Answer::No);
        QVERIFY(!MessageBoxes::ask(nullptr, T(u"Msg.Main.CloseSystemQuestion")));
        QCOMPARE(dialogs.shown().last().kind, MessageKind::Question);
    }

    // After a full start-up every listed ribbon button is enabled, and all 21 windows exist, none
    // of them null, in a fixed order that is checked at positions 3 to 4, 14 to 19 and the last.
    void theProgramWiresEveryWindowItHas()
    {
        ScriptedDialogs dialogs;
        const auto dir = programDir("EN");
        auto windows = std::make_unique<ProgramWindows>(ProgramWindows::Options {dir->path(), 0ms, true});
        windows->main->show();
        QTRY_VERIFY(windows->main->startupCompleted());
        for (const char *name :
             {"BT01",          "BT02",          "BT06",          "BT07",          "BT08",          "SpeedButton1",
              "SpeedButton3",  "SpeedButton4",  "SpeedButton5",  "SpeedButton6",  "SpeedButton7",  "SpeedButton8",
              "SpeedButton17", "SpeedButton18", "SpeedButton19", "SpeedButton27", "SpeedButton30", "SpeedButton31",
              "SpeedButton32", "SpeedButton2",  "SpeedButton20", "SpeedButton35"}) {
            QVERIFY2(windows->main->ribbonButton(QString::fromLatin1(name))->isEnabled(), name);
        }
        // The windows got their texts from the language pass.
        QCOMPARE(windows->all().size(), 21);
        QVERIFY(!windows->all().contains(nullptr));
        QStringList names;
        for (const QWidget *window : windows->all()) {
            names << window->objectName();
        }
        // mid(3, 2) and mid(14, 6) take those slices of the object names, so the order of all() is
        // part of what is checked.
        QCOMPARE(names.mid(3, 2),
                 QStringList({QStringLiteral("Form_Maquinas"), QStringLiteral("Form_Selecionar_Maquina")}));
        QCOMPARE(names.mid(14, 6),
                 QStringList({QStringLiteral("Form_Transfer_FTP"), QStringLiteral("Form_Transfer_DIR"),
                              QStringLiteral("Form_Transfer_SERIAL232"), QStringLiteral("Form_Font"),
                              QStringLiteral("Form_Transfer_SERIAL232_R"), QStringLiteral("Form_Config")}));
        QCOMPARE(names.last(), QStringLiteral("Form_Transfer_Log"));
        // A tool without a document warns and opens nothing.
        windows->main->ribbonButton(QStringLiteral("BT01"))->click();
        // last() is the most recent dialog, the one raised by the BT01 click.
        QCOMPARE(dialogs.shownTexts().last(),
                 QStringLiteral("ATTENTION: No open File to apply the Function \"Add or Remove Spaces\"."));
    }

    /// Makes a register at \a file holding lathes with the numbers \a numbers.
    static void makeRegister(const QString &file, const QStringList &numbers, const QString &programsDir)
    {
        // Every machine gets picture index 4, transfer type index 1 and the given folder as both
        // its programs and machine folder; an empty list creates a register with no machines. A
        // failing QVERIFY returns only from this helper, so the calling test carries on.
        TDataModule1 module;
        QVERIFY(module.createDatabase(file));
        for (const QString &number : numbers) {
            MachineForm form;
            form.Number = number;
            form.Description = u"Lathe " + number;
            form.PictureIndex = 4;
            form.ProgramsDir = programsDir;
            form.TransferTypeIndex = 1;
            form.MachineDir = programsDir;
            qint64 id = 0;
            QVERIFY(module.registerMachine(form, id));
        }
    }

    /// Switches the running program to the register \a file through the settings window.
    static void switchTo(ProgramWindows &windows, ScriptedDialogs &dialogs, const QString &file)
    {
        // prepare() loads the dialog's values. The button click right after chooseNext takes the
        // scripted file, and the next click must leave the machine module on that path.
        windows.config->prepare();
        dialogs.chooseNext(file);
        windows.config->BitBtn2Click();
        windows.config->BitBtn1Click();
        QCOMPARE(windows.machines->DataModule1.databasePath(), file);
    }

    /// The texts of the message log's entries and their detail lines.
    static QStringList logTexts(const ProgramWindows &windows)
    {
        // Flattens the tree entry by entry: each entry's text is followed by its children's, so
        // one entry with three detail lines yields four strings.
        QStringList texts;
        QTreeWidget *tree = windows.messages->tree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            texts << tree->topLevelItem(i)->text(0);
            for (int j = 0; j < tree->topLevelItem(i)->childCount(); ++j) {
                texts << tree->topLevelItem(i)->child(j)->text(0);
            }
        }
        return texts;
    }

    // The new register holds lathes 20 and 10. The unchanged filter "lathe 2" matches only "Lathe
    // 20", so the list shows one machine, while the current machine is 10 regardless of the
    // filter.
    void switchingTheDatabaseReloadsTheListsAndTheCurrentMachine()
    {
        ScriptedDialogs dialogs;
        const auto dir = programDir("EN");
        const QString other = dir->filePath(QStringLiteral("other.db"));
        makeRegister(other, {QStringLiteral("20"), QStringLiteral("10")}, dir->path());
        auto windows = std::make_unique<ProgramWindows>(ProgramWindows::Options {dir->path(), 0ms, true});
        windows->main->show();
        QTRY_VERIFY(windows->main->startupCompleted());
        // Nothing is registered before the switch, so both the list and the current machine start
        // empty.
        QVERIFY(windows->machineList->list()->machines().isEmpty());
        QVERIFY(windows->machines->CurrentMachine.isEmpty());
        // The filter stays as typed and the new register is searched with it.
        QLineEdit *name = windows->main->findChild<QLineEdit *>(QStringLiteral("Edit3"));
        name->setText(QStringLiteral("lathe 2"));

        switchTo(*windows, dialogs, other);

        QCOMPARE(name->text(), QStringLiteral("lathe 2"));
        QCOMPARE(windows->machineList->list()->machines().size(), 1);
        QCOMPARE(windows->machineList->list()->machines()[0].Number, QStringLiteral("20"));
        QCOMPARE(windows->machines->CurrentMachine.Number, QStringLiteral("10"));
        QCOMPARE(windows->main->findChild<QLabel *>(QStringLiteral("ValueDescription"))->text(),
                 QStringLiteral("Lathe 10"));
        QVERIFY(dialogs.shown().isEmpty());
    }

    // The register under VORNMachines.db holds machine 10, which becomes current; one send is
    // logged for it, and the button has to show that entry.
    void theTransferLogButtonShowsTheLogOfTheRegister()
    {
        ScriptedDialogs dialogs;
        const auto dir = programDir("EN");
        makeRegister(dir->filePath(QStringLiteral("VORNMachines.db")), {QStringLiteral("10")}, dir->path());
        auto windows = std::make_unique<ProgramWindows>(ProgramWindows::Options {dir->path(), 0ms, true});
        windows->main->show();
        QTRY_VERIFY(windows->main->startupCompleted());
        // A transfer of the current machine, logged as every transfer window logs it.
        QVERIFY(TransferLog::writeFor(windows->machines->CurrentMachine, TransferDirection::Send,
                                      dir->filePath(QStringLiteral("O1000.nc")), TransferResult::Done, QString()));

        QToolButton *button = windows->main->ribbonButton(QStringLiteral("SpeedButton35"));
        QCOMPARE(button->accessibleName(), QStringLiteral("Show the Transfer Log"));
        QCOMPARE(windows->main->findChild<RibbonGroup *>(QStringLiteral("RibbonGroup27"))->caption(),
                 QStringLiteral("Transfer Log"));
        QStringList listed;
        QString caption;
        // Read and closed once it is on screen.
        QTimer shown;
        shown.setInterval(10);
        // The log window is the connection's context, so the handler goes away with that window.
        QObject::connect(&shown, &QTimer::timeout, windows->transferLogWindow.get(), [&] {
            TForm_Transfer_Log *log = windows->transferLogWindow.get();
            if (!log->isVisible()) {
                return;
            }
            shown.stop();
            caption = log->ribbon()->caption();
            for (int i = 0; i < log->list()->topLevelItemCount(); ++i) {
                // Columns 3 and 6 give the machine number and the file path, producing "10 <path>"
                // for the one entry.
                listed << log->list()->topLevelItem(i)->text(3) + u' ' + log->list()->topLevelItem(i)->text(6);
            }
            log->reject();
        });
        shown.start();
        button->click();
        QCOMPARE(caption, QStringLiteral("VORN Transfer - Vs.2.3.0 - Transfer Log"));
        QCOMPARE(listed, QStringList {QStringLiteral("10 ") + dir->filePath(QStringLiteral("O1000.nc"))});
        QVERIFY(dialogs.shown().isEmpty());
    }

    // Starts on a register holding machine 10, then switches to one with no machines. After that
    // every machine label shows dashes, the picture is empty and machine buttons only inform.
    void switchingToAnEmptyRegisterLeavesNoMachineCurrent()
    {
        ScriptedDialogs dialogs;
        const auto dir = programDir("EN");
        const QString empty = dir->filePath(QStringLiteral("empty.db"));
        makeRegister(empty, {}, dir->path());
        makeRegister(dir->filePath(QStringLiteral("VORNMachines.db")), {QStringLiteral("10")}, dir->path());
        auto windows = std::make_unique<ProgramWindows>(ProgramWindows::Options {dir->path(), 0ms, true});
        windows->main->show();
        QTRY_VERIFY(windows->main->startupCompleted());
        QCOMPARE(windows->machines->CurrentMachine.Number, QStringLiteral("10"));

        switchTo(*windows, dialogs, empty);

        QVERIFY(windows->machines->CurrentMachine.isEmpty());
        QVERIFY(windows->machineList->list()->machines().isEmpty());
        for (const char *value : {"ValueNumber", "ValueDescription", "ValueProgramsDir", "ValueTransferType"}) {
            QCOMPARE(windows->main->findChild<QLabel *>(QString::fromLatin1(value))->text(),
                     QStringLiteral("--------------------"));
        }
        QVERIFY(windows->main->findChild<QLabel *>(QStringLiteral("ImageMachine"))->pixmap().isNull());
        QVERIFY(dialogs.shown().isEmpty());
        // Each click yields one information box, giving two identical texts.
        for (const char *button : {"SpeedButton4", "SpeedButton19"}) {
            windows->main->ribbonButton(QString::fromLatin1(button))->click();
        }
        QCOMPARE(dialogs.shownTexts(),
                 QStringList(2, QStringLiteral("INFORMATION: No machine is selected. Please select a machine first.")));
    }

    void aRegisterOnANetworkMountIsNotedInTheMessageLog()
    {
        ScriptedDialogs dialogs;
        const auto dir = programDir("EN");
        const QString shared = dir->filePath(QStringLiteral("shared.db"));
        makeRegister(shared, {QStringLiteral("10")}, dir->path());
        makeRegister(dir->filePath(QStringLiteral("VORNMachines.db")), {QStringLiteral("10")}, dir->path());
        // The temporary folder is local: nothing to note at start-up.
        auto windows = std::make_unique<ProgramWindows>(ProgramWindows::Options {dir->path(), 0ms, true});
        windows->main->show();
        QTRY_VERIFY(windows->main->startupCompleted());
        // A local folder produces no log entries at start-up.
        QVERIFY(logTexts(*windows).isEmpty());

        // The same folder seen through a CIFS mount.
        NetworkFileSystem::setTypeSource([](const QString &) { return std::optional<qint64>(0xFF534D42); });
        switchTo(*windows, dialogs, shared);
        NetworkFileSystem::setTypeSource({});
        const QStringList texts = logTexts(*windows);
        // One entry plus three detail lines, flattened by logTexts into four strings; the first
        // ends with the title and the rest are compared in full.
        QCOMPARE(texts.size(), 4);
        QVERIFY2(texts[0].endsWith(u" - Machine register on a network file system"), qPrintable(texts[0]));
        QCOMPARE(texts.mid(1),
                 (QStringList {u"Register file: " + shared,
                               QStringLiteral("File system: CIFS/SMB. SQLite locks the register only as reliably as "
                                              "this mount handles byte-range locks."),
                               QStringLiteral("Safe options: README.md, section \"The machine register on a network "
                                              "share\".")}));
        QVERIFY(dialogs.shown().isEmpty());
    }

    // Every button in every window needs either an accessible name or visible text. Children whose
    // object names start with qt_ are skipped. Two ribbon buttons are also checked for their exact
    // names.
    void everyControlHasAnAccessibleName()
    {
        ScriptedDialogs dialogs;
        const auto dir = programDir("EN");
        auto w = start(*dir);
        QTRY_VERIFY(w->main->startupCompleted());
        for (QWidget *window : w->all()) {
            for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
                if (button->objectName().startsWith(u"qt_")) {
                    continue;
                }
                QVERIFY2(!button->accessibleName().isEmpty() || !button->text().isEmpty(),
                         qPrintable(window->objectName() + u'.' + button->objectName()));
            }
        }
        QCOMPARE(w->main->ribbonButton(QStringLiteral("SpeedButton13"))->accessibleName(), QStringLiteral("Save File"));
        QCOMPARE(w->main->ribbonButton(QStringLiteral("SpeedButton1"))->accessibleName(),
                 QStringLiteral("Select Machine"));
    }
};

// QTEST_MAIN creates the application object the widgets need and runs each private slot in
// declaration order.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
