/*
 * Runs the FTP transfer dialog against three local pyftpdlib servers sharing one home folder: a
 * normal one, one throttled so transfers last long enough to cancel, and one that can be made to
 * stall new connections. Tests reach the dialog's widgets through their object names and answer
 * its message boxes through ScriptedDialogs. Each flow starts with prepareSend or prepareReceive,
 * which connects and lists the machine folder, and then clicks the Send, Receive, Cancel or Select
 * buttons. Every test case uses the one window created in initTestCase, so cases that add files on
 * the server remove them again to keep later listings predictable.
 */
#include "i18n/ApplyLanguage.h"
#include "i18n/Catalogue.h"
#include "machines/CurrentMachine.h"
#include "machines/TDataModule1.h"
#include "support/FakeWorkbench.h"
#include "support/ScriptedDialogs.h"
#include "support/TestFiles.h"
#include "transfer/FtpTestServer.h"
#include "transfer/TForm_Transfer_FTP.h"
#include "transfer/TransferLog.h"
#include "transfer/TransferLogStore.h"
#include "widgets/HelpPages.h"
#include "widgets/Ribbon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <memory>

using namespace Qt::StringLiterals;

/// The FTP transfer window against a real server on loopback: preparing and
/// listing, sending under a new name, receiving with the replace question,
/// failures that keep files intact, and Cancel during a slow transfer.
class FtpWindowTest : public QObject
{
    Q_OBJECT

private:
    // Served as every server's home; the machine folder is "progs" inside it.
    QTemporaryDir m_home;
    // Stands for the machine's local programs folder, as sources for sending and targets for
    // receiving.
    QTemporaryDir m_local;
    // Holds placeholder help pages so that the help button has a real file to open.
    QTemporaryDir m_help;
    // Holds the stall file; it sits outside the served home so that it never shows in a listing.
    QTemporaryDir m_control;
    FtpTestServer m_server;
    // Started with a rate limit in initTestCase, so a 4 MiB transfer lasts long enough for Cancel
    // to come in mid-way.
    FtpTestServer m_slowServer;
    FtpTestServer m_stallingServer; ///< greets no new connection while its stall file exists
    FakeWorkbench m_workbench;
    std::unique_ptr<TForm_Transfer_FTP> m_window;
    // The path the help opener was last asked to show; set by the opener installed in
    // initTestCase.
    QString m_openedHelp;

    // Widgets are looked up by their object names; a renamed widget gives a null pointer and the
    // test crashes at that point.
    QLineEdit *edit(int n) const { return m_window->findChild<QLineEdit *>(QStringLiteral("Edit%1").arg(n)); }
    QPushButton *button(int n) const { return m_window->findChild<QPushButton *>(QStringLiteral("BitBtn%1").arg(n)); }
    QTreeWidget *list() const { return m_window->findChild<QTreeWidget *>(QStringLiteral("ListView1")); }

    /// The listing's rows as "name|size", sorted (the server decides the order).
    QStringList rows() const
    {
        QStringList result;
        for (int i = 0; i < list()->topLevelItemCount(); ++i) {
            const QTreeWidgetItem *item = list()->topLevelItem(i);
            // Column 1 holds the name and column 2 the size text, such as "2 KB".
            result << item->text(1) + u'|' + item->text(2);
            // Column 0 must carry only an icon and column 3 a date; any row that breaks this adds
            // a "bad row" entry, so the comparison against the expected list fails.
            if (item->text(0) != QString() || item->icon(0).isNull() || item->text(3).isEmpty()) {
                result << QStringLiteral("bad row");
            }
        }
        result.sort();
        return result;
    }

    // The machine record the window reads for host, port, login and folder; the port is stored as
    // text, as the window expects, and the local programs folder ends in a slash.
    CurrentMachine machine(quint16 port, const QString &directory = QStringLiteral("progs")) const
    {
        CurrentMachine m;
        m.Id = QStringLiteral("7");
        m.Number = QStringLiteral("M-07");
        m.Description = QStringLiteral("Lathe");
        m.TransferType = QStringLiteral("FTP");
        m.ProgramsDir = m_local.path() + u'/';
        m.FtpHost = QStringLiteral("127.0.0.1");
        m.FtpPort = QString::number(port);
        m.FtpUser = QStringLiteral("operator");
        m.FtpPassword = QStringLiteral("s3cret");
        m.FtpDirectory = directory;
        return m;
    }

    static QByteArray read(const QString &path)
    {
        QFile file(path);
        // An unreadable or missing file reads as empty, so tests that need a file's absence check
        // for it separately.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // While this file exists, the stalling server takes new connections but never greets them.
    QString stallFile() const { return m_control.filePath(QStringLiteral("stall")); }

    /// Presses Cancel, as the user would, when the running transfer reports
    /// its end: on the transfer's thread, before the window hears of it.
    QMetaObject::Connection cancelWhenTheTransferEnds()
    {
        // Held in a shared pointer because the lambda is copied into the connection, and all
        // copies must see the one flag that stops a second click.
        auto done = std::make_shared<bool>(false);
        return connect(
            &m_window->IdFTP1(), &FtpClient::transferEnded, this,
            [this, done] {
                if (!*done) {
                    *done = true;
                    // A blocking queued call runs the click on the window's thread and holds the
                    // emitting thread until it has run, so Cancel takes effect before the window
                    // processes the end of the transfer. This requires transferEnded to come from
                    // a thread other than the window's.
                    QMetaObject::invokeMethod(
                        m_window.get(), [this] { button(3)->click(); }, Qt::BlockingQueuedConnection);
                }
            },
            Qt::DirectConnection);
    }

    /// Selects the row of \a name and presses "Select File".
    void select(const QString &name)
    {
        // Column 1 is searched with an exact match, so the name must appear exactly once in the
        // listing.
        const QList<QTreeWidgetItem *> found = list()->findItems(name, Qt::MatchExactly, 1);
        QCOMPARE(found.size(), 1);
        list()->setCurrentItem(found.first());
        // Button 4 is "Select File"; in receive mode it copies the row into the remote path and
        // file name fields.
        button(4)->click();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Without pyftpdlib the whole class is skipped rather than failed.
        if (!FtpTestServer::available()) {
            QSKIP("python3-pyftpdlib is not installed");
        }
        QVERIFY(Catalogue::current().load(QStringLiteral("EN")));
        // A "sub" folder sits beside the two files, so listings can show that folders are left
        // out.
        QDir(m_home.path()).mkpath(QStringLiteral("progs/sub"));
        // 1023 bytes shows as "0 KB" and 2048 bytes as "2 KB", since sizes are rounded down to
        // whole kilobytes.
        TestFiles::write(m_home.filePath(QStringLiteral("progs/small.nc")), QByteArray(1023, 'G'));
        TestFiles::write(m_home.filePath(QStringLiteral("progs/two.nc")), QByteArray(2048, 'X'));
        QVERIFY(m_server.start(m_home.path(), QStringLiteral("operator"), QStringLiteral("s3cret")) != 0);
        // 128 KiB per second turns a 4 MiB file into roughly half a minute of transfer.
        QVERIFY(m_slowServer.start(m_home.path(), QStringLiteral("operator"), QStringLiteral("s3cret"), 128 * 1024)
                != 0);
        FtpTestServer::Options stalling;
        stalling.stallFile = stallFile();
        // The stalling server starts while its stall file is absent, so its own readiness check
        // still gets through.
        QVERIFY(m_stallingServer.start(m_home.path(), QStringLiteral("operator"), QStringLiteral("s3cret"), stalling)
                != 0);
        // Replaces the help opener so that pressing help records the path instead of launching a
        // browser.
        HelpPages::setOpener([this](const QString &path) {
            m_openedHelp = path;
            return true;
        });
        TestFiles::write(m_help.filePath(QStringLiteral("func03.4.2.html")), "<html></html>");
        TestFiles::write(m_help.filePath(QStringLiteral("func03.5.2.html")), "<html></html>");
        // HelpDir ends in a slash; the expected help paths are that folder plus the page name.
        m_workbench.settingsValue.HelpDir = m_help.path() + u'/';
        m_window = std::make_unique<TForm_Transfer_FTP>(m_workbench);
        // The window's texts are translated to English so that labels, captions and messages can
        // be compared as strings.
        ApplyLanguage({m_window.get()}, Catalogue::current());
    }

    void cleanupTestCase()
    {
        // The window is destroyed before the opener is reset, since the window may still hold the
        // opener until it is gone.
        m_window.reset();
        HelpPages::setOpener({});
    }

    void directoriesAreNormalised_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("used");
        QTest::newRow("bare") << QStringLiteral("progs") << QStringLiteral("/progs/");
        QTest::newRow("leading") << QStringLiteral("/progs") << QStringLiteral("/progs/");
        QTest::newRow("trailing") << QStringLiteral("progs/") << QStringLiteral("/progs/");
        // Surrounding blanks are trimmed first, then exactly one leading and one trailing slash
        // are ensured.
        QTest::newRow("blanks around") << QStringLiteral("  progs/sub ") << QStringLiteral("/progs/sub/");
        // An empty or blank folder means the server root, "/".
        QTest::newRow("empty") << QString() << QStringLiteral("/");
        QTest::newRow("blanks") << QStringLiteral("   ") << QStringLiteral("/");
        QTest::newRow("root") << QStringLiteral("/") << QStringLiteral("/");
    }

    void directoriesAreNormalised()
    {
        QFETCH(QString, stored);
        QFETCH(QString, used);
        QCOMPARE(FtpNormaliseDirectory(stored), used);
    }

    void receivingListsTheFilesOnly()
    {
        ScriptedDialogs dialogs;
        // prepareReceive connects, changes to the folder and lists it; none of this should show a
        // dialog when it succeeds.
        QVERIFY(m_window->prepareReceive(machine(m_server.port())));
        QVERIFY(dialogs.shownTexts().isEmpty());
        QVERIFY(m_window->FtpReceiveMode());
        // Only the two files are listed; the "sub" folder is left out in receive mode.
        QCOMPARE(rows(), (QStringList {QStringLiteral("small.nc|0 KB"), QStringLiteral("two.nc|2 KB")}));
        QCOMPARE(edit(1)->text(), QStringLiteral("M-07"));
        QCOMPARE(edit(3)->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(edit(4)->text(), QStringLiteral("operator"));
        QCOMPARE(edit(5)->text(), m_local.path() + u'/');
        QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("Label5"))->text(), QStringLiteral("Local Directory :"));
        QCOMPARE(m_window->findChild<Ribbon *>(QStringLiteral("Ribbon1"))->caption(),
                 QStringLiteral("VORN Transfer - Vs.2.3.0 - Receive Program"));
        QCOMPARE(list()->headerItem()->text(1), QStringLiteral("File"));
        // In receive mode the Receive button (2) is shown and the Send button (1) is hidden.
        QVERIFY(button(2)->isVisibleTo(m_window.get()));
        QVERIFY(!button(1)->isVisibleTo(m_window.get()));

        m_window->findChild<Ribbon *>(QStringLiteral("Ribbon1"))->helpButton()->click();
        // Receive mode opens a different help page than send mode, which opens func03.4.2.
        QCOMPARE(m_openedHelp, m_help.filePath(QStringLiteral("func03.5.2.html")));

        // Nothing chosen yet, then a file without a name.
        button(2)->click();
        // Receive with no row chosen stops with a hint instead of starting a transfer.
        QCOMPARE(dialogs.shownTexts().last(), QStringLiteral("INFORMATION: Please select File to Transfer."));
        select(QStringLiteral("two.nc"));
        // Selecting fills the remote path (Edit6) and the local name (Edit7) from the row.
        QCOMPARE(edit(6)->text(), QStringLiteral("/progs/two.nc"));
        QCOMPARE(edit(7)->text(), QStringLiteral("two.nc"));
        // A name of only blanks counts as empty, so the window asks for a name.
        edit(7)->setText(QStringLiteral("  "));
        button(2)->click();
        QCOMPARE(dialogs.shownTexts().last(),
                 QStringLiteral("INFORMATION: Please fill the \"Destination File Name\" field."));
    }

    void preparingFailsWithTheReason_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QString>("reason");
        // The expected reason is the server's reply code, so any reply text that starts with "530
        // " or "550 " passes.
        QTest::newRow("bad login") << QStringLiteral("wrong") << QString() << QStringLiteral("progs")
                                   << QStringLiteral("530 ");
        QTest::newRow("missing directory")
            << QStringLiteral("s3cret") << QString() << QStringLiteral("/nothere/") << QStringLiteral("550 ");
        QTest::newRow("port not a number")
            << QStringLiteral("s3cret") << QStringLiteral("ftp") << QStringLiteral("progs")
            << QStringLiteral("The port \"ftp\" is not a number from 1 to 65535.");
    }

    void preparingFailsWithTheReason()
    {
        QFETCH(QString, password);
        QFETCH(QString, port);
        QFETCH(QString, directory);
        QFETCH(QString, reason);
        ScriptedDialogs dialogs;
        CurrentMachine m = machine(m_server.port(), directory);
        m.FtpPassword = password;
        // An empty port column keeps the live server's port, so only the login or the folder can
        // cause the failure.
        if (!port.isEmpty()) {
            m.FtpPort = port;
        }
        // The source file need not exist, since preparing fails before anything is read.
        QVERIFY(!m_window->prepareSend(m, m_local.filePath(QStringLiteral("x.nc"))));
        QCOMPARE(dialogs.shown().size(), 1);
        QCOMPARE(dialogs.shown().first().kind, MessageKind::Error);
        const QStringList lines = dialogs.shownTexts().first().split(u'\n');
        // Exactly two lines: the fixed heading, then the one reason.
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QStringLiteral("ERROR: Failed FTP Connection."));
        QVERIFY2(lines[1].startsWith(reason), qPrintable(lines[1]));
    }

    void sendingUnderAnotherNameRefreshesTheListing()
    {
        ScriptedDialogs dialogs;
        const QString source = m_local.filePath(QStringLiteral("O1000.nc"));
        TestFiles::write(source, "%\r\nO1000\r\nG0 X1\r\nM30\r\n%\r\n");
        // The folder is stored as "/progs" and must be shown normalised as "/progs/".
        QVERIFY(m_window->prepareSend(machine(m_server.port(), QStringLiteral("/progs")), source));
        QVERIFY(!m_window->FtpReceiveMode());
        QCOMPARE(edit(5)->text(), QStringLiteral("/progs/"));
        QCOMPARE(edit(6)->text(), source);
        QCOMPARE(edit(7)->text(), QStringLiteral("O1000.nc"));
        QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("Label5"))->text(),
                 QStringLiteral("Machine Directory :"));

        m_window->findChild<Ribbon *>(QStringLiteral("Ribbon1"))->helpButton()->click();
        QCOMPARE(m_openedHelp, m_help.filePath(QStringLiteral("func03.4.2.html")));

        // Selecting in send mode changes nothing.
        select(QStringLiteral("two.nc"));
        // In send mode the destination name stays as set from the source and is not replaced by
        // the selected row.
        QCOMPARE(edit(7)->text(), QStringLiteral("O1000.nc"));

        edit(7)->setText(QStringLiteral("O2000.nc"));
        // The result is set to Rejected beforehand, so Accepted afterwards can only come from the
        // successful send.
        m_window->setResult(QDialog::Rejected);
        button(1)->click();
        QCOMPARE(dialogs.shownTexts(),
                 QStringList {u"INFORMATION: The File \"" + source
                              + u"\" transferred to \"/progs/O2000.nc\" Successfully sent."});
        QCOMPARE(read(m_home.filePath(QStringLiteral("progs/O2000.nc"))), read(source));
        // The listing is refreshed after the upload; the new file is under 1024 bytes, so it shows
        // as "0 KB".
        QVERIFY(rows().contains(QStringLiteral("O2000.nc|0 KB")));
        QCOMPARE(m_window->result(), int(QDialog::Accepted));
        QVERIFY(button(1)->isEnabled());
        // Removed so that later listings contain only the files they expect.
        QFile::remove(m_home.filePath(QStringLiteral("progs/O2000.nc")));
    }

    void uploadsAndDownloadsWriteTheirRowsToTheTransferLog()
    {
        QTemporaryDir dir;
        TDataModule1 database;
        QVERIFY(database.createDatabase(dir.filePath(QStringLiteral("log.db"))));
        TransferLogStore log(database);
        // Every transfer from here on writes to this store until it is cleared below.
        TransferLog::setStore(&log);
        ScriptedDialogs dialogs;
        const QByteArray program = "%\r\nO1500\r\nG0 X1\r\n%\r\n";
        const QString source = m_local.filePath(QStringLiteral("O1500.nc"));
        TestFiles::write(source, program);
        QVERIFY(m_window->prepareSend(machine(m_server.port()), source));
        button(1)->click();
        const QString target = m_local.filePath(QStringLiteral("back.nc"));
        QVERIFY(m_window->prepareReceive(machine(m_server.port())));
        edit(6)->setText(QStringLiteral("/progs/O1500.nc"));
        edit(7)->setText(QStringLiteral("back.nc"));
        // A download of the file just uploaded, so both log rows must carry the same hash.
        button(2)->click();
        QVERIFY(m_window->prepareReceive(machine(m_server.port())));
        edit(6)->setText(QStringLiteral("/progs/absent.nc"));
        edit(7)->setText(QStringLiteral("absent.nc"));
        // A missing remote file makes this download fail, which must still be logged.
        button(2)->click();
        // The store is cleared before log and database go out of scope, so no later transfer
        // writes to a destroyed store.
        TransferLog::setStore(nullptr);
        QFile::remove(m_home.filePath(QStringLiteral("progs/O1500.nc")));

        QList<TransferRecord> rows;
        TransferLogFilter oldestFirst;
        oldestFirst.newestFirst = false;
        // Oldest first, so the rows come in the order the three transfers ran.
        QVERIFY(log.select(oldestFirst, rows));
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].direction, TransferDirection::Send);
        QCOMPARE(rows[0].result, TransferResult::Done);
        QCOMPARE(rows[0].sha256, TransferLog::sha256Of(program));
        QCOMPARE(rows[0].machineNumber, QStringLiteral("M-07"));
        QCOMPARE(rows[0].transferType, QStringLiteral("FTP"));
        QCOMPARE(rows[1].direction, TransferDirection::Receive);
        QCOMPARE(rows[1].file, target);
        QCOMPARE(rows[1].sha256, TransferLog::sha256Of(program));
        QCOMPARE(rows[2].result, TransferResult::Failed);
        // A failed receive logs the remote path it asked for, since no local file was written.
        QCOMPARE(rows[2].file, QStringLiteral("/progs/absent.nc"));
    }

    void aFailedUploadKeepsTheWindowOpen()
    {
        ScriptedDialogs dialogs;
        // The local source does not exist; preparing still succeeds because it only connects and
        // lists.
        QVERIFY(m_window->prepareSend(machine(m_server.port()), m_local.filePath(QStringLiteral("gone.nc"))));
        m_window->setResult(QDialog::Rejected);
        button(1)->click();
        QCOMPARE(dialogs.shown().size(), 1);
        QVERIFY(dialogs.shownTexts().first().startsWith(QStringLiteral("ERROR: Failed to send the File by FTP.\n")));
        // After a failed upload the Send button stays disabled, and the window stays open with its
        // result unchanged.
        QVERIFY(!button(1)->isEnabled());
        QCOMPARE(m_window->result(), int(QDialog::Rejected));
        QVERIFY(!QFileInfo::exists(m_home.filePath(QStringLiteral("progs/gone.nc"))));
    }

    void receivingOverAnExistingFileAsksFirst()
    {
        ScriptedDialogs dialogs;
        const QString target = m_local.filePath(QStringLiteral("two.nc"));
        TestFiles::write(target, "mine");
        QVERIFY(m_window->prepareReceive(machine(m_server.port())));
        select(QStringLiteral("two.nc"));
        const QString question
            = u"QUESTION: The File \"" + target + u"\"already exists. Would You Like to Replace File ?";

        // The first click is answered No: the local file must keep its content and no transfer
        // message follows.
        dialogs.answerNext(UserDialogs::Answer::No);
        button(2)->click();
        QCOMPARE(dialogs.shownTexts(), QStringList {question});
        QCOMPARE(read(target), QByteArray("mine"));

        dialogs.clear();
        // Answered Yes, the transfer replaces the local file with the server's 2048 bytes and
        // accepts the dialog.
        dialogs.answerNext(UserDialogs::Answer::Yes);
        m_window->setResult(QDialog::Rejected);
        button(2)->click();
        QCOMPARE(dialogs.shownTexts(),
                 (QStringList {question,
                               u"INFORMATION: The File \"/progs/two.nc\" transferred to \"" + target
                                   + u"\" Successfully received."}));
        QCOMPARE(read(target), QByteArray(2048, 'X'));
        QCOMPARE(m_window->result(), int(QDialog::Accepted));
    }

    void aFailedDownloadLeavesTheOldFile()
    {
        ScriptedDialogs dialogs;
        const QString target = m_local.filePath(QStringLiteral("absent.nc"));
        TestFiles::write(target, "old program");
        QVERIFY(m_window->prepareReceive(machine(m_server.port())));
        edit(6)->setText(QStringLiteral("/progs/absent.nc"));
        edit(7)->setText(QStringLiteral("absent.nc"));
        // The target exists, so the replace question comes first and is answered Yes; the 550
        // error is the second dialog.
        dialogs.answerNext(UserDialogs::Answer::Yes);
        button(2)->click();
        QCOMPARE(dialogs.shown().size(), 2);
        QVERIFY2(dialogs.shownTexts().last().startsWith(QStringLiteral("ERROR: Failed to receive File by FTP.\n550")),
                 qPrintable(dialogs.shownTexts().last()));
        // The old content survives, so the download must not overwrite the target before the
        // transfer has succeeded.
        QCOMPARE(read(target), QByteArray("old program"));
        // Receive and Select File stay disabled after the failed download.
        QVERIFY(!button(2)->isEnabled());
        QVERIFY(!button(4)->isEnabled());
    }

    void cancelStopsASlowDownload()
    {
        ScriptedDialogs dialogs;
        // 4 MiB over the throttled server takes long enough for the watcher to see progress and
        // press Cancel.
        TestFiles::write(m_home.filePath(QStringLiteral("progs/big.nc")), QByteArray(4 * 1024 * 1024, 'B'));
        const QString target = m_local.filePath(QStringLiteral("big.nc"));
        TestFiles::write(target, "previous");
        QVERIFY(m_window->prepareReceive(machine(m_slowServer.port())));
        select(QStringLiteral("big.nc"));
        dialogs.answerNext(UserDialogs::Answer::Yes);

        // Cancel is pressed once the status bar counts received bytes.
        QString seenStatus;
        QString seenPercent;
        QTimer watcher;
        connect(&watcher, &QTimer::timeout, this, [&] {
            // The empty-seen check makes the click happen once; a QVERIFY failing in this lambda
            // returns only from the lambda.
            if (m_window->statusText().startsWith(QStringLiteral("Received : ")) && seenStatus.isEmpty()) {
                seenStatus = m_window->statusText();
                seenPercent = m_window->findChild<QLabel *>(QStringLiteral("Label8"))->text();
                QVERIFY(m_window->isTransferring());
                button(3)->click();
            }
        });
        watcher.start(20);
        m_window->setResult(QDialog::Rejected);
        // The click returns only once the transfer has ended, while the watcher's timer keeps
        // firing meanwhile.
        button(2)->click();
        watcher.stop();
        QVERIFY2(seenStatus.endsWith(QStringLiteral(" Bytes")), qPrintable(seenStatus));
        QVERIFY2(seenPercent.endsWith(u'%'), qPrintable(seenPercent));
        QCOMPARE(dialogs.shownTexts().last(), QStringLiteral("INFORMATION: Operation Cancelled."));
        QCOMPARE(read(target), QByteArray("previous"));
        // Hidden files are included so that a leftover temporary file from the interrupted
        // download would be caught; only big.nc may remain.
        QCOMPARE(QDir(m_local.path()).entryList({QStringLiteral("big*")}, QDir::Files | QDir::Hidden),
                 QStringList {QStringLiteral("big.nc")});
        // Expected to be Accepted after a cancelled download, even though it was set to Rejected
        // before the click.
        QCOMPARE(m_window->result(), int(QDialog::Accepted));
        QFile::remove(m_home.filePath(QStringLiteral("progs/big.nc")));
    }

    void cancelStopsASlowUploadAndRemovesThePart()
    {
        ScriptedDialogs dialogs;
        const QString source = m_local.filePath(QStringLiteral("huge.nc"));
        TestFiles::write(source, QByteArray(4 * 1024 * 1024, 'H'));
        QVERIFY(m_window->prepareSend(machine(m_slowServer.port()), source));
        QTimer watcher;
        // Clicks Cancel on every tick while the status shows sent bytes; repeated clicks must be
        // harmless.
        connect(&watcher, &QTimer::timeout, this, [&] {
            if (m_window->statusText().startsWith(QStringLiteral("Sent : "))) {
                button(3)->click();
            }
        });
        watcher.start(20);
        button(1)->click();
        watcher.stop();
        QCOMPARE(dialogs.shownTexts().last(), QStringLiteral("INFORMATION: Operation Cancelled."));
        // A cancelled upload must leave no partial file on the server.
        QVERIFY(!QFileInfo::exists(m_home.filePath(QStringLiteral("progs/huge.nc"))));
        // 4 MiB divided by 1024 is 4096 KB, the row a complete upload would have produced.
        QVERIFY(!rows().contains(QStringLiteral("huge.nc|4096 KB")));
    }

    void namesInWindows1252AreReceivedAndSentBack()
    {
        ScriptedDialogs dialogs;
        const QByteArray cp1252 = QByteArray("PE\xC7"
                                             "A_\xD8\x80.NC");
        const QByteArray utf8 = QByteArray("EIXO_\xC3\x98\xE2\x82\xAC.NC");
        const QString names = m_home.filePath(QStringLiteral("progs/names"));
        QDir().mkpath(names);
        // Both files are written under their raw byte names; one name is valid UTF-8, the other is
        // not.
        TestFiles::writeNamed(names, cp1252, "O1 (PECA)\n");
        TestFiles::writeNamed(names, utf8, "O2 (EIXO)\n");
        QVERIFY(m_window->prepareReceive(machine(m_server.port(), QStringLiteral("progs/names"))));
        // Both names are shown decoded: the UTF-8 one as UTF-8, the other as Windows-1252.
        QCOMPARE(rows(), (QStringList {u"EIXO_Ø€.NC|0 KB"_s, u"PEÇA_Ø€.NC|0 KB"_s}));

        select(u"PEÇA_Ø€.NC"_s);
        QCOMPARE(edit(6)->text(), u"/progs/names/PEÇA_Ø€.NC"_s);
        // Saved locally under the displayed name, so the local path is a normal Unicode path.
        const QString target = m_local.filePath(u"PEÇA_Ø€.NC"_s);
        button(2)->click();
        QCOMPARE(dialogs.shownTexts(),
                 QStringList {u"INFORMATION: The File \"/progs/names/PEÇA_Ø€.NC\" transferred to \"" + target
                              + u"\" Successfully received."});
        QCOMPARE(read(target), QByteArray("O1 (PECA)\n"));

        // Sent back under the listed name, it replaces that very file on the server.
        dialogs.clear();
        TestFiles::write(target, "O1 (NEW)\n");
        // Sending back from the display-named local file must reach the server file under its
        // original bytes.
        QVERIFY(m_window->prepareSend(machine(m_server.port(), QStringLiteral("progs/names")), target));
        button(1)->click();
        QCOMPARE(dialogs.shown().size(), 1);
        QVERIFY2(dialogs.shownTexts()[0].endsWith(QStringLiteral(" Successfully sent.")),
                 qPrintable(dialogs.shownTexts()[0]));
        // Still exactly two names on the server: the upload replaced the existing file instead of
        // adding a UTF-8 spelling of its name.
        QCOMPARE(TestFiles::namesIn(names), (QList<QByteArray> {utf8, cp1252}));
        QCOMPARE(TestFiles::readNamed(names, cp1252), QByteArray("O1 (NEW)\n"));
        QFile::remove(target);
        TestFiles::removeTree(names);
    }

    void aCancelJustAfterTheUploadLeavesItsResultAndTheRefreshedListing()
    {
        ScriptedDialogs dialogs;
        const QString source = m_local.filePath(QStringLiteral("O3000.nc"));
        TestFiles::write(source, "%\nO3000\nM30\n%\n");
        QVERIFY(m_window->prepareSend(machine(m_server.port()), source));
        // Cancel is pressed as the upload ends; it must not turn a finished upload into a
        // cancellation.
        const QMetaObject::Connection hook = cancelWhenTheTransferEnds();
        m_window->setResult(QDialog::Rejected);
        button(1)->click();
        disconnect(hook);
        QCOMPARE(dialogs.shownTexts(),
                 QStringList {u"INFORMATION: The File \"" + source
                              + u"\" transferred to \"/progs/O3000.nc\" Successfully sent."});
        // The refreshed listing is printed on failure to show what the window actually holds.
        QVERIFY2(rows().contains(QStringLiteral("O3000.nc|0 KB")), qPrintable(rows().join(u',')));
        QCOMPARE(m_window->result(), int(QDialog::Accepted));
        QFile::remove(m_home.filePath(QStringLiteral("progs/O3000.nc")));
    }

    void aCancelFollowedByAnotherFailureClosesTheWindow_data()
    {
        QTest::addColumn<bool>("receive");
        QTest::newRow("send") << false;
        QTest::newRow("receive") << true;
    }

    void aCancelFollowedByAnotherFailureClosesTheWindow()
    {
        QFETCH(bool, receive);
        ScriptedDialogs dialogs;
        const QString gone = m_home.filePath(QStringLiteral("progs/gone.nc"));
        TestFiles::write(gone, "O9\n");
        // A local file named "sub" is sent into a folder that already holds a folder of that name,
        // so the server refuses it with 550.
        const QString source = m_local.filePath(QStringLiteral("sub"));
        TestFiles::write(source, "O9\n");
        if (receive) {
            QVERIFY(m_window->prepareReceive(machine(m_server.port())));
            select(QStringLiteral("gone.nc"));
            // The file is taken away on the server: the download fails, not because of the Cancel.
            QFile::remove(gone);
        } else {
            // "sub" is a folder on the server: the upload fails, not because of the Cancel.
            QVERIFY(m_window->prepareSend(machine(m_server.port()), source));
        }
        // Counts finished signals to prove the window closes exactly once after the failure.
        QSignalSpy closed(m_window.get(), &QDialog::finished);
        const QMetaObject::Connection hook = cancelWhenTheTransferEnds();
        button(receive ? 2 : 1)->click();
        disconnect(hook);
        QFile::remove(source);
        QFile::remove(gone);
        // Exactly one dialog, an error: the server's failure wins over the late Cancel and no
        // "Cancelled" message is added.
        QCOMPARE(dialogs.shown().size(), 1);
        QCOMPARE(dialogs.shown()[0].kind, MessageKind::Error);
        QVERIFY2(
            dialogs.shownTexts()[0].startsWith(receive ? QStringLiteral("ERROR: Failed to receive File by FTP.\n550")
                                                       : QStringLiteral("ERROR: Failed to send the File by FTP.\n550")),
            qPrintable(dialogs.shownTexts()[0]));
        QCOMPARE(closed.count(), 1);
    }

    void aConnectionFailureShowsWithTheNormalCursor()
    {
        ScriptedDialogs dialogs;
        CurrentMachine m = machine(m_server.port());
        m.FtpPassword = QStringLiteral("wrong");
        // A wrong password makes preparing fail with 530 before any listing.
        QVERIFY(!m_window->prepareReceive(m));
        QCOMPARE(dialogs.shown().size(), 1);
        QVERIFY2(dialogs.shownTexts()[0].startsWith(QStringLiteral("ERROR: Failed FTP Connection.\n530")),
                 qPrintable(dialogs.shownTexts()[0]));
        // The error must be shown without the wait cursor, and no override cursor may be left set
        // afterwards.
        QVERIFY(!dialogs.shown()[0].waitCursor);
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void cancelWorksWhileASendConnectsAgain()
    {
        ScriptedDialogs dialogs;
        const QString source = m_local.filePath(QStringLiteral("R1.nc"));
        TestFiles::write(source, "O1\n");
        // Preparing runs while the stall file is absent, so the first connection succeeds.
        QVERIFY(m_window->prepareSend(machine(m_stallingServer.port()), source));
        // The connection is gone, and the server now takes connections without greeting.
        m_window->IdFTP1().disconnectFromHost();
        TestFiles::write(stallFile(), "");
        QSignalSpy closed(m_window.get(), &QDialog::finished);
        bool pressed = false;
        bool transferring = false;
        QString statusWhileConnecting;
        QTimer watcher;
        connect(&watcher, &QTimer::timeout, this, [&] {
            // Waits until the server has stalled the new connection, so the status and the
            // transferring flag are read while connecting.
            if (!pressed && m_stallingServer.hasSaid(QStringLiteral("stalled a connection"))) {
                pressed = true;
                statusWhileConnecting = m_window->statusText();
                transferring = m_window->isTransferring();
                button(3)->click();
            }
        });
        watcher.start(20);
        button(1)->click();
        watcher.stop();
        QFile::remove(stallFile());
        QFile::remove(source);
        // The window must count the reconnection as part of the transfer, or Cancel would have
        // nothing to stop.
        QVERIFY(pressed && transferring);
        QCOMPARE(statusWhileConnecting, QStringLiteral("Connecting to \"127.0.0.1\" ..."));
        QCOMPARE(dialogs.shownTexts(), QStringList {QStringLiteral("INFORMATION: Operation Cancelled.")});
        QVERIFY(!dialogs.shown()[0].waitCursor);
        QCOMPARE(closed.count(), 1);
        // Cancelling during the reconnection must leave nothing on the server, and the window
        // closes once.
        QVERIFY(!QFileInfo::exists(m_home.filePath(QStringLiteral("progs/R1.nc"))));
    }
};

QTEST_MAIN(FtpWindowTest)
#include "FtpWindowTest.moc"
