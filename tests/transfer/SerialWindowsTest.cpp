/*
 * Drives the serial send window TForm_Transfer_SERIAL232 and the receive window
 * TForm_Transfer_SERIAL232_R through their buttons, against a socat pseudo-terminal pair whose
 * other end a QSerialPort plays the machine. A FakeWorkbench supplies the program settings.
 * startLine writes a transfer ini that maps COM3 to our end of the pair, so each window reaches
 * the pair through the machine's COM3 setting. ScriptedDialogs records every message box with its
 * kind and feeds queued answers and file choices. Each test can therefore compare the exact texts
 * an operator would see, the window's result and whether its line was closed. Some tests also plug
 * in a HeldDrain, scripted error counters or a TransferLogStore.
 */
#include "base/ProgramSettings.h"
#include "i18n/ApplyLanguage.h"
#include "i18n/Catalogue.h"
#include "machines/CurrentMachine.h"
#include "machines/TDataModule1.h"
#include "support/FakeWorkbench.h"
#include "support/HeldDrain.h"
#include "support/PseudoTerminalPair.h"
#include "support/ScriptedCounters.h"
#include "support/ScriptedDialogs.h"
#include "support/TestFiles.h"
#include "transfer/SerialLinePanel.h"
#include "transfer/TForm_Transfer_SERIAL232.h"
#include "transfer/TForm_Transfer_SERIAL232_R.h"
#include "transfer/TransferLog.h"
#include "transfer/TransferLogStore.h"
#include "widgets/HelpPages.h"
#include "widgets/Ribbon.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <fcntl.h>
#include <memory>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

/// The serial send and receive windows against a scripted machine at the
/// other end of a socat pseudo-terminal pair.
class SerialWindowsTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_machineEnd;
    std::unique_ptr<PseudoTerminalPair> m_pair;
    QSerialPort m_machine;
    QByteArray m_received;
    FakeWorkbench m_workbench;
    // A reference into m_workbench's settings. It is declared after m_workbench, so it binds to an
    // object that is already constructed.
    ProgramSettings &m_settings = m_workbench.settingsValue;
    // The machine every window is prepared with. Its codes are set once in initTestCase, and a
    // test copies it when it needs a variant.
    CurrentMachine m_current;

    /// Starts the pair: COM3 is our end, the test plays the machine at the other.
    bool startLine()
    {
        // Returns false, and so makes the caller skip, when socat is missing, when the pair will
        // not start or when the machine end will not open.
        if (!PseudoTerminalPair::available()) {
            return false;
        }
        m_pair = std::make_unique<PseudoTerminalPair>(m_dir.path());
        // Removes any device links a previous pair may have left under the same names before start
        // creates them again.
        QFile::remove(m_pair->end());
        QFile::remove(m_pair->otherEnd());
        // The windows look up COM3 in this ini, so it must name the new pair's end before any
        // window opens the line.
        TestFiles::write(m_settings.transferIniPath(), "[COMPORTS]\nCOM3=" + m_pair->end().toUtf8() + "\n");
        if (!m_pair->start()) {
            return false;
        }
        m_machineEnd = m_pair->otherEnd();
        // Each new line starts with no received bytes.
        m_received.clear();
        m_machine.setPortName(m_machineEnd);
        return m_machine.open(QIODevice::ReadWrite);
    }

    void stopLine()
    {
        // Also called from cleanup after every test, including tests that never started a line;
        // resetting an empty unique_ptr does nothing.
        m_machine.close();
        m_pair.reset();
    }

    void machineSends(const QByteArray &bytes)
    {
        // Blocks for up to two seconds until the bytes have left the machine's port, so they are
        // on their way before the test's next step.
        m_machine.write(bytes);
        QVERIFY(m_machine.waitForBytesWritten(2000));
    }

    /// Bytes that reached \a device's input and were not read, looked at without reading them.
    static int bytesWaitingAt(const QString &device)
    {
        // Opened read-only and non-blocking without becoming the controlling terminal, so looking
        // neither waits nor takes over the tty. FIONREAD then reports the unread bytes in its
        // input queue without consuming them.
        const int fd = ::open(QFile::encodeName(device).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
        int waiting = 0;
        // Returns 0 when the device cannot be opened.
        if (fd >= 0) {
            ::ioctl(fd, FIONREAD, &waiting);
            ::close(fd);
        }
        return waiting;
    }

    /// A program of about 97 KB with bare LF line ends, ending in M30 and %.
    static QByteArray longProgram()
    {
        // Lines are appended until the program passes 97 KiB, so a send spans several of the
        // sender's 16 KiB blocks.
        QByteArray program = "%\nO1000\n";
        for (int n = 1; program.size() < 97 * 1024; ++n) {
            program += "N" + QByteArray::number(n) + " G01 X" + QByteArray::number(n % 400) + ".5 Y-"
                + QByteArray::number(n % 300) + ".25\n";
        }
        return program + "M30\n%\n";
    }

    // Widgets are found by object name. Each helper returns null when no child of that name and
    // type exists, and the tests dereference the result directly.
    static QWidget *child(QWidget &window, const QString &name) { return window.findChild<QWidget *>(name); }
    static QLineEdit *edit(QWidget &window, const QString &name) { return window.findChild<QLineEdit *>(name); }
    static QLabel *label(QWidget &window, const QString &name) { return window.findChild<QLabel *>(name); }
    static QPushButton *button(QWidget &window, const QString &name) { return window.findChild<QPushButton *>(name); }

private Q_SLOTS:
    void initTestCase()
    {
        // Every dialog and status text below is compared in English.
        Catalogue::current().load(u"EN"_s);
        // ProgramDir ends in a slash because HelpDir is built by appending to it.
        m_settings.ProgramDir = m_dir.path() + u'/';
        m_settings.HelpDir = m_settings.ProgramDir + u"Help/EN/"_s;
        QDir(m_dir.path()).mkpath(u"Help/EN"_s);
        QDir(m_dir.path()).mkpath(u"cnc"_s);
        // Help pages are written where the windows look for them; the send window's help button
        // opens func03.4.3.
        TestFiles::write(m_settings.HelpDir + u"func03.4.3.html"_s, "<html></html>");
        TestFiles::write(m_settings.HelpDir + u"func03.5.3.html"_s, "<html></html>");
        // Id 7 comes back as machineId 7 in the transfer log rows.
        m_current.Id = u"7"_s;
        m_current.ProgramsDir = m_dir.filePath(u"cnc/"_s);
        m_current.SerialPort = u"COM3"_s;
        // The send window shows these codes as 115200 baud, 8 data bits, parity NONE, 1 stop bit
        // and flow NONE.
        m_current.SerialSpeed = u"13"_s;
        m_current.SerialDataBits = u"4"_s;
        m_current.SerialParity = u"3"_s;
        m_current.SerialStopBits = u"2"_s;
        m_current.SerialFlow = u"3"_s;
        // Connected once for the whole suite. m_machine lives as long as the test object, and each
        // startLine only reopens it on the new pair.
        QObject::connect(&m_machine, &QSerialPort::readyRead, this, [this] { m_received += m_machine.readAll(); });
    }

    void cleanup() { stopLine(); }

    void sendWindowShowsTheMachineAndItsFile()
    {
        TForm_Transfer_SERIAL232 window(m_workbench);
        // Applying the language sets the ribbon caption that is checked next.
        ApplyLanguage({&window}, Catalogue::current());
        const QString file = m_dir.filePath(u"O1.nc"_s);
        TestFiles::write(file, "%\n%\n");
        QVERIFY(window.prepareSend(m_current, file));
        QCOMPARE(child(window, u"Ribbon1"_s)->property("caption").toString(),
                 u"VORN Transfer - Vs.2.3.0 - Transfer Program"_s);
        QStringList shown;
        // Edit1 to Edit7 show port, speed, data bits, parity, stop bits, flow and file, in that
        // order.
        for (int i = 1; i <= 7; ++i) {
            shown << edit(window, u"Edit%1"_s.arg(i))->text();
        }
        QCOMPARE(shown, (QStringList {u"COM3"_s, u"115200"_s, u"8"_s, u"NONE"_s, u"1"_s, u"NONE"_s, file}));
        QCOMPARE(label(window, u"Label6"_s)->text(), u"Flow Control  :"_s);
        QCOMPARE(label(window, u"Label14"_s)->text(), u"0%"_s);

        // A code outside its table leaves the setting as the last machine gave it.
        CurrentMachine other = m_current;
        // Speed 16 and an empty flow lie outside their tables, so 115200 and NONE stay as before.
        // Parity 1 is in its table and gives EVEN.
        other.SerialSpeed = u"16"_s;
        other.SerialFlow = QString();
        other.SerialParity = u"1"_s;
        QVERIFY(window.prepareSend(other, file));
        QCOMPARE(edit(window, u"Edit2"_s)->text(), u"115200"_s);
        QCOMPARE(edit(window, u"Edit4"_s)->text(), u"EVEN"_s);
        QCOMPARE(edit(window, u"Edit6"_s)->text(), u"NONE"_s);
        // A file that does not exist makes prepareSend fail.
        QVERIFY(!window.prepareSend(m_current, m_dir.filePath(u"absent.nc"_s)));

        QStringList opened;
        // The opener records the page relative to the temporary directory instead of opening it.
        // It is reset afterwards so that later tests open pages normally.
        HelpPages::setOpener([&](const QString &path) {
            opened << QDir(m_dir.path()).relativeFilePath(path);
            return true;
        });
        window.findChild<Ribbon *>(u"Ribbon1"_s)->helpButton()->click();
        HelpPages::setOpener({});
        QCOMPARE(opened, QStringList {u"Help/EN/func03.4.3.html"_s});
    }

    void sendReportsSuccessAndCloses()
    {
        if (!startLine()) {
            QSKIP("socat is not available");
        }
        ScriptedDialogs dialogs;
        TForm_Transfer_SERIAL232 window(m_workbench);
        const QString file = m_dir.filePath(u"O2.nc"_s);
        TestFiles::write(file, "%\nN10 G00\n%\n");
        QVERIFY(window.prepareSend(m_current, file));
        // BitBtn1 starts the send, and the status is already set when the click returns.
        button(window, u"BitBtn1"_s)->click();
        QCOMPARE(window.statusText(), QString(u"Sending File \""_s + file + u'"'));
        // The single information box marks the end of the send; up to ten seconds are allowed for
        // it.
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.shownTexts().size(), 1, 10000);
        QCOMPARE(dialogs.shownTexts(), QStringList {u"INFORMATION: The File \""_s + file + u"\" Successfully sent."_s});
        QCOMPARE(window.result(), int(QDialog::Accepted));
        QCOMPARE(window.statusText(), QString(u"File \""_s + file + u"\" Successfully sent......"_s));
        // Once the send has succeeded, the window has closed its line.
        QVERIFY(!window.line().isOpen());
        // The file's bare LFs arrive as CR LF.
        QTRY_COMPARE(m_received, QByteArray("%\r\nN10 G00\r\n%\r\n"));
    }

    void cancelReportsAndCloses()
    {
        if (!startLine()) {
            QSKIP("socat is not available");
        }
        ScriptedDialogs dialogs;
        TForm_Transfer_SERIAL232 window(m_workbench);
        const QString file = m_dir.filePath(u"O3.nc"_s);
        // 300000 lines of 12 bytes, about 3.6 MB, so the send is still running when BitBtn3
        // cancels it.
        TestFiles::write(file, QByteArray("G01 X1. Y1.\n").repeated(300000));
        QVERIFY(window.prepareSend(m_current, file));
        button(window, u"BitBtn1"_s)->click();
        QTRY_VERIFY(m_received.size() > 1000);
        button(window, u"BitBtn3"_s)->click();
        // The cancel box and status are shown before the click returns, and the percent label goes
        // back to 0%.
        QCOMPARE(dialogs.shownTexts(), QStringList {u"INFORMATION: Operation Cancelled."_s});
        QCOMPARE(window.statusText(), u"Operation Cancelled....."_s);
        QCOMPARE(label(window, u"Label14"_s)->text(), u"0%"_s);
        QCOMPARE(window.result(), int(QDialog::Rejected));
        QVERIFY(!window.isSending());
        QVERIFY(!window.line().isOpen());
        // A further 300 ms shows that no second box, neither success nor failure, follows the
        // cancel.
        QTest::qWait(300);
        QCOMPARE(dialogs.shownTexts().size(), 1);
    }

    void sendsAndReceptionsWriteTheirRowsToTheTransferLog()
    {
        if (!startLine()) {
            QSKIP("socat is not available");
        }
        TDataModule1 database;
        // A fresh database file in the temporary directory backs the log store. It is set as the
        // global store for both windows and cleared again before the rows are read.
        QVERIFY(database.createDatabase(m_dir.filePath(u"log.db"_s)));
        TransferLogStore log(database);
        TransferLog::setStore(&log);
        ScriptedDialogs dialogs;
        const QByteArray program = "%\nN10 G00\n%\n";
        const QString file = m_dir.filePath(u"O8.nc"_s);
        TestFiles::write(file, program);
        {
            // Each window lives in its own block, so it is destroyed before the next window opens
            // the line and before the rows are read.
            TForm_Transfer_SERIAL232 window(m_workbench);
            QVERIFY(window.prepareSend(m_current, file));
            button(window, u"BitBtn1"_s)->click();
            QTRY_COMPARE_WITH_TIMEOUT(window.result(), int(QDialog::Accepted), 10000);
        }
        {
            TForm_Transfer_SERIAL232_R window(m_workbench);
            window.receiver().setIdleInterval(100);
            QVERIFY(window.prepareReceive(m_current));
            // BitBtn2 starts receiving on the receive window.
            button(window, u"BitBtn2"_s)->click();
            machineSends("%\r\nO9\r\n%\r\n");
            QTRY_COMPARE(window.statusText(), u"CNC File Data Received successfully."_s);
            // BitBtn4 saves the received data under Edit8's name in the machine's programs
            // directory.
            edit(window, u"Edit8"_s)->setText(u"O9.nc"_s);
            button(window, u"BitBtn4"_s)->click();
            QCOMPARE(window.result(), int(QDialog::Accepted));
        }
        TransferLog::setStore(nullptr);
        QList<TransferRecord> rows;
        // Oldest first, so the send is row 0 and the reception is row 1.
        TransferLogFilter oldestFirst;
        oldestFirst.newestFirst = false;
        QVERIFY(log.select(oldestFirst, rows));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].direction, TransferDirection::Send);
        QCOMPARE(rows[0].result, TransferResult::Done);
        // The send row hashes the file's bytes with their bare LFs, not the CR LF bytes on the
        // line. The receive row hashes the bytes exactly as received.
        QCOMPARE(rows[0].sha256, TransferLog::sha256Of(program));
        QCOMPARE(rows[0].machineId, qint64(7));
        QCOMPARE(rows[1].direction, TransferDirection::Receive);
        QCOMPARE(rows[1].file, m_current.ProgramsDir + u"O9.nc"_s);
        QCOMPARE(rows[1].sha256, TransferLog::sha256Of("%\r\nO9\r\n%\r\n"));
    }

    void aLineFailureIsNeverFollowedBySuccess()
    {
        if (!startLine()) {
            QSKIP("socat is not available");
        }
        ScriptedDialogs dialogs;
        TForm_Transfer_SERIAL232 window(m_workbench);
        const QString file = m_dir.filePath(u"O4.nc"_s);
        TestFiles::write(file, QByteArray("G01 X1. Y1.\n").repeated(300000));
        QVERIFY(window.prepareSend(m_current, file));
        button(window, u"BitBtn1"_s)->click();
        QTRY_VERIFY(m_received.size() > 1000);
        // Taking the pair away in the middle of the send makes the line fail.
        stopLine();
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.shownTexts().size(), 1, 10000);
        // Half a second more shows that no success box follows the error.
        QTest::qWait(500);
        QCOMPARE(dialogs.shownTexts(), QStringList {u"ERROR: Failure during serial transfer. Form will be closed."_s});
        QCOMPARE(dialogs.shown().first().kind, MessageKind::Error);
        QCOMPARE(window.result(), int(QDialog::Rejected));
        QVERIFY(!window.line().isOpen());
    }

    void aMachineThatHoldsTheLineInTheMiddleOfASendGetsEveryByte()
    {
        if (!startLine()) {
            QSKIP("socat is not available");
        }
        ScriptedDialogs dialogs;
        TForm_Transfer_SERIAL232 window(m_workbench);
        CurrentMachine machine = m_current;
        machine.SerialFlow = u"4"_s; // SOFTWARE
        const QString file = m_dir.filePath(u"O16.nc"_s);
        const QByteArray program = longProgram();
        TestFiles::write(file, program);
        QByteArray expected = program;
        expected.replace("\n", "\r\n");
        QStringList statuses;
        auto *status = window.findChild<QLabel *>(u"StatusText"_s);
        bool held = false;
        // The handler takes window as its context, so it is disconnected when the window is
        // destroyed. After 100 bytes the machine sends XOFF once, then XON 1.5 s later.
        connect(&m_machine, &QSerialPort::readyRead, &window, [&] {
            statuses << status->text();
            if (!held && m_received.size() >= 100) {
                held = true;
                m_machine.write("\x13"); // XOFF, and XON a while later
                QTimer::singleShot(1500, &window, [this] { m_machine.write("\x11"); });
            }
        });
        QVERIFY(window.prepareSend(machine, file));
        button(window, u"BitBtn1"_s)->click();
        // Thirty seconds, because the hold alone stops the send for 1.5 s.
        QTRY_VERIFY_WITH_TIMEOUT(!dialogs.shown().isEmpty(), 30000);
        QCOMPARE(dialogs.shownTexts(), QStringList {u"INFORMATION: The File \""_s + file + u"\" Successfully sent."_s});
        QVERIFY(held);
        // Every LF has become CR LF, with nothing lost or repeated, up to the program's end.
        QTRY_COMPARE(m_received.size(), expected.size());
        QCOMPARE(m_received, expected);
        QVERIFY(m_received.endsWith("M30\r\n%\r\n"));
        QVERIFY(!window.line().isOpen());
    }

    void theEndOfASendIsReportedOnlyOnceTheLineIsEmpty()
    {
        for (const bool lineEmpties : {true, false}) {
            // The pair is started afresh for each case because stopLine ends it at the bottom of
            // the loop.
            if (!startLine()) {
                QSKIP("socat is not available");
            }
            ScriptedDialogs dialogs;
            TForm_Transfer_SERIAL232 window(m_workbench);
            auto held = std::make_unique<HeldDrain>();
            HeldDrain *drain = held.get();
            // The window's sender takes ownership of the HeldDrain; the raw pointer stays valid
            // for as long as the window lives.
            window.sender().setDrain(std::move(held));
            const QString file = m_dir.filePath(u"O17.nc"_s);
            TestFiles::write(file, "%\nO1000\nN10 G00 X0\nM30\n%\n");
            QVERIFY(window.prepareSend(m_current, file));
            button(window, u"BitBtn1"_s)->click();

            // The machine has the program's end, but the line still holds it.
            QTRY_COMPARE(m_received, QByteArray("%\r\nO1000\r\nN10 G00 X0\r\nM30\r\n%\r\n"));
            // While the drain is held, the window reports waiting, shows no box and keeps the line
            // open.
            QTRY_COMPARE_WITH_TIMEOUT(window.statusText(), u"Waiting for the machine to accept data..."_s, 10000);
            QVERIFY(dialogs.shown().isEmpty());
            QVERIFY(window.line().isOpen());
            if (lineEmpties) {
                // Releasing the drain lets the success box follow, and the port was still open
                // when the drain reported empty.
                drain->release();
                QTRY_COMPARE(dialogs.shownTexts(),
                             QStringList {u"INFORMATION: The File \""_s + file + u"\" Successfully sent."_s});
                QVERIFY(drain->portOpenWhenEmpty);
            } else {
                // Cancelling while the drain is held aborts it exactly once, and no late box
                // follows the cancel box.
                button(window, u"BitBtn3"_s)->click();
                QCOMPARE(dialogs.shownTexts(), QStringList {u"INFORMATION: Operation Cancelled."_s});
                QCOMPARE(drain->aborts, 1);
                QTest::qWait(300);
                QCOMPARE(dialogs.shownTexts().size(), 1);
            }
            QVERIFY(!window.line().isOpen());
            stopLine();
        }
    }

    void lineErrorsOfASendAreReportedWithTheirCounts()
    {
        if (!startLine()) {
            QSKIP("socat is not available");
        }
        ScriptedDialogs dialogs;
        TForm_Transfer_SERIAL232 window(m_workbench);
        // Readings go from {4,0,0,0} to {5,0,2,0}, so the send reports one framing and two overrun
        // errors, in the order framing, parity, overrun, break.
        window.sender().setErrorCounterSource(
            scriptedCounters({LineErrorCounts {4, 0, 0, 0}, LineErrorCounts {5, 0, 2, 0}}));
        const QString file = m_dir.filePath(u"O18.nc"_s);
        TestFiles::write(file, "%\nN10 G00\n%\n");
        QVERIFY(window.prepareSend(m_current, file));
        button(window, u"BitBtn1"_s)->click();
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.shown().size(), 1, 10000);
        QCOMPARE(
            dialogs.shownTexts(),
            QStringList {u"ATTENTION: The File \""_s + file
                         + u"\" was sent, but the line counted errors (framing 1, parity 0, overrun 2, break 0). "
                           "An XON or XOFF from the machine may have been lost: check the program on the machine."_s});
        // A send with line errors is reported as an attention box, not as plain success.
        QCOMPARE(dialogs.shown().first().kind, MessageKind::Attention);
        QCOMPARE(window.statusText(), u"Line errors: framing 1, parity 0, overrun 2, break 0"_s);
        QTRY_COMPARE(m_received, QByteArray("%\r\nN10 G00\r\n%\r\n"));
        QVERIFY(!window.line().isOpen());
    }

    void aPortThatCannotOpenKeepsTheWindowOpen()
    {
        ScriptedDialogs dialogs;
        TForm_Transfer_SERIAL232 window(m_workbench);
        CurrentMachine machine = m_current;
        // A path inside the temporary directory that does not exist, so opening the port fails
        // without any pair.
        machine.SerialPort = m_dir.filePath(u"no-such-tty"_s);
        const QString file = m_dir.filePath(u"O5.nc"_s);
        TestFiles::write(file, "%\n");
        QVERIFY(window.prepareSend(machine, file));
        auto *send = button(window, u"BitBtn1"_s);
        send->click();
        QCOMPARE(dialogs.shown().size(), 1);
        // The error starts with the port name and ": ".
        QVERIFY(dialogs.shownTexts().first().startsWith(machine.SerialPort + u": "_s));
        // Send stays disabled after the failed open, and no send is running.
        QVERIFY(!send->isEnabled());
        QVERIFY(!window.isSending());
    }

    void aPortThatCannotOpenKeepsTheReceiveWindowOpen()
    {
        ScriptedDialogs dialogs;
        TForm_Transfer_SERIAL232_R window(m_workbench);
        CurrentMachine machine = m_current;
        machine.SerialPort = m_dir.filePath(u"no-such-tty"_s);
        QVERIFY(window.prepareReceive(machine));
        // Shown so that the check below can tell whether the window stayed open.
        window.show();
        button(window, u"BitBtn2"_s)->click();
        // Gives any late failure handling 100 ms to show a second box.
        QTest::qWait(100);
        // Only the port's own error: no line failure, no closing of the window.
        QCOMPARE(dialogs.shown().size(), 1);
        QVERIFY(dialogs.shownTexts().first().startsWith(machine.SerialPort + u": "_s));
        QVERIFY(window.isVisible());
        QVERIFY(!button(window, u"BitBtn2"_s)->isEnabled());
        QVERIFY(!button(window, u"BitBtn4"_s)->isEnabled());
        QVERIFY(!window.line().isOpen());
    }

    void receiveSavesExactlyTheBytesAfterTheQuestions()
    {
        if (!startLine()) {
            QSKIP("socat is not available");
        }
        ScriptedDialogs dialogs;
        TForm_Transfer_SERIAL232_R window(m_workbench);
        // Applying the language sets the receive window's ribbon caption.
        ApplyLanguage({&window}, Catalogue::current());
        window.receiver().setIdleInterval(100);
        QVERIFY(window.prepareReceive(m_current));
        QCOMPARE(child(window, u"Ribbon1"_s)->property("caption").toString(),
                 u"VORN Transfer - Vs.2.3.0 - Receive Program"_s);
        QCOMPARE(edit(window, u"Edit7"_s)->text(), m_current.ProgramsDir);
        auto *save = button(window, u"BitBtn4"_s);

        save->click();
        // Saving before anything has been received is refused with an error box.
        QCOMPARE(dialogs.shownTexts(), QStringList {u"ERROR: There is no data to save."_s});
        dialogs.clear();

        button(window, u"BitBtn2"_s)->click();
        QCOMPARE(window.statusText(), u"Waiting to receive data..."_s);
        QVERIFY(!save->isEnabled());
        // Mixes CR LF with a bare LF and contains NUL, Ctrl-Z and two bytes above 0x7F. Every byte
        // must be saved unchanged.
        const QByteArray program("%\r\nO0001\nN10 G00 X0\0\x1a\xe9\x85\r\n%", 27);
        machineSends(program);
        QTRY_COMPARE(window.statusText(), u"CNC File Data Received successfully."_s);
        QVERIFY(save->isEnabled());
        // The memo shows NUL as U+2400, Ctrl-Z as U+241A, 0xE9 as é and 0x85 as <85>, while the
        // data itself is kept as raw bytes.
        QVERIFY(window.findChild<QPlainTextEdit *>(u"Memo1"_s)->toPlainText().contains(u"X0\u2400\u241a\u00e9<85>"_s));

        save->click();
        // An empty destination name is refused, and focus moves to Edit8 so the operator can enter
        // it.
        QCOMPARE(dialogs.shownTexts(), QStringList {u"ERROR: Please fill the \"Destination File Name\" field."_s});
        QCOMPARE(window.focusWidget()->objectName(), u"Edit8"_s);
        dialogs.clear();

        const QString path = m_current.ProgramsDir + u"O0001.nc"_s;
        TestFiles::write(path, "old");
        edit(window, u"Edit8"_s)->setText(u"O0001.nc"_s);
        // No to the replace question leaves the old file untouched and the window open, with
        // result Rejected.
        dialogs.answerNext(UserDialogs::Answer::No);
        save->click();
        QCOMPARE(
            dialogs.shownTexts(),
            QStringList {u"QUESTION: The File \""_s + path + u"\"already exists. Would You Like to Replace File ?"_s});
        QCOMPARE(TestFiles::read(path), QByteArray("old"));
        QCOMPARE(window.result(), int(QDialog::Rejected));
        dialogs.clear();

        // Yes overwrites the file with exactly the received bytes and closes the window as
        // Accepted, with its line closed.
        dialogs.answerNext(UserDialogs::Answer::Yes);
        save->click();
        QCOMPARE(dialogs.shownTexts().last(),
                 QString(u"INFORMATION: The File \""_s + path + u"\"was saved successfully."_s));
        QCOMPARE(TestFiles::read(path), program);
        QCOMPARE(window.result(), int(QDialog::Accepted));
        QVERIFY(!window.line().isOpen());
    }

    void lineErrorsOfAReceptionSayTheDataMayBeDamaged()
    {
        if (!startLine()) {
            QSKIP("socat is not available");
        }
        ScriptedDialogs dialogs;
        TForm_Transfer_SERIAL232_R window(m_workbench);
        window.receiver().setIdleInterval(100);
        // Parity goes from 1 to 4 and break from 0 to 1, giving three parity errors and one break.
        window.receiver().setErrorCounterSource(
            scriptedCounters({LineErrorCounts {0, 1, 0, 0}, LineErrorCounts {0, 4, 0, 1}}));
        QVERIFY(window.prepareReceive(m_current));
        edit(window, u"Edit8"_s)->setText(u"O0018.nc"_s);
        button(window, u"BitBtn2"_s)->click();
        machineSends("%\r\nN10 G00\r\n%\r\n");
        QTRY_COMPARE(dialogs.shown().size(), 1);
        QCOMPARE(dialogs.shownTexts(),
                 QStringList {u"ATTENTION: The line counted errors while receiving (framing 0, parity 3, overrun 0, "
                              "break 1). The received data may be damaged: check it before it runs on a machine. "
                              "It can still be saved."_s});
        QCOMPARE(window.statusText(),
                 u"CNC File Data Received with line errors: framing 0, parity 3, overrun 0, break 1"_s);
        auto *save = button(window, u"BitBtn4"_s);
        // The data can still be saved despite the errors.
        QVERIFY(save->isEnabled());
        save->click();
        const QString path = m_current.ProgramsDir + u"O0018.nc"_s;
        QCOMPARE(dialogs.shownTexts().last(),
                 QString(u"INFORMATION: The File \""_s + path + u"\"was saved successfully."_s));
        QCOMPARE(TestFiles::read(path), QByteArray("%\r\nN10 G00\r\n%\r\n"));
    }

    void bytesThatArriveWhileTheSaveIsShownAreOffered()
    {
        using Answer = UserDialogs::Answer;
        const QByteArray program = "%\r\nO0019\r\nN10 G00\r\nM30\r\n%\r\n";
        // Ten bytes, the count named in the question below.
        const QByteArray late = "\r\nN99\r\n%\r\n";
        // The first answer says whether to save the late bytes at all. The second says whether to
        // append them (Yes) or to put them in a new file chosen through chooseNext (No).
        const struct
        {
            const char *name;
            QList<Answer> answers;
            bool newFile;
            bool readWhileShown; ///< the window reads them while the box is up, or only when it closes
            QByteArray saved;
            QByteArray inNewFile;
        } cases[] = {
            {"appended", {Answer::Yes, Answer::Yes}, false, true, program + late, {}},
            {"appended from the driver", {Answer::Yes, Answer::Yes}, false, false, program + late, {}},
            {"as a new file", {Answer::Yes, Answer::No}, true, true, program, late},
            {"dropped", {Answer::No}, false, true, program, {}},
        };
        for (const auto &c : cases) {
            // Each case starts a fresh pair, which stopLine ends at the bottom of the loop.
            if (!startLine()) {
                QSKIP("socat is not available");
            }
            ScriptedDialogs dialogs;
            TForm_Transfer_SERIAL232_R window(m_workbench);
            window.receiver().setIdleInterval(100);
            QVERIFY(window.prepareReceive(m_current));
            const QString path = m_current.ProgramsDir + u"O0019.nc"_s;
            const QString newPath = m_current.ProgramsDir + u"O0019-late.nc"_s;
            // Files from an earlier case are removed, so each case saves into no existing file.
            QFile::remove(path);
            QFile::remove(newPath);
            edit(window, u"Edit8"_s)->setText(u"O0019.nc"_s);
            button(window, u"BitBtn2"_s)->click();
            machineSends(program);
            QTRY_COMPARE(window.statusText(), u"CNC File Data Received successfully."_s);

            const QString savedText = u"INFORMATION: The File \""_s + path + u"\"was saved successfully."_s;
            bool lateSent = false;
            // The hook runs while a box is shown. lateSent makes only the first saved-successfully
            // box send the late bytes, not the second box of an append.
            dialogs.whileShown([&](const ScriptedDialogs::Shown &shown) {
                if (shown.text != savedText || lateSent) {
                    return;
                }
                lateSent = true;
                // The machine sends more while the operator reads the box.
                machineSends(late);
                // Either the window reads the late bytes while the box is up, or they wait unread
                // in our end's input queue until the box closes. Both paths must offer them.
                if (c.readWhileShown) {
                    QVERIFY(QTest::qWaitFor(
                        [&] { return window.receiver().data().size() == program.size() + late.size(); }));
                } else {
                    const QDeadlineTimer deadline(10000);
                    while (bytesWaitingAt(m_pair->end()) < late.size() && !deadline.hasExpired()) {
                        // Polls the driver directly without spinning the event loop, so the window
                        // cannot read the bytes while the box is up.
                        QThread::msleep(5);
                    }
                }
            });
            // Answers are queued before the click, in the order the questions will be asked.
            for (const Answer answer : c.answers) {
                dialogs.answerNext(answer);
            }
            if (c.newFile) {
                dialogs.chooseNext(newPath);
            }
            button(window, u"BitBtn4"_s)->click();

            QStringList expected {savedText,
                                  u"QUESTION: 10 more bytes arrived from the machine after the File \""_s + path
                                      + u"\" was saved. Would You Like to Save them ?"_s};
            // A No to the first question ends the dialogs there.
            if (c.answers.first() == Answer::Yes) {
                expected << u"QUESTION: Add them to the end of the File \""_s + path
                        + u"\" ? (No saves them as a new File.)"_s;
                expected << u"INFORMATION: The File \""_s + (c.newFile ? newPath : path)
                        + u"\"was saved successfully."_s;
            }
            QCOMPARE(dialogs.shownTexts(), expected);
            // Only the appended cases leave program + late in the file; the others keep just the
            // program.
            QCOMPARE(TestFiles::read(path), c.saved);
            QCOMPARE(QFileInfo::exists(newPath), c.newFile);
            if (c.newFile) {
                QCOMPARE(TestFiles::read(newPath), c.inNewFile);
            }
            QCOMPARE(window.result(), int(QDialog::Accepted));
            QVERIFY(!window.line().isOpen());
            stopLine();
        }
    }

    void aReceptionStartsFromAnEmptyLine()
    {
        if (!startLine()) {
            QSKIP("socat is not available");
        }
        ScriptedDialogs dialogs;
        TForm_Transfer_SERIAL232_R window(m_workbench);
        window.receiver().setIdleInterval(100);
        QVERIFY(window.prepareReceive(m_current));
        // The machine's XON after an earlier send reaches the line while the port is closed.
        machineSends("\x11");
        // The XON waits unread in our end's input queue before the reception starts.
        QTRY_COMPARE(bytesWaitingAt(m_pair->end()), 1);
        edit(window, u"Edit8"_s)->setText(u"O0020.nc"_s);
        button(window, u"BitBtn2"_s)->click();
        const QByteArray program = "%\r\nO0020\r\nN10 G00\r\n%\r\n";
        machineSends(program);
        QTRY_COMPARE(window.statusText(), u"CNC File Data Received successfully."_s);
        // The received data is exactly the program, without the earlier XON.
        QCOMPARE(window.receiver().data(), program);
        button(window, u"BitBtn4"_s)->click();
        QCOMPARE(TestFiles::read(m_current.ProgramsDir + u"O0020.nc"_s), program);
    }

    void cancelOffersToSave()
    {
        if (!startLine()) {
            QSKIP("socat is not available");
        }
        ScriptedDialogs dialogs;
        TForm_Transfer_SERIAL232_R window(m_workbench);
        window.receiver().setIdleInterval(100);

        // Nothing received: Cancel just closes.
        QVERIFY(window.prepareReceive(m_current));
        // With no data, Cancel asks nothing and rejects the window.
        button(window, u"BitBtn3"_s)->click();
        QVERIFY(dialogs.shown().isEmpty());
        QCOMPARE(window.result(), int(QDialog::Rejected));

        // Received and answered No: closed, nothing written.
        QVERIFY(window.prepareReceive(m_current));
        // The same window is prepared again for this phase and for the next.
        button(window, u"BitBtn2"_s)->click();
        machineSends("%\r\nN10\r\n%\r\n");
        QTRY_COMPARE(window.statusText(), u"CNC File Data Received successfully."_s);
        edit(window, u"Edit8"_s)->setText(u"O0002.nc"_s);
        dialogs.answerNext(UserDialogs::Answer::No);
        // Cancel with received data asks whether to save; No closes the window and its line
        // without writing the file.
        button(window, u"BitBtn3"_s)->click();
        QCOMPARE(dialogs.shownTexts(),
                 QStringList {u"QUESTION: Is there CNC data File to save. Would You Like to Save the File ?"_s});
        QVERIFY(!QFileInfo::exists(m_current.ProgramsDir + u"O0002.nc"_s));
        QVERIFY(!window.line().isOpen());
        dialogs.clear();

        // Received and answered Yes: saved and closed.
        QVERIFY(window.prepareReceive(m_current));
        // Yes saves the bare-LF data unchanged and closes the window as Accepted.
        button(window, u"BitBtn2"_s)->click();
        machineSends("%\nN20\n%\n");
        QTRY_COMPARE(window.statusText(), u"CNC File Data Received successfully."_s);
        edit(window, u"Edit8"_s)->setText(u"O0002.nc"_s);
        dialogs.answerNext(UserDialogs::Answer::Yes);
        button(window, u"BitBtn3"_s)->click();
        QCOMPARE(TestFiles::read(m_current.ProgramsDir + u"O0002.nc"_s), QByteArray("%\nN20\n%\n"));
        QCOMPARE(window.result(), int(QDialog::Accepted));
    }

    void aLineFailureKeepsTheReceivedDataForSaving()
    {
        if (!startLine()) {
            QSKIP("socat is not available");
        }
        ScriptedDialogs dialogs;
        TForm_Transfer_SERIAL232_R window(m_workbench);
        // A ten-second idle interval keeps the reception from ending on its own, so it is still
        // running when the line fails.
        window.receiver().setIdleInterval(10000);
        QVERIFY(window.prepareReceive(m_current));
        edit(window, u"Edit8"_s)->setText(u"O0003.nc"_s);
        button(window, u"BitBtn2"_s)->click();
        machineSends("%\r\nN10 G00\r\n");
        // 12 bytes: the program's start without its closing %.
        QTRY_COMPARE(window.receiver().data().size(), qsizetype(12));
        // Yes is queued before the failure, ready for the save question that follows the error.
        dialogs.answerNext(UserDialogs::Answer::Yes);
        stopLine();
        // Three boxes in order: the failure, the save question and the saved file.
        QTRY_COMPARE_WITH_TIMEOUT(dialogs.shownTexts().size(), 3, 10000);
        const QString path = m_current.ProgramsDir + u"O0003.nc"_s;
        QCOMPARE(dialogs.shownTexts(),
                 (QStringList {u"ERROR: Failure during Serial transfer. Form will be closed."_s,
                               u"QUESTION: Is there CNC data File to save. Would You Like to Save the File ?"_s,
                               u"INFORMATION: The File \""_s + path + u"\"was saved successfully."_s}));
        QCOMPARE(TestFiles::read(path), QByteArray("%\r\nN10 G00\r\n"));
        QCOMPARE(window.result(), int(QDialog::Accepted));
    }
};

// Creates the application object QtTest needs and runs each private slot as a test. The moc
// include that follows is needed because the Q_OBJECT class is declared in this file.
QTEST_MAIN(SerialWindowsTest)
#include "SerialWindowsTest.moc"
