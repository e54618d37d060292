/*
 * Runs TransferDispatch against a real database in a temporary directory and a FakeWorkbench, with
 * the three transfer windows replaced by recorders that log each hand-over in m_calls and return
 * m_windowShown. initTestCase registers one directory, one FTP and one serial machine once, and
 * init resets the current machine, selection, document and log before every test. Each test
 * presses a button (SpeedButton4Click for the browser selection, SpeedButton31Click for the
 * editor's file, SpeedButton19Click to receive) or calls transfer directly, then checks the
 * ScriptedDialogs messages and the recorded calls. The last test renames a table in the shared
 * database file and never restores it, so it has to stay last in declaration order.
 */
#include "transfer/TransferDispatch.h"

#include "base/ProgramSettings.h"
#include "editor/EditorDocuments.h"
#include "i18n/Catalogue.h"
#include "machines/CurrentMachine.h"
#include "machines/MachineForm.h"
#include "machines/TDataModule1.h"
#include "support/FakeWorkbench.h"
#include "support/ScriptedDialogs.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

/// The transfer buttons: their checks and messages, the window each machine
/// type leads to, and the parameters read from the register at each transfer.
class TransferDispatchTest : public QObject
{
    Q_OBJECT

private:
    /// One hand-over to a transfer window.
    struct Call
    {
        // window is the label the recorder was made with; machine is a value member, so it keeps
        // the machine as it was at the hand-over even if the workbench's machine changes later.
        QString window;
        CurrentMachine machine;
        QString file;
        bool receive = false;
    };

    // Holds the settings, the database file and the program files written by programFile;
    // QTemporaryDir deletes it when the test object is destroyed.
    QTemporaryDir m_dir;
    ProgramSettings m_settings;
    // Optional so the database is built in initTestCase, after the settings it connects with have
    // been loaded.
    std::optional<TDataModule1> m_database;
    // Ids of the machines registered in initTestCase, used to point the current machine at a
    // register row.
    qint64 m_directoryId = 0;
    qint64 m_ftpId = 0;
    qint64 m_serialId = 0;

    FakeWorkbench m_workbench;
    QList<Call> m_calls;
    // Value every recorder returns as the window's result; init sets it back to true.
    bool m_windowShown = true;

    // Builds a fresh dispatch whose three windows are recorders labelled directory, ftp and
    // serial, passed in that order.
    TransferDispatch makeDispatch()
    {
        // The inner lambda captures name by value, so each window keeps its own label after
        // recorder returns.
        const auto recorder = [this](const QString &name) {
            return [this, name](const CurrentMachine &machine, const QString &file, bool receive) {
                m_calls.append({name, machine, file, receive});
                return m_windowShown;
            };
        };
        return TransferDispatch(*m_database, m_workbench,
                                {recorder(QStringLiteral("directory")), recorder(QStringLiteral("ftp")),
                                 recorder(QStringLiteral("serial"))});
    }

    /// An active document named \a fileName, or (\a tabActive false) no
    /// tab at all while the name is \a fileName.
    void setDocument(const QString &fileName, bool tabActive)
    {
        // Closes tabs until none remain, so a document left open by an earlier test cannot satisfy
        // the active-document check.
        EditorDocuments &documents = m_workbench.documents();
        while (documents.count() > 0) {
            documents.closeActive();
        }
        if (tabActive) {
            documents.newDocument();
        }
        // The name is set apart from the tabs, which lets a test give a file name while no tab is
        // open.
        m_workbench.currentFileName = fileName;
    }

    // A failed registration aborts the whole run, since every test relies on these ids.
    qint64 registerMachine(MachineForm form)
    {
        qint64 id = 0;
        if (!m_database->registerMachine(form, id)) {
            qFatal("cannot register a machine: %s", qPrintable(m_database->errorString()));
        }
        return id;
    }

    // Number 7 differs from the registered numbers 1 to 3, so tests can tell fields kept from the
    // current machine from fields read out of the register.
    static CurrentMachine machineOf(qint64 id, const QString &type)
    {
        CurrentMachine machine;
        machine.Id = QString::number(id);
        machine.Number = QStringLiteral("7");
        machine.Description = QStringLiteral("Lathe");
        machine.TransferType = type;
        machine.ProgramsDir = QStringLiteral("/cnc/lathe/");
        return machine;
    }

    // Writes the same path every time, so repeated calls hand back one existing file with fresh
    // contents.
    QString programFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("O1000.nc"));
        TestFiles::write(path, "%\nO1000\nG0 X0\n%\n");
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Expected messages are compared as English text, so the English catalogue must be loaded
        // before any dispatch runs.
        Catalogue::current().load(QStringLiteral("EN"));
        m_settings = loadProgramSettings(m_dir.path());
        m_database.emplace();
        // A failure here stops the run before any test, as none can work without the database.
        QVERIFY2(m_database->connectAtStartup(m_settings), qPrintable(m_database->errorString()));

        MachineForm directory;
        directory.Number = QStringLiteral("1");
        directory.Description = QStringLiteral("Mill");
        directory.PictureIndex = 1;
        directory.ProgramsDir = QStringLiteral("/cnc/mill/");
        // The three machines differ in TransferTypeIndex and in the parameters of their kind;
        // /mnt/mill/ is the directory later tests expect to be read back.
        directory.TransferTypeIndex = 1;
        directory.MachineDir = QStringLiteral("/mnt/mill/");
        m_directoryId = registerMachine(directory);

        // Copied from the directory form, so only the number, type and FTP fields differ.
        MachineForm ftp = directory;
        ftp.Number = QStringLiteral("2");
        ftp.TransferTypeIndex = 3;
        ftp.FtpHost = QStringLiteral("10.0.0.5");
        ftp.FtpPort = QStringLiteral("21");
        ftp.FtpUser = QStringLiteral("cnc");
        ftp.FtpPassword = QStringLiteral("secret");
        ftp.FtpDirectory = QStringLiteral("progs");
        m_ftpId = registerMachine(ftp);

        MachineForm serial = directory;
        serial.Number = QStringLiteral("3");
        serial.TransferTypeIndex = 4;
        // eachTypeGoesToItsWindowWithItsParameters expects port index 2 read back as COM2 and the
        // other indices as their plain numbers.
        serial.ComPortIndex = 2;
        serial.SpeedIndex = 12;
        serial.DataBitsIndex = 4;
        serial.ParityIndex = 1;
        serial.StopBitsIndex = 1;
        serial.FlowIndex = 3;
        m_serialId = registerMachine(serial);
    }

    void init()
    {
        // Every test starts on the directory machine, so a test that sets no machine reaches the
        // directory window.
        m_workbench.machine = machineOf(m_directoryId, QStringLiteral("DIRLOCAL"));
        m_workbench.selected.clear();
        setDocument(QString(), false);
        m_calls.clear();
        m_windowShown = true;
    }

    void browserButtonSendsOnlyASelectedFile()
    {
        ScriptedDialogs dialogs;
        TransferDispatch dispatch = makeDispatch();

        // Nothing selected: one information message and no hand-over.
        dispatch.SpeedButton4Click();
        QCOMPARE(dialogs.shownTexts(), QStringList {QStringLiteral("INFORMATION: Please select File to Transfer.")});
        QVERIFY(m_calls.isEmpty());

        // A folder, or an item gone from the disk since it was listed, does nothing.
        dialogs.clear();
        // Both a folder and a path that does not exist are tried, each pressing the button once.
        for (const QString &path : {m_dir.path(), m_dir.filePath(QStringLiteral("gone.nc"))}) {
            m_workbench.selected = path;
            dispatch.SpeedButton4Click();
        }
        QVERIFY(dialogs.shown().isEmpty());
        QVERIFY(m_calls.isEmpty());

        m_workbench.selected = programFile();
        dispatch.SpeedButton4Click();
        QCOMPARE(m_calls.size(), 1);
        QCOMPARE(m_calls[0].window, QStringLiteral("directory"));
        // The selected path is handed over unchanged, as a send rather than a receive.
        QCOMPARE(m_calls[0].file, m_workbench.selected);
        QVERIFY(!m_calls[0].receive);
        QVERIFY(dialogs.shown().isEmpty());
    }

    void editorButtonNeedsAnActiveDocument_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("tabActive");
        // Three ways of lacking an active document: nothing at all, a blank name with a tab open,
        // a real name with no tab.
        QTest::newRow("no document") << QString() << false;
        QTest::newRow("blank name") << QStringLiteral("  ") << true;
        QTest::newRow("name without an active tab") << QStringLiteral("/cnc/O1.nc") << false;
    }

    void editorButtonNeedsAnActiveDocument()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, tabActive);
        ScriptedDialogs dialogs;
        setDocument(fileName, tabActive);
        makeDispatch().SpeedButton31Click();
        QCOMPARE(dialogs.shownTexts(), QStringList {QStringLiteral("INFORMATION: Please open File to transfer.")});
        QVERIFY(m_calls.isEmpty());
    }

    void editorButtonSendsTheSavedFileOnly()
    {
        ScriptedDialogs dialogs;
        TransferDispatch dispatch = makeDispatch();

        // A new document never saved has no file: nothing happens, nothing is
        // said, even when the working directory holds a file of that name.
        setDocument(QStringLiteral("New(1)"), true);
        dispatch.SpeedButton31Click();
        QVERIFY(dialogs.shown().isEmpty());
        QVERIFY(m_calls.isEmpty());
        const QString workingDir = QDir::currentPath();
        // Switching the working directory to the folder of the test files makes the relative name
        // New(1) resolve to a real file written there.
        QVERIFY(QDir::setCurrent(QFileInfo(programFile()).absolutePath()));
        TestFiles::write(m_workbench.currentFileName, "G00 X0\n");
        dispatch.SpeedButton31Click();
        QVERIFY(QFile::remove(m_workbench.currentFileName));
        // Restored so later tests resolve paths as before.
        QDir::setCurrent(workingDir);
        QVERIFY(m_calls.isEmpty());

        // A saved document is named by its full path, and that path is what gets handed over.
        m_workbench.currentFileName = programFile();
        dispatch.SpeedButton31Click();
        QCOMPARE(m_calls.size(), 1);
        QCOMPARE(m_calls[0].file, m_workbench.currentFileName);
        QVERIFY(!m_calls[0].receive);
        QVERIFY(dialogs.shown().isEmpty());
    }

    void receiveHandsOverWithoutAFile()
    {
        ScriptedDialogs dialogs;
        m_workbench.selected = programFile();
        // Receiving ignores the selected file: the call carries an empty file and receive set to
        // true.
        makeDispatch().SpeedButton19Click();
        QCOMPARE(m_calls.size(), 1);
        QCOMPARE(m_calls[0].window, QStringLiteral("directory"));
        QVERIFY(m_calls[0].file.isEmpty());
        QVERIFY(m_calls[0].receive);
        QVERIFY(dialogs.shown().isEmpty());
    }

    void withoutACurrentMachineTheButtonsSaySoAndDoNothing()
    {
        ScriptedDialogs dialogs;
        TransferDispatch dispatch = makeDispatch();
        // Even with a file selected and a document open: the machine comes first.
        m_workbench.selected = programFile();
        // A selection and an open document are both present, so only the missing machine can
        // explain the message.
        setDocument(programFile(), true);
        const QString noMachine = QStringLiteral("INFORMATION: No machine is selected. Please select a machine first.");
        // No machine chosen, or none left current by a switch of register: an empty machine.
        m_workbench.machine = CurrentMachine {};
        dispatch.SpeedButton4Click();
        dispatch.SpeedButton31Click();
        dispatch.SpeedButton19Click();
        // One identical message for each of the three presses.
        QCOMPARE(dialogs.shownTexts(), QStringList(3, noMachine));
        QCOMPARE(dialogs.shown()[0].kind, MessageKind::Information);
        dialogs.clear();
        // A direct transfer call only reports false; the message is the buttons' job.
        QVERIFY(!dispatch.transfer(programFile(), false));
        QVERIFY(dialogs.shown().isEmpty());
        QVERIFY(m_calls.isEmpty());
    }

    void eachTypeGoesToItsWindowWithItsParameters_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("window");
        QTest::newRow("local directory") << QStringLiteral("DIRLOCAL") << QStringLiteral("directory");
        QTest::newRow("network directory") << QStringLiteral("DIRNET") << QStringLiteral("directory");
        QTest::newRow("older network code") << QStringLiteral("DIRREDE") << QStringLiteral("directory");
        QTest::newRow("ftp") << QStringLiteral("FTP") << QStringLiteral("ftp");
        QTest::newRow("serial") << QStringLiteral("SERIAL232") << QStringLiteral("serial");
        // An empty window column means no window is expected; these rows show codes must match
        // exactly, with no case folding and no trimming.
        QTest::newRow("unknown code") << QStringLiteral("USB") << QString();
        QTest::newRow("codes compare exactly") << QStringLiteral("dirlocal") << QString();
        QTest::newRow("no blanks allowed") << QStringLiteral("FTP ") << QString();
    }

    void eachTypeGoesToItsWindowWithItsParameters()
    {
        QFETCH(QString, type);
        QFETCH(QString, window);
        ScriptedDialogs dialogs;
        // Parameters are read by machine id, so each type is paired with a machine registered with
        // that kind of parameters; unknown codes use the directory id.
        const qint64 id = window == u"ftp" ? m_ftpId : window == u"serial" ? m_serialId : m_directoryId;
        m_workbench.machine = machineOf(id, type);
        const QString file = programFile();
        // transfer returns true exactly when a window is expected.
        QCOMPARE(makeDispatch().transfer(file, false), !window.isEmpty());
        QVERIFY(dialogs.shown().isEmpty());
        if (window.isEmpty()) {
            QVERIFY(m_calls.isEmpty());
            // For an unknown code nothing is read, so MachineDir stays as machineOf left it,
            // empty.
            QVERIFY(m_workbench.machine.MachineDir.isEmpty());
            return;
        }
        QCOMPARE(m_calls.size(), 1);
        const Call &call = m_calls[0];
        QCOMPARE(call.window, window);
        QCOMPARE(call.file, file);
        // The number comes from the current machine, not from the register row, whose numbers are
        // 1 to 3.
        QCOMPARE(call.machine.Number, QStringLiteral("7"));
        if (window == u"directory") {
            QCOMPARE(call.machine.MachineDir, QStringLiteral("/mnt/mill/"));
        } else if (window == u"ftp") {
            QCOMPARE((QStringList {call.machine.FtpHost, call.machine.FtpPort, call.machine.FtpUser,
                                   call.machine.FtpPassword, call.machine.FtpDirectory}),
                     (QStringList {QStringLiteral("10.0.0.5"), QStringLiteral("21"), QStringLiteral("cnc"),
                                   QStringLiteral("secret"), QStringLiteral("progs")}));
        } else {
            QCOMPARE((QStringList {call.machine.SerialPort, call.machine.SerialSpeed, call.machine.SerialDataBits,
                                   call.machine.SerialParity, call.machine.SerialStopBits, call.machine.SerialFlow}),
                     (QStringList {QStringLiteral("COM2"), QStringLiteral("12"), QStringLiteral("4"),
                                   QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("3")}));
        }
        // The current machine keeps what was read, for the windows that read it again.
        QCOMPARE(m_workbench.machine.MachineDir, call.machine.MachineDir);
        // The workbench's machine carries the same values the window was given.
        QCOMPARE(m_workbench.machine.FtpHost, call.machine.FtpHost);
        QCOMPARE(m_workbench.machine.SerialPort, call.machine.SerialPort);
    }

    void parametersAreReadAgainForEveryTransfer()
    {
        ScriptedDialogs dialogs;
        TransferDispatch dispatch = makeDispatch();
        dispatch.SpeedButton19Click();
        // The directory row is changed between two presses, and the second press must see the new
        // value; it is restored afterwards so later tests still read /mnt/mill/.
        QVERIFY(m_database->updatePathParameters(m_directoryId, {QStringLiteral("/mnt/mill-2/")}));
        dispatch.SpeedButton19Click();
        QVERIFY(m_database->updatePathParameters(m_directoryId, {QStringLiteral("/mnt/mill/")}));
        QCOMPARE(m_calls.size(), 2);
        QCOMPARE(m_calls[0].machine.MachineDir, QStringLiteral("/mnt/mill/"));
        QCOMPARE(m_calls[1].machine.MachineDir, QStringLiteral("/mnt/mill-2/"));

        // A machine without a parameter row reads an empty directory, not the last one.
        m_workbench.machine = machineOf(m_ftpId, QStringLiteral("DIRNET"));
        // A stale value is planted first, so an empty result shows the field was overwritten
        // rather than left in place.
        m_workbench.machine.MachineDir = QStringLiteral("/stale/");
        dispatch.SpeedButton19Click();
        QCOMPARE(m_calls.size(), 3);
        QVERIFY(m_calls[2].machine.MachineDir.isEmpty());
        QVERIFY(dialogs.shown().isEmpty());
    }

    void aDatabaseErrorShowsTheStandardBoxAndNoWindow()
    {
        ScriptedDialogs dialogs;
        {
            // A separate, named connection to the same file renames the table behind the
            // dispatch's own connection.
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("breaker"));
            other.setDatabaseName(m_settings.DatabasePath);
            QVERIFY(other.open());
            // The rename is never undone, so any test placed after this one would read serial
            // parameters from a missing table.
            QVERIFY(QSqlQuery(other).exec(QStringLiteral("ALTER TABLE VORN_SERIAL RENAME TO VORN_SERIAL_OLD")));
            other.close();
        }
        // Called after the block has destroyed the other handle, so the named connection is no
        // longer in use when it is removed.
        QSqlDatabase::removeDatabase(QStringLiteral("breaker"));
        m_workbench.machine = machineOf(m_serialId, QStringLiteral("SERIAL232"));
        m_workbench.selected = programFile();
        // The serial machine makes the button reach the serial parameter read, which now fails.
        makeDispatch().SpeedButton4Click();
        QVERIFY(m_calls.isEmpty());
        QCOMPARE(dialogs.shown().size(), 1);
        QCOMPARE(dialogs.shown()[0].kind, MessageKind::Error);
        QCOMPARE(dialogs.shown()[0].title, QStringLiteral("VORN - Transfer"));
        // The error text must name the failing table; it is printed if the check fails.
        QVERIFY2(dialogs.shown()[0].text.contains(QStringLiteral("VORN_SERIAL")), qPrintable(dialogs.shown()[0].text));
    }
};

// The class is declared in this source file, so its moc output is included here for Q_OBJECT to
// build.
QTEST_MAIN(TransferDispatchTest)
#include "TransferDispatchTest.moc"
