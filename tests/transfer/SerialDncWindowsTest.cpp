/*
 * Qt Test cases that drive the serial send window and the serial receive window against a
 * ScriptedMachine on a pseudo-terminal, each window given a DNC profile through an injected
 * loader. Tests that need the line call startMachine first; it maps COM3 to the terminal in the
 * transfer ini and installs a fresh register's log store, and cleanup tears this down after every
 * test. initTestCase builds the program directory and the one current machine record all tests
 * share. Windows are driven through child widgets found by object name and through scripted dialog
 * answers. Results are checked against what the window shows, the bytes the machine counted,
 * DncSendStream::frame output and the rows in the transfer log.
 */
#include "base/ProgramSettings.h"
#include "dnc/DncSendStream.h"
#include "i18n/ApplyLanguage.h"
#include "i18n/Catalogue.h"
#include "machines/CurrentMachine.h"
#include "machines/TDataModule1.h"
#include "support/FakeWorkbench.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedMachine.h"
#include "support/TestFiles.h"
#include "transfer/TForm_Transfer_SERIAL232.h"
#include "transfer/TForm_Transfer_SERIAL232_R.h"
#include "transfer/TransferLog.h"
#include "transfer/TransferLogStore.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

/// The serial send and receive windows with a DNC line profile: drip-feed
/// and restarts, the pre-send check and listen mode, against a scripted
/// machine at the far end of a pseudo-terminal.
class SerialDncWindowsTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    FakeWorkbench m_workbench;
    // A reference into the workbench's own settings, so paths set here are the ones the windows
    // read.
    ProgramSettings &m_settings = m_workbench.settingsValue;
    CurrentMachine m_current;
    QString m_programs;
    std::unique_ptr<ScriptedMachine> m_machine;
    std::unique_ptr<TDataModule1> m_register;
    std::unique_ptr<TransferLogStore> m_log;

    /// A machine at the other end of COM3, and a register whose transfer log the windows write.
    bool startMachine()
    {
        // Returns false when no pseudo-terminal could be opened; callers then skip the test.
        m_machine = std::make_unique<ScriptedMachine>();
        if (!m_machine->isOpen()) {
            return false;
        }
        // The current machine's SerialPort is COM3, so this mapping makes the windows open the
        // machine's device instead of a real port.
        TestFiles::write(m_settings.transferIniPath(), "[COMPORTS]\nCOM3=" + m_machine->devicePath().toUtf8() + "\n");
        m_register = std::make_unique<TDataModule1>();
        // The pre-increment gives each test its own database file (register-1.db, then
        // register-2.db, ...), so logRows starts empty in every test.
        if (!m_register->createDatabase(m_dir.filePath(u"register-%1.db"_s.arg(++m_registers)))) {
            return false;
        }
        m_log = std::make_unique<TransferLogStore>(*m_register);
        // A process-wide store; cleanup clears it before m_log is destroyed so no window writes
        // through a dangling pointer.
        TransferLog::setStore(m_log.get());
        return true;
    }

    // Counter behind the register file names; it only grows over the test run.
    int m_registers = 0;

    // Reads the whole log oldest first, so rows[0] is the earliest transfer; on a failed select it
    // warns and returns whatever was filled, which makes the size checks fail.
    QList<TransferRecord> logRows()
    {
        QList<TransferRecord> rows;
        TransferLogFilter oldestFirst;
        oldestFirst.newestFirst = false;
        if (!m_log->select(oldestFirst, rows)) {
            qWarning() << m_log->errorString();
        }
        return rows;
    }

    /// A loader that gives every machine \a profile, counting its calls.
    DncProfileLoader loaderOf(const DncProfile &profile)
    {
        // Always succeeds and ignores the error pointer; it records the Id it was asked for so a
        // test can check the window loaded the current machine's profile.
        return [this, profile](const CurrentMachine &machine, DncProfile &out, QString *) {
            m_loadedFor = machine.Id;
            out = profile;
            return true;
        };
    }
    QString m_loadedFor;

    // Writes the bytes into the programs directory and returns the full path the windows are
    // given.
    QString program(const QString &name, const QByteArray &bytes)
    {
        const QString path = QDir(m_programs).filePath(name);
        TestFiles::write(path, bytes);
        return path;
    }

    // findChild returns null when no child has that name; the tests dereference the result
    // directly.
    static QPushButton *button(QWidget &window, const QString &name) { return window.findChild<QPushButton *>(name); }
    static QLineEdit *edit(QWidget &window, const QString &name) { return window.findChild<QLineEdit *>(name); }

private Q_SLOTS:
    void initTestCase()
    {
        Catalogue::current().load(u"EN"_s);
        // The trailing slash matters because other paths are built by appending to ProgramDir, as
        // HelpDir is on the next line.
        m_settings.ProgramDir = m_dir.path() + u'/';
        m_settings.HelpDir = m_settings.ProgramDir + u"Help/EN/"_s;
        QDir(m_dir.path()).mkpath(u"Help/EN"_s);
        QDir(m_dir.path()).mkpath(u"cnc"_s);
        m_programs = m_dir.filePath(u"cnc/"_s);
        // The Id "7" is what the loader records and what a log row holds as machineId 7.
        m_current.Id = u"7"_s;
        m_current.Number = u"70"_s;
        m_current.TransferType = u"SERIAL232"_s;
        m_current.ProgramsDir = m_programs;
        m_current.SerialPort = u"COM3"_s;
        m_current.SerialSpeed = u"13"_s; // 115200
        m_current.SerialDataBits = u"4"_s;
        m_current.SerialParity = u"3"_s;
        m_current.SerialStopBits = u"2"_s;
        m_current.SerialFlow = u"4"_s; // XON/XOFF
    }

    void cleanup()
    {
        // Unset the global store first, then stop the machine, then free the log before the
        // register it was built on.
        TransferLog::setStore(nullptr);
        if (m_machine) {
            m_machine->stop();
        }
        m_machine.reset();
        m_log.reset();
        m_register.reset();
    }

    void aDripFeedFromLineNArrivesByteExactWhileTheMachineHoldsTheLine()
    {
        if (!startMachine()) {
            QSKIP("no pseudo-terminal");
        }
        QByteArray text = "%\nO0012 (BRACKET)\n(T1 D10)\nN10 G90 G54\nN20 T1 M6\n";
        for (int n = 30; n < 3000; n += 10) {
            // Blocks N30 to N2990 in steps of 10; X is n mod 97 plus .5, so N30 gives X30.5 and
            // N100 gives X3.5.
            text += "N" + QByteArray::number(n) + " G1 X" + QByteArray::number(n % 97) + ".5 Y1. F500\n";
        }
        text += "M30\n%\n";
        const QString path = program(u"O0012.nc"_s, text);
        DncProfile profile;
        profile.dripFeed = true;
        profile.endOfBlock = DncEndOfBlock::CrLf;
        // The escaped \n in the restart text is framed as a bare LF, while ordinary block ends
        // become CRLF, as the prefix check below shows.
        profile.restartText = u"(RESTART)\\n"_s;
        // A small buffer, and dwells that hold the line for a while.
        ScriptedMachine::Flow flow;
        flow.emptyRate = 8000;
        flow.dwellEveryMs = 600;
        flow.dwellMs = 300;
        const QByteArray expected = DncSendStream::frame(text, profile, 6);
        QVERIFY(expected.startsWith("%\r\nO0012 (BRACKET)\r\n(T1 D10)\r\n(RESTART)\nN30 G1 X30.5 Y1. F500\r\n"));
        m_machine->start(flow, expected.size());

        ScriptedDialogs dialogs;
        TForm_Transfer_SERIAL232 window(m_workbench);
        ApplyLanguage({&window}, Catalogue::current());
        window.setProfileLoader(loaderOf(profile));
        window.session().setHoldThreshold(100);
        QVERIFY(window.prepareSend(m_current, path));
        QCOMPARE(m_loadedFor, u"7"_s);
        // The labels are read after ApplyLanguage, so these are the English catalogue texts; the
        // start line field defaults to 1.
        QCOMPARE(window.findChild<QLabel *>(u"Label15"_s)->text(), u"Start at Line :"_s);
        QCOMPARE(edit(window, u"Edit15"_s)->text(), u"1"_s);
        QStringList whileHeld;
        // Records the status text each time the session reports it is waiting on the machine, to
        // prove a hold was both seen and shown.
        connect(&window.session(), &DncSession::waitingForMachine, &window, [&](bool waiting) {
            if (waiting) {
                whileHeld << window.statusText();
            }
        });
        edit(window, u"Edit15"_s)->setText(u"6"_s);
        button(window, u"BitBtn1"_s)->click();
        // With drip-feed on, the click runs the DNC session and leaves the plain sender idle; the
        // default-profile test checks the reverse.
        QVERIFY(window.session().isRunning());
        QVERIFY(!window.sender().isRunning());
        // Progress during a drip-feed adds " - line " to the status; at that moment it reads
        // either as sending or as waiting.
        QTRY_VERIFY_WITH_TIMEOUT(window.statusText().contains(u" - line "_s), 20000);
        QVERIFY(window.statusText().startsWith(u"Sending File \""_s + path + u'"')
                || window.statusText().startsWith(u"Waiting for the machine"_s));
        // The failure message prints the last status, and the 60 s limit leaves room for the
        // dwells.
        QTRY_VERIFY2_WITH_TIMEOUT(!window.isSending(), qPrintable(window.statusText()), 60000);
        QCOMPARE(dialogs.shownTexts(), QStringList {u"INFORMATION: The File \""_s + path + u"\" Successfully sent."_s});
        QCOMPARE(window.result(), int(QDialog::Accepted));
        // The window's success is checked first; the byte comparison then waits until the machine
        // has counted the whole framed stream.
        QVERIFY(ScriptedMachine::waitFor([&] { return m_machine->counts().received >= expected.size(); }, 20s));
        QCOMPARE(m_machine->received(), expected);
        // The flow uses XON/XOFF, so a positive xoff count shows the machine really paused the
        // line during the send.
        QVERIFY(m_machine->counts().xoffs > 0);
        QVERIFY(!whileHeld.isEmpty());
        QVERIFY2(whileHeld.front().startsWith(u"Waiting for the machine to accept data..."_s),
                 qPrintable(whileHeld.front()));

        const QList<TransferRecord> rows = logRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.front().result, TransferResult::Done);
        QCOMPARE(rows.front().machineId, qint64(7));
        // The log message names the line the send started from.
        QVERIFY2(rows.front().message.contains(u"from line 6"_s), qPrintable(rows.front().message));
    }

    void cancelStopsADripFeedAndItsRowSaysCancelled()
    {
        if (!startMachine()) {
            QSKIP("no pseudo-terminal");
        }
        // 400 KB is large enough that the send is still running when cancel is clicked.
        const QString path = program(u"O4711.nc"_s, ScriptedMachine::sampleProgram(400 * 1024));
        DncProfile profile;
        profile.dripFeed = true;
        ScriptedMachine::Flow flow;
        flow.emptyRate = 8000; // about a minute for the whole program
        m_machine->start(flow);

        ScriptedDialogs dialogs;
        TForm_Transfer_SERIAL232 window(m_workbench);
        window.setProfileLoader(loaderOf(profile));
        QVERIFY(window.prepareSend(m_current, path));
        button(window, u"BitBtn1"_s)->click();
        // Cancel only after real bytes went out and line progress is shown, so the cancel hits a
        // running drip-feed.
        QVERIFY(ScriptedMachine::waitFor([&] { return m_machine->counts().received > 2000; }, 20s));
        QTRY_VERIFY_WITH_TIMEOUT(window.statusText().contains(u" - line "_s), 20000);
        button(window, u"BitBtn3"_s)->click();
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.shownTexts().size(), 1, 20000);
        QCOMPARE(dialogs.shownTexts(), QStringList {u"INFORMATION: Operation Cancelled."_s});
        QCOMPARE(window.statusText(), u"Operation Cancelled....."_s);
        QCOMPARE(window.result(), int(QDialog::Rejected));
        QVERIFY(!window.isSending());
        // The progress label is reset to 0% after a cancel.
        QCOMPARE(window.findChild<QLabel *>(u"Label14"_s)->text(), u"0%"_s);

        const QList<TransferRecord> rows = logRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.front().result, TransferResult::Cancelled);
        // The cancelled row logs a partial byte count, more than zero and less than the whole
        // program.
        QVERIFY(rows.front().bytes > 0);
        QVERIFY(rows.front().bytes < 400 * 1024);
        // Nothing more goes once the line is let go.
        const qint64 received = m_machine->counts().received;
        QTest::qWait(500);
        QCOMPARE(m_machine->counts().received, received);
    }

    void theCheckListsALowerCaseLetterAndTheOperatorDecides()
    {
        if (!startMachine()) {
            QSKIP("no pseudo-terminal");
        }
        const QByteArray text = "%\nO0100\nN10 G90\nN20 g01 X1.\nM30\n%\n";
        const QString path = program(u"O0100.nc"_s, text);
        DncProfile profile;
        // Iso840 is the character set this test expects to refuse lower-case letters.
        profile.characterSet = DncCharacterSet::Iso840;
        m_machine->start(ScriptedMachine::Flow::roomy());

        ScriptedDialogs dialogs;
        TForm_Transfer_SERIAL232 window(m_workbench);
        window.setProfileLoader(loaderOf(profile));
        QVERIFY(window.prepareSend(m_current, path));
        const QString question
            = u"QUESTION: The check found 1 problems that may raise an alarm on the control.\n"
              "Line 4, column 5: the lower-case letter \"g\" (0x67) is not accepted by the control.\n\n"
              "Send the program anyway?"_s;

        // Cancel: nothing goes, and the window stays for another try.
        dialogs.answerNext(UserDialogs::Answer::No);
        button(window, u"BitBtn1"_s)->click();
        // The check runs after the click returns, so the window is in its checking state with that
        // status before any question appears.
        QVERIFY(window.isChecking());
        QCOMPARE(window.statusText(), u"Checking the program..."_s);
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.shownTexts().size(), 1, 20000);
        QCOMPARE(dialogs.shownTexts(), QStringList {question});
        QCOMPARE(dialogs.shown().front().kind, MessageKind::Question);
        QCOMPARE(window.statusText(), u"The program was not sent."_s);
        QVERIFY(!window.isSending());
        // After a No the send button is enabled again, and the 300 ms wait shows no byte reached
        // the machine and nothing was logged.
        QVERIFY(button(window, u"BitBtn1"_s)->isEnabled());
        QTest::qWait(300);
        QCOMPARE(m_machine->counts().received, 0);
        QVERIFY(logRows().isEmpty());

        // Send anyway: the program goes as it is.
        dialogs.clear();
        dialogs.answerNext(UserDialogs::Answer::Yes);
        button(window, u"BitBtn1"_s)->click();
        QTRY_COMPARE_WITH_TIMEOUT(window.result(), int(QDialog::Accepted), 20000);
        QCOMPARE(dialogs.shownTexts(),
                 (QStringList {question, u"INFORMATION: The File \""_s + path + u"\" Successfully sent."_s}));
        // The lower-case g is sent unchanged; every LF becomes CRLF.
        const QByteArray expected = "%\r\nO0100\r\nN10 G90\r\nN20 g01 X1.\r\nM30\r\n%\r\n";
        QVERIFY(ScriptedMachine::waitFor([&] { return m_machine->counts().received >= expected.size(); }, 20s));
        QCOMPARE(m_machine->received(), expected);
    }

    void aProgramTheCheckPassesGoesWithoutAQuestion()
    {
        if (!startMachine()) {
            QSKIP("no pseudo-terminal");
        }
        const QByteArray text = "%\nO0101\nN10 G90 G01 X1.\nM30\n%\n";
        const QString path = program(u"O0101.nc"_s, text);
        DncProfile profile;
        profile.characterSet = DncCharacterSet::Iso840;
        // The longest line, "N10 G90 G01 X1.", is 15 characters, well under 40, so the check finds
        // nothing and no question is shown.
        profile.maxLineLength = 40;
        m_machine->start(ScriptedMachine::Flow::roomy());

        ScriptedDialogs dialogs;
        TForm_Transfer_SERIAL232 window(m_workbench);
        window.setProfileLoader(loaderOf(profile));
        QVERIFY(window.prepareSend(m_current, path));
        button(window, u"BitBtn1"_s)->click();
        QTRY_COMPARE_WITH_TIMEOUT(window.result(), int(QDialog::Accepted), 20000);
        QCOMPARE(dialogs.shownTexts(), QStringList {u"INFORMATION: The File \""_s + path + u"\" Successfully sent."_s});
    }

    // Needs no machine: cancelling ends the window before any byte could be sent.
    void aBigProgramIsCheckedWhileTheWindowStaysResponsive()
    {
        // 40 MB of program: the check takes a while, the window's events go on meanwhile.
        const QString path = program(u"BIG.nc"_s, ScriptedMachine::sampleProgram(40 * 1024 * 1024));
        DncProfile profile;
        profile.characterSet = DncCharacterSet::Iso840;
        ScriptedDialogs dialogs;
        TForm_Transfer_SERIAL232 window(m_workbench);
        window.setProfileLoader(loaderOf(profile));
        QVERIFY(window.prepareSend(m_current, path));
        int ticks = 0;
        QTimer tick;
        // Counts timer ticks only while checking, so a positive count proves the event loop ran
        // during the check.
        connect(&tick, &QTimer::timeout, [&] { ticks += window.isChecking() ? 1 : 0; });
        tick.start(1);
        button(window, u"BitBtn1"_s)->click();
        QVERIFY(window.isChecking());
        // Cancel while it checks: the window closes at once and nothing is asked or sent.
        QTRY_VERIFY_WITH_TIMEOUT(ticks > 0, 20000);
        button(window, u"BitBtn3"_s)->click();
        // Compared right after the click, without waiting, to show the window is rejected at once;
        // the check itself may keep running until the wait below.
        QCOMPARE(window.result(), int(QDialog::Rejected));
        QTRY_VERIFY_WITH_TIMEOUT(!window.isChecking(), 60000);
        QTest::qWait(100);
        QVERIFY(dialogs.shownTexts().isEmpty());
        QVERIFY(!window.isSending());
        // Deletes the 40 MB file, since the temporary directory is kept for the whole test run.
        QFile::remove(path);
    }

    void aBadStartLineIsRefused()
    {
        ScriptedDialogs dialogs;
        TForm_Transfer_SERIAL232 window(m_workbench);
        const QString path = program(u"O0102.nc"_s, "%\nN10 G90\n%\n");
        QVERIFY(window.prepareSend(m_current, path));
        // Zero fails the whole-number-from-1 rule; the error is shown synchronously in the click,
        // so no QTRY is needed.
        edit(window, u"Edit15"_s)->setText(u"0"_s);
        button(window, u"BitBtn1"_s)->click();
        QCOMPARE(dialogs.shownTexts(), QStringList {u"ERROR: The start line must be a whole number from 1 on."_s});
        QVERIFY(!window.isSending());
        QVERIFY(button(window, u"BitBtn1"_s)->isEnabled());
    }

    void aStartLineBeyondTheProgramSaysSoAndIsLogged()
    {
        if (!startMachine()) {
            QSKIP("no pseudo-terminal");
        }
        // The program has 5 lines ("%", O0105, N10, M30, "%"), so a start at 99 is past its end.
        const QString path = program(u"O0105.nc"_s, "%\nO0105\nN10 G90\nM30\n%\n");
        m_machine->start(ScriptedMachine::Flow::roomy());
        ScriptedDialogs dialogs;
        TForm_Transfer_SERIAL232 window(m_workbench);
        QVERIFY(window.prepareSend(m_current, path));
        edit(window, u"Edit15"_s)->setText(u"99"_s);
        button(window, u"BitBtn1"_s)->click();
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.shownTexts().size(), 1, 20000);
        const QString reason
            = u"the send failed: The send was to start at line 99, but the program has only 5 lines."_s;
        QCOMPARE(dialogs.shownTexts(),
                 QStringList {u"ERROR: Failure during serial transfer. Form will be closed.\n\n"_s + reason});
        QCOMPARE(dialogs.shown().front().kind, MessageKind::Error);
        // The status line holds the bare reason, while the dialog adds the serial failure heading
        // in front.
        QCOMPARE(window.statusText(), reason);
        QCOMPARE(window.result(), int(QDialog::Rejected));
        const QList<TransferRecord> rows = logRows();
        QCOMPARE(rows.size(), 1);
        // The refused start line still produces one Failed row.
        QCOMPARE(rows.front().result, TransferResult::Failed);
    }

    void theDefaultProfileSendsAsThePlainWindowDoes()
    {
        if (!startMachine()) {
            QSKIP("no pseudo-terminal");
        }
        const QString path = program(u"O0103.nc"_s, "%\nN10 G00\n%\n");
        m_machine->start(ScriptedMachine::Flow::roomy());
        ScriptedDialogs dialogs;
        TForm_Transfer_SERIAL232 window(m_workbench);
        // A default profile has no drip-feed, so the click uses the plain sender rather than the
        // DNC session.
        window.setProfileLoader(loaderOf(DncProfile()));
        QVERIFY(window.prepareSend(m_current, path));
        button(window, u"BitBtn1"_s)->click();
        QVERIFY(window.sender().isRunning());
        QVERIFY(!window.session().isRunning());
        QCOMPARE(window.statusText(), QString(u"Sending File \""_s + path + u'"'));
        QTRY_COMPARE_WITH_TIMEOUT(window.result(), int(QDialog::Accepted), 20000);
        // 15 is the framed length: "%\r\n" (3) plus "N10 G00\r\n" (9) plus "%\r\n" (3).
        QVERIFY(ScriptedMachine::waitFor([&] { return m_machine->counts().received >= 15; }, 20s));
        QCOMPARE(m_machine->received(), QByteArray("%\r\nN10 G00\r\n%\r\n"));
    }

    void aProfileTheRegisterCannotGiveStopsTheSend()
    {
        ScriptedDialogs dialogs;
        TForm_Transfer_SERIAL232 window(m_workbench);
        // A failing loader: the window shows its error text as the whole dialog and does not start
        // a send.
        window.setProfileLoader([](const CurrentMachine &, DncProfile &, QString *error) {
            *error = u"database is locked"_s;
            return false;
        });
        const QString path = program(u"O0104.nc"_s, "%\nN10 G90\n%\n");
        QVERIFY(window.prepareSend(m_current, path));
        button(window, u"BitBtn1"_s)->click();
        QCOMPARE(dialogs.shownTexts(), QStringList {u"database is locked"_s});
        QVERIFY(!window.isSending());
    }

    void listenModeSavesProgramsUnderFreeNamesAndAnswersRequests()
    {
        if (!startMachine()) {
            QSKIP("no pseudo-terminal");
        }
        // Emptying the directory guarantees O1234.nc is free, so the first received program takes
        // that exact name.
        QDir(m_programs).removeRecursively();
        QDir().mkpath(m_programs);
        const QByteArray requested = "%\nO0777 (ASKED FOR)\nN10 G0 X0\nM30\n%\n";
        // The file a later request from the machine asks for by name.
        program(u"P777.nc"_s, requested);
        DncProfile profile;
        profile.receiveSilenceMs = 300;
        m_machine->start(ScriptedMachine::Flow::roomy());

        ScriptedDialogs dialogs;
        TForm_Transfer_SERIAL232_R window(m_workbench);
        ApplyLanguage({&window}, Catalogue::current());
        window.setProfileLoader(loaderOf(profile));
        QVERIFY(window.prepareReceive(m_current));
        auto *listen = window.findChild<QCheckBox *>(u"CheckBox1"_s);
        QVERIFY(listen);
        QCOMPARE(listen->text(), u"&Listen"_s);
        listen->click();
        QVERIFY(window.isListening());
        QVERIFY(listen->isChecked());
        // While listening, the single-reception button is disabled.
        QVERIFY(!button(window, u"BitBtn2"_s)->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(window.statusText(), u"listening"_s, 20000);

        const QByteArray punched = "%\nO1234 (FLANGE)\nN10 G0 X0 Y0\nM30\n%\n";
        QVERIFY(m_machine->punch(punched));
        const QString first = QDir(m_programs).filePath(u"O1234.nc"_s);
        QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo::exists(first), qPrintable(window.statusText()), 20000);
        // Edit8 shows the name the program was saved under, and Memo1 shows its text.
        QTRY_COMPARE_WITH_TIMEOUT(edit(window, u"Edit8"_s)->text(), u"O1234.nc"_s, 20000);
        QCOMPARE(TestFiles::read(first), punched);
        QVERIFY(window.findChild<QPlainTextEdit *>(u"Memo1"_s)->toPlainText().contains(u"O1234 (FLANGE)"_s));
        QCOMPARE(window.statusText(),
                 u"received program saved as \""_s + first + u"\" ("_s + QString::number(punched.size())
                     + u" bytes)"_s);

        const QByteArray again = "%\nO1234 (FLANGE, SECOND OP)\nN10 G0 X5 Y5\nM30\n%\n";
        QVERIFY(m_machine->punch(again));
        // The same program number again: the first file is kept, and the new one gets the next
        // free name with " (2)".
        const QString second = QDir(m_programs).filePath(u"O1234 (2).nc"_s);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(second), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(edit(window, u"Edit8"_s)->text(), u"O1234 (2).nc"_s, 20000);
        QCOMPARE(TestFiles::read(second), again);
        QCOMPARE(TestFiles::read(first), punched);
        QVERIFY(window.findChild<QPlainTextEdit *>(u"Memo1"_s)->toPlainText().contains(u"SECOND OP"_s));
        // The memo is replaced by the newest program, not appended to.
        QVERIFY(!window.findChild<QPlainTextEdit *>(u"Memo1"_s)->toPlainText().contains(u"O1234 (FLANGE)"_s));

        // A request is answered with the program from the machine's directory.
        m_machine->clear();
        QVERIFY(m_machine->punch("(PRG=P777.nc)\r\n"));
        // Framed with no start line, since the request asks for the whole program.
        const QByteArray answer = DncSendStream::frame(requested, profile);
        QVERIFY(ScriptedMachine::waitFor([&] { return m_machine->counts().received >= answer.size(); }, 20s));
        QCOMPARE(m_machine->received(), answer);
        QTRY_VERIFY_WITH_TIMEOUT(window.statusText().startsWith(u"sent \""_s), 20000);

        // Cancel ends listening cleanly and closes the window; nothing is asked.
        button(window, u"BitBtn3"_s)->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window.isListening(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(window.result(), int(QDialog::Rejected), 20000);
        // Cancel also unchecks the listen box and ends with the status "stopped".
        QVERIFY(!listen->isChecked());
        QVERIFY(dialogs.shownTexts().isEmpty());
        QCOMPARE(window.statusText(), u"stopped"_s);

        const QList<TransferRecord> rows = logRows();
        // Two receives logged in order, then the answered request as a completed send.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].direction, TransferDirection::Receive);
        QCOMPARE(rows[0].file, first);
        QCOMPARE(rows[1].file, second);
        QCOMPARE(rows[2].direction, TransferDirection::Send);
        QCOMPARE(rows[2].result, TransferResult::Done);
    }

    void listeningCanBeTurnedOffAndTheWindowReceivesAsBefore()
    {
        if (!startMachine()) {
            QSKIP("no pseudo-terminal");
        }
        m_machine->start(ScriptedMachine::Flow::roomy());
        ScriptedDialogs dialogs;
        TForm_Transfer_SERIAL232_R window(m_workbench);
        window.setProfileLoader(loaderOf(DncProfile()));
        QVERIFY(window.prepareReceive(m_current));
        auto *listen = window.findChild<QCheckBox *>(u"CheckBox1"_s);
        listen->click();
        QVERIFY(window.isListening());
        listen->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window.isListening(), 20000);
        // Turning listening off reverses the checkbox and re-enables the single-reception button
        // without closing the window.
        QTRY_VERIFY(!listen->isChecked());
        QVERIFY(listen->isEnabled());
        QVERIFY(button(window, u"BitBtn2"_s)->isEnabled());
        // The result is still Rejected, meaning the window was never accepted by the toggle.
        QCOMPARE(window.result(), int(QDialog::Rejected));

        // Still open for a single reception as before.
        window.receiver().setIdleInterval(100);
        button(window, u"BitBtn2"_s)->click();
        QVERIFY(m_machine->punch("%\r\nO9\r\n%\r\n"));
        QTRY_COMPARE_WITH_TIMEOUT(window.statusText(), u"CNC File Data Received successfully."_s, 20000);
        // A single reception keeps the bytes as received, CRLFs included.
        QCOMPARE(window.receiver().data(), QByteArray("%\r\nO9\r\n%\r\n"));
        QVERIFY(dialogs.shownTexts().isEmpty());
    }
};

// Creates the application and runs every private slot as a test; the moc include is needed because
// the Q_OBJECT class lives in this .cpp.
QTEST_MAIN(SerialDncWindowsTest)
#include "SerialDncWindowsTest.moc"
