/*
 * Drives the directory transfer window through its send and receive modes against a temporary tree
 * with a machine folder and a local programs folder. The checks cover edits, buttons, captions,
 * shown messages, copied bytes, the dialog result and the transfer log. One window is built after
 * the English catalogue is loaded and is reused by every test; init rebuilds the tree and the
 * machine record and resets the result to -1. A test sets the mode with prepareSend,
 * prepareReceive or showTransfer, then clicks buttons or emits list signals, while ScriptedDialogs
 * records each message and supplies answers queued with answerNext.
 */
#include "base/ProgramSettings.h"
#include "i18n/Catalogue.h"
#include "machines/CurrentMachine.h"
#include "machines/TDataModule1.h"
#include "support/FakeWorkbench.h"
#include "support/FileLease.h"
#include "support/ScriptedDialogs.h"
#include "support/TestFiles.h"
#include "transfer/TForm_Transfer_DIR.h"
#include "transfer/TransferLog.h"
#include "transfer/TransferLogStore.h"
#include "widgets/FileListModel.h"
#include "widgets/HelpPages.h"
#include "widgets/Ribbon.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <memory>

/// The directory transfer window: both directions with a new name, the
/// target path, the replace question, its messages and the missing machine
/// directory.
class DirectoryTransferTest : public QObject
{
    Q_OBJECT

private:
    // Declared first so that m_settings can bind to its settingsValue during construction; the
    // window is also built on this workbench.
    FakeWorkbench m_workbench;
    // Tests change settings such as HelpDir through this reference, on the same workbench the
    // window was given.
    ProgramSettings &m_settings = m_workbench.settingsValue;
    // Created once in initTestCase and shared by all tests, so state a test leaves in the window
    // carries into the next; init resets only the result.
    std::unique_ptr<TForm_Transfer_DIR> m_window;
    // Replaced in each init, and assigning the new one deletes the previous test's tree.
    std::unique_ptr<QTemporaryDir> m_root;
    // The machine record given to prepareSend, prepareReceive and showTransfer; init resets it to
    // a DIRLOCAL machine with Id 4 and Number 12.
    CurrentMachine m_machine;

    QString path(const QString &relative) const { return m_root->filePath(relative); }
    // Finds the window's child by the object name Edit<n> or BitBtn<n>; an unknown name gives a
    // null pointer.
    QLineEdit *edit(int n) const { return m_window->findChild<QLineEdit *>(QStringLiteral("Edit%1").arg(n)); }
    QPushButton *button(int n) const { return m_window->findChild<QPushButton *>(QStringLiteral("BitBtn%1").arg(n)); }
    // The object name of the window's focus widget, or an empty string when nothing in it has
    // focus.
    QString focusName() const { return m_window->focusWidget() ? m_window->focusWidget()->objectName() : QString(); }

    /// The list's row for \a name, once the directory has been read.
    QModelIndex listEntry(const QString &name) const
    {
        QTreeView *list = m_window->directoryList();
        QModelIndex found;
        const auto find = [&] {
            // Only the top-level rows under the list's root are searched, by their first column,
            // the name; the first match wins.
            for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
                const QModelIndex index = list->model()->index(row, 0, list->rootIndex());
                if (index.data().toString() == name) {
                    found = index;
                    return true;
                }
            }
            return false;
        };
        // Retries the search until it succeeds or 5 s pass; an invalid index means the name never
        // appeared.
        if (!QTest::qWaitFor(find, 5000)) {
            return {};
        }
        return found;
    }

    // Makes the row for name the current and only selected row; a failed QVERIFY2 here returns
    // from this helper only, so the calling test goes on.
    void selectEntry(const QString &name)
    {
        const QModelIndex index = listEntry(name);
        QVERIFY2(index.isValid(), qPrintable(name));
        m_window->directoryList()->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    // The exact information text shown after a successful copy to target, in either direction.
    static QString sentMessage(const QString &target)
    {
        return u"INFORMATION: The File \"" + target + u"\" Successfully transferred.";
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Loads the English catalogue before building the window, so its labels, captions and
        // messages match the English texts compared below.
        Catalogue::current().load(QStringLiteral("EN"));
        m_window = std::make_unique<TForm_Transfer_DIR>(m_workbench);
    }

    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        // Each test gets machine/ with an empty sub folder and P2000.nc, and local/ with O1000.nc;
        // the two programs differ, so a copy can be told apart by its bytes.
        QDir(m_root->path()).mkpath(QStringLiteral("machine/sub"));
        QDir(m_root->path()).mkpath(QStringLiteral("local"));
        TestFiles::write(path(QStringLiteral("local/O1000.nc")), "%\nO1000\nG0 X1\n%\n");
        TestFiles::write(path(QStringLiteral("machine/P2000.nc")), "%\nO2000\nG1 Y2\n%\n");
        m_machine = CurrentMachine {};
        m_machine.Id = QStringLiteral("4");
        m_machine.Number = QStringLiteral("12");
        m_machine.Description = QStringLiteral("Lathe");
        m_machine.TransferType = QStringLiteral("DIRLOCAL");
        // Both folders end in a separator; tests that need another form set MachineDir themselves.
        m_machine.ProgramsDir = path(QStringLiteral("local/"));
        m_machine.MachineDir = path(QStringLiteral("machine/"));
        // -1 is neither QDialog::Accepted nor Rejected, so a test can tell that no transfer or
        // close set a result.
        m_window->setResult(-1);
    }

    // targetPath trims the directory and the name and joins them with exactly one separator: "
    // /mnt/cnc/ " and "  A 1.nc \t" give /mnt/cnc/A 1.nc, with the inner blank kept.
    void targetPathHasOneSeparatorAndATrimmedName_data()
    {
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("target");
        QTest::newRow("without separator")
            << QStringLiteral("/mnt/cnc") << QStringLiteral("A.nc") << QStringLiteral("/mnt/cnc/A.nc");
        QTest::newRow("with separator") << QStringLiteral("/mnt/cnc/") << QStringLiteral("A.nc")
                                        << QStringLiteral("/mnt/cnc/A.nc");
        QTest::newRow("blanks around both")
            << QStringLiteral(" /mnt/cnc/ ") << QStringLiteral("  A 1.nc \t") << QStringLiteral("/mnt/cnc/A 1.nc");
    }

    void targetPathHasOneSeparatorAndATrimmedName()
    {
        QFETCH(QString, directory);
        QFETCH(QString, name);
        QFETCH(QString, target);
        QCOMPARE(TForm_Transfer_DIR::targetPath(directory, name), target);
    }

    // The same send must work whether MachineDir ends in a separator or not.
    void sendCopiesUnderTheTypedName_data()
    {
        QTest::addColumn<QString>("machineDir");
        QTest::newRow("directory with separator") << QStringLiteral("machine/");
        QTest::newRow("directory without separator") << QStringLiteral("machine");
    }

    void sendCopiesUnderTheTypedName()
    {
        QFETCH(QString, machineDir);
        ScriptedDialogs dialogs;
        m_machine.MachineDir = path(machineDir);
        const QString source = path(QStringLiteral("local/O1000.nc"));
        // prepareSend puts the window in send mode and fills the five edits with the machine
        // number, description, machine folder, source path and the source's file name.
        QVERIFY(m_window->prepareSend(m_machine, source));
        QVERIFY(!m_window->DirReceiveMode);
        QCOMPARE((QStringList {edit(1)->text(), edit(2)->text(), edit(3)->text(), edit(4)->text(), edit(5)->text()}),
                 (QStringList {QStringLiteral("12"), QStringLiteral("Lathe"), m_machine.MachineDir, source,
                               QStringLiteral("O1000.nc")}));
        QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("Label3"))->text(),
                 QStringLiteral("Machine Directory :"));
        QCOMPARE(m_window->findChild<Ribbon *>(QStringLiteral("Ribbon1"))->caption(),
                 QStringLiteral("VORN Transfer - Vs.2.3.0 - Transfer Program"));
        // In send mode only the send button (1) and button 3, which closes the window, are shown;
        // the receive button (2) and the select button (4) are hidden.
        QVERIFY(!button(1)->isHidden() && button(1)->isEnabled() && !button(3)->isHidden());
        QVERIFY(button(2)->isHidden() && button(4)->isHidden());

        // The typed name is trimmed, so "  O1001.nc " is written as machine/O1001.nc, and the
        // copy's bytes must equal the source's.
        edit(5)->setText(QStringLiteral("  O1001.nc "));
        button(1)->click();
        const QString target = path(QStringLiteral("machine/O1001.nc"));
        QCOMPARE(dialogs.shownTexts(), QStringList {sentMessage(target)});
        QCOMPARE(TestFiles::read(target), TestFiles::read(source));
        QCOMPARE(m_window->result(), int(QDialog::Accepted));
        // The buttons are enabled after the copy, ready for another transfer.
        QVERIFY(button(1)->isEnabled() && button(3)->isEnabled());
    }

    void theMachinesProgramsAreNamedCncProgramsBesideADataSet()
    {
        ScriptedDialogs dialogs;
        // A second file in the machine folder also ends in .nc but holds bytes that are not
        // program text, so only P2000.nc may be typed a CNC program.
        TestFiles::write(path(QStringLiteral("machine/levels.nc")), QByteArray("CDF\x01\0\0\0\x02", 8));
        QVERIFY(m_window->prepareReceive(m_machine));
        const auto typeOf = [&](const char *name) {
            return listEntry(QString::fromLatin1(name)).siblingAtColumn(FileListModel::kTypeColumn).data().toString();
        };
        QCOMPARE(typeOf("P2000.nc"), QStringLiteral("CNC program"));
        // The type of levels.nc can be filled in later than its row, so the test waits for it
        // before comparing.
        QVERIFY(QTest::qWaitFor([&] { return !typeOf("levels.nc").isEmpty(); }, 5000));
        QVERIFY2(typeOf("levels.nc") != u"CNC program", qPrintable(typeOf("levels.nc")));
    }

    void receiveCopiesTheChosenEntryUnderTheTypedName()
    {
        ScriptedDialogs dialogs;
        QVERIFY(m_window->prepareReceive(m_machine));
        QVERIFY(m_window->DirReceiveMode);
        // prepareReceive shows the local programs folder in Edit3 and leaves the source and name
        // empty until an entry is chosen.
        QCOMPARE((QStringList {edit(3)->text(), edit(4)->text(), edit(5)->text()}),
                 (QStringList {m_machine.ProgramsDir, QString(), QString()}));
        QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("Label3"))->text(), QStringLiteral("Local Directory :"));
        QCOMPARE(m_window->findChild<Ribbon *>(QStringLiteral("Ribbon1"))->caption(),
                 QStringLiteral("VORN Transfer - Vs.2.3.0 - Receive Program"));
        QVERIFY(button(1)->isHidden());
        QVERIFY(!button(2)->isHidden() && !button(3)->isHidden() && !button(4)->isHidden());

        // A double click chooses as the select button does.
        const QString source = path(QStringLiteral("machine/P2000.nc"));
        // Before any row is selected, a double click leaves the source empty, even on a valid row.
        Q_EMIT m_window->directoryList()->doubleClicked(listEntry(QStringLiteral("P2000.nc")));
        QCOMPARE(edit(4)->text(), QString());
        selectEntry(QStringLiteral("P2000.nc"));
        Q_EMIT m_window->directoryList()->doubleClicked(listEntry(QStringLiteral("P2000.nc")));
        QCOMPARE((QStringList {edit(4)->text(), edit(5)->text()}), (QStringList {source, QStringLiteral("P2000.nc")}));
        // Clearing the source and calling the select button's handler fills both edits again from
        // the current row.
        edit(4)->clear();
        m_window->BitBtn4Click();
        QCOMPARE((QStringList {edit(4)->text(), edit(5)->text()}), (QStringList {source, QStringLiteral("P2000.nc")}));

        // The leading blank is trimmed, so the copy lands at local/P2001.nc.
        edit(5)->setText(QStringLiteral(" P2001.nc"));
        button(2)->click();
        const QString target = path(QStringLiteral("local/P2001.nc"));
        QCOMPARE(dialogs.shownTexts(), QStringList {sentMessage(target)});
        QCOMPARE(TestFiles::read(target), TestFiles::read(source));
        QCOMPARE(m_window->result(), int(QDialog::Accepted));
        QVERIFY(button(2)->isEnabled() && button(3)->isEnabled() && button(4)->isEnabled());
    }

    void anExistingTargetIsReplacedOnlyAfterYes_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }

    // Sending O1000.nc under the name P2000.nc, which already exists on the machine, asks a
    // question that names the target before anything is written.
    void anExistingTargetIsReplacedOnlyAfterYes()
    {
        QFETCH(bool, replace);
        ScriptedDialogs dialogs;
        // The answer is queued before the click, so the replace question takes it and does not
        // wait for a user.
        dialogs.answerNext(replace ? UserDialogs::Answer::Yes : UserDialogs::Answer::No);
        const QString target = path(QStringLiteral("machine/P2000.nc"));
        const QByteArray old = TestFiles::read(target);
        const QString source = path(QStringLiteral("local/O1000.nc"));
        QVERIFY(m_window->prepareSend(m_machine, source));
        edit(5)->setText(QStringLiteral("P2000.nc"));
        button(1)->click();

        // Yes shows two messages, the question and then the success message, and accepts. No stops
        // after the question, keeps the old bytes and rejects.
        QCOMPARE(dialogs.shown().size(), replace ? 2 : 1);
        QCOMPARE(dialogs.shown()[0].kind, MessageKind::Question);
        QVERIFY2(dialogs.shown()[0].text.contains(target), qPrintable(dialogs.shown()[0].text));
        QCOMPARE(TestFiles::read(target), replace ? TestFiles::read(source) : old);
        if (replace) {
            QCOMPARE(dialogs.shownTexts()[1], sentMessage(target));
        }
        QCOMPARE(m_window->result(), int(replace ? QDialog::Accepted : QDialog::Rejected));
        // Either way only P2000.nc remains, so no side file is left behind.
        QCOMPARE(QDir(path(QStringLiteral("machine"))).entryList(QDir::Files),
                 QStringList {QStringLiteral("P2000.nc")});
    }

    void everyCopyWritesItsRowToTheTransferLog()
    {
        TDataModule1 database;
        // A database file under the temporary root backs the log store for this test only.
        QVERIFY(database.createDatabase(path(QStringLiteral("register.db"))));
        TransferLogStore log(database);
        // Installed before the four transfers and removed again before log and database go out of
        // scope at the end of the function.
        TransferLog::setStore(&log);
        ScriptedDialogs dialogs;
        const QString source = path(QStringLiteral("local/O1000.nc"));
        QVERIFY(m_window->prepareSend(m_machine, source));
        button(1)->click(); // sent
        QVERIFY(m_window->prepareSend(m_machine, source));
        // The first send left machine/O1000.nc, so sending the same name again asks to replace it,
        // and No gives the Cancelled row.
        dialogs.answerNext(UserDialogs::Answer::No);
        button(1)->click(); // the copy there now is kept
        QVERIFY(m_window->prepareReceive(m_machine));
        selectEntry(QStringLiteral("P2000.nc"));
        m_window->BitBtn4Click();
        button(2)->click(); // received
        QVERIFY(m_window->prepareSend(m_machine, source));
        // Removing the source after prepareSend makes the fourth copy fail; it is logged as
        // Failed, with a message naming the source.
        QFile::remove(source);
        button(1)->click(); // failed
        TransferLog::setStore(nullptr);

        QList<TransferRecord> rows;
        TransferLogFilter oldestFirst;
        // Oldest first, so rows 0 to 3 follow the order of the four clicks above.
        oldestFirst.newestFirst = false;
        QVERIFY(log.select(oldestFirst, rows));
        QCOMPARE(rows.size(), 4);
        const QByteArray sent = "%\nO1000\nG0 X1\n%\n";
        QCOMPARE(rows[0].direction, TransferDirection::Send);
        QCOMPARE(rows[0].result, TransferResult::Done);
        QCOMPARE(rows[0].file, source);
        // The hash and size are those of the bytes sent: the 16 bytes of O1000.nc.
        QCOMPARE(rows[0].sha256, TransferLog::sha256Of(sent));
        QCOMPARE(rows[0].bytes, qint64(sent.size()));
        // machineId is the record's Id "4" as a number, not its Number 12.
        QCOMPARE(rows[0].machineId, qint64(4));
        QCOMPARE(rows[0].transferType, QStringLiteral("DIRLOCAL"));
        QCOMPARE(rows[1].result, TransferResult::Cancelled);
        QCOMPARE(rows[2].direction, TransferDirection::Receive);
        QCOMPARE(rows[2].result, TransferResult::Done);
        // A received row records the local target path, and its hash is that of the machine
        // program's bytes.
        QCOMPARE(rows[2].file, path(QStringLiteral("local/P2000.nc")));
        QCOMPARE(rows[2].sha256, TransferLog::sha256Of("%\nO2000\nG1 Y2\n%\n"));
        QCOMPARE(rows[3].result, TransferResult::Failed);
        QVERIFY2(rows[3].message.contains(source), qPrintable(rows[3].message));
    }

    void aFailedCopyIsReportedWithoutSuccess()
    {
        ScriptedDialogs dialogs;
        const QString source = path(QStringLiteral("local/O1000.nc"));
        QVERIFY(m_window->prepareSend(m_machine, source));
        // The source is removed after the window took its path, so the copy cannot read it. The
        // result must be exactly one error naming the source, no target file and a Rejected
        // result.
        QFile::remove(source);
        button(1)->click();
        QCOMPARE(dialogs.shown().size(), 1);
        QCOMPARE(dialogs.shown()[0].kind, MessageKind::Error);
        QVERIFY2(dialogs.shownTexts()[0].contains(source), qPrintable(dialogs.shownTexts()[0]));
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("machine/O1000.nc"))));
        QCOMPARE(m_window->result(), int(QDialog::Rejected));
    }

    void aCopyFromAStalledShareCanBeCancelled()
    {
        ScriptedDialogs dialogs;
        const QString source = path(QStringLiteral("local/O1000.nc"));
        QVERIFY(m_window->prepareSend(m_machine, source));
        // Opening the program now waits, as on a network share that stopped answering.
        FileLease stall(source);
        // Without a lease the open would not wait, so the copy cannot be stalled and the test is
        // skipped.
        if (!stall.isHeld()) {
            QSKIP("this file system gives no leases");
        }
        bool cancelled = false;
        QTimer watcher;
        // Every 20 ms the timer searches the top-level windows for a visible progress dialog and
        // clicks the first push button found in it; the flag limits this to one click.
        connect(&watcher, &QTimer::timeout, this, [&] {
            for (QWidget *window : QApplication::topLevelWidgets()) {
                auto *progress = qobject_cast<QProgressDialog *>(window);
                if (!cancelled && progress && progress->isVisible()) {
                    cancelled = true;
                    progress->findChild<QPushButton *>()->click();
                }
            }
        });
        watcher.start(20);
        // The timer can only fire while this click is still running if the copy keeps events
        // flowing as it waits, and the test relies on that.
        button(1)->click();
        watcher.stop();
        QVERIFY(cancelled);
        // The lease is still in place, so the cancel did not depend on the stalled open finishing.
        QVERIFY(stall.isHeld());
        // A cancelled copy shows no message at all, unlike a declined replace or a failure.
        QCOMPARE(dialogs.shownTexts(), QStringList());
        QCOMPARE(m_window->result(), int(QDialog::Rejected));
        QVERIFY(button(1)->isEnabled() && button(3)->isEnabled());

        // When the share answers again, the cancelled copy leaves nothing behind.
        stall.release();
        // QTRY_COMPARE waits because the stalled open may finish after the release; hidden entries
        // are listed too, so no partial file of any name may remain.
        QTRY_COMPARE(
            QDir(path(QStringLiteral("machine"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList {QStringLiteral("P2000.nc"), QStringLiteral("sub")}));
    }

    void sendWithoutANameAsksForIt()
    {
        ScriptedDialogs dialogs;
        QVERIFY(m_window->prepareSend(m_machine, path(QStringLiteral("local/O1000.nc"))));
        // A name of only blanks counts as empty: the message asks for the field, Edit5 gets the
        // focus, no result is set and the send button stays usable.
        edit(5)->setText(QStringLiteral("   "));
        button(1)->click();
        QCOMPARE(dialogs.shownTexts(),
                 QStringList {QStringLiteral("INFORMATION: Please fill the \"Destination File Name\" field.")});
        QCOMPARE(focusName(), QStringLiteral("Edit5"));
        QCOMPARE(m_window->result(), -1);
        QVERIFY(button(1)->isEnabled());
    }

    void sendIgnoresTheList()
    {
        ScriptedDialogs dialogs;
        const QString source = path(QStringLiteral("local/O1000.nc"));
        QVERIFY(m_window->prepareSend(m_machine, source));
        // In send mode neither a double click nor the select button's handler changes the source
        // or the name, and neither shows a message.
        selectEntry(QStringLiteral("P2000.nc"));
        Q_EMIT m_window->directoryList()->doubleClicked(listEntry(QStringLiteral("P2000.nc")));
        m_window->BitBtn4Click();
        QCOMPARE((QStringList {edit(4)->text(), edit(5)->text()}), (QStringList {source, QStringLiteral("O1000.nc")}));
        QVERIFY(dialogs.shown().isEmpty());
    }

    void receiveNeedsAnEntryAndAName()
    {
        ScriptedDialogs dialogs;
        QVERIFY(m_window->prepareReceive(m_machine));
        // With no row selected, the receive button asks for a file and moves the focus to the
        // list, whose object name is ShellListView1.
        button(2)->click();
        QCOMPARE(dialogs.shownTexts(), QStringList {QStringLiteral("INFORMATION: Please select File to Transfer.")});
        QCOMPARE(focusName(), QStringLiteral("ShellListView1"));

        dialogs.clear();
        selectEntry(QStringLiteral("P2000.nc"));
        m_window->BitBtn4Click();
        // With a row chosen but a blank name, the name is asked for instead, and afterwards the
        // local folder still holds only O1000.nc.
        edit(5)->setText(QStringLiteral(" "));
        button(2)->click();
        QCOMPARE(dialogs.shownTexts(),
                 QStringList {QStringLiteral("INFORMATION: Please fill the \"Destination File Name\" field.")});
        QCOMPARE(focusName(), QStringLiteral("Edit5"));
        QCOMPARE(m_window->result(), -1);
        QVERIFY(QDir(path(QStringLiteral("local"))).entryList(QDir::Files) == QStringList {QStringLiteral("O1000.nc")});
    }

    // Four ways the machine folder can be unusable: a path that does not exist, in each direction,
    // an empty path, and the path of a file rather than a folder.
    void aMissingMachineDirectoryIsReportedOnceInBothDirections_data()
    {
        QTest::addColumn<QString>("machineDir");
        QTest::addColumn<bool>("receive");
        QTest::newRow("missing, send") << QStringLiteral("/no/such/machine/") << false;
        QTest::newRow("missing, receive") << QStringLiteral("/no/such/machine/") << true;
        QTest::newRow("empty, send") << QString() << false;
        QTest::newRow("a file, receive") << QStringLiteral("local/O1000.nc") << true;
    }

    void aMissingMachineDirectoryIsReportedOnceInBothDirections()
    {
        QFETCH(QString, machineDir);
        QFETCH(bool, receive);
        ScriptedDialogs dialogs;
        // Only the file case starts with local and is made absolute under the temporary root; the
        // other paths are used as given.
        m_machine.MachineDir = machineDir.startsWith(u"local") ? path(machineDir) : machineDir;
        // Would block in the modal loop if the window were shown.
        QVERIFY(!m_window->showTransfer(m_machine, path(QStringLiteral("local/O1000.nc")), receive));
        // showTransfer returns false without showing the window, after exactly one error that
        // quotes the folder as given, even when it is empty.
        QCOMPARE(dialogs.shownTexts(),
                 QStringList {u"ERROR: Directory Machine \"" + m_machine.MachineDir + u"\" does not exist."});
        QCOMPARE(dialogs.shown()[0].kind, MessageKind::Error);
        QVERIFY(!m_window->isVisible());
        // The send button is disabled afterwards.
        QVERIFY(!button(1)->isEnabled());
    }

    void showingCaptionsTheListFocusesTheNameAndHelpsByMode_data()
    {
        QTest::addColumn<bool>("receive");
        QTest::addColumn<QString>("page");
        // Help opens each mode's own page: func03.4.1.html for send and func03.5.1.html for
        // receive.
        QTest::newRow("send") << false << QStringLiteral("func03.4.1.html");
        QTest::newRow("receive") << true << QStringLiteral("func03.5.1.html");
    }

    void showingCaptionsTheListFocusesTheNameAndHelpsByMode()
    {
        QFETCH(bool, receive);
        QFETCH(QString, page);
        ScriptedDialogs dialogs;
        QTemporaryDir program;
        // HelpDir points into a separate temporary folder that holds only the expected page, and
        // the opener records file names instead of opening anything.
        m_settings.HelpDir = program.filePath(QStringLiteral("Help/EN/"));
        QDir().mkpath(m_settings.HelpDir);
        TestFiles::write(m_settings.HelpDir + page, "<html></html>");
        QStringList opened;
        HelpPages::setOpener([&](const QString &file) {
            opened << QFileInfo(file).fileName();
            return true;
        });
        QStringList captions;
        QString focus;
        // showTransfer runs a modal loop, so these steps are queued to run inside it. They read
        // the four column captions and the focus, click the ribbon's help button, then press
        // button 3, which closes the window as Rejected and lets showTransfer return.
        QTimer::singleShot(0, this, [&] {
            QTreeView *list = m_window->directoryList();
            for (int i = 0; i < 4; ++i) {
                captions << list->model()->headerData(i, Qt::Horizontal).toString();
            }
            focus = focusName();
            m_window->findChild<Ribbon *>(QStringLiteral("Ribbon1"))->helpButton()->click();
            button(3)->click();
        });
        QVERIFY(m_window->showTransfer(m_machine, path(QStringLiteral("local/O1000.nc")), receive));
        // Clears the opener before opened goes out of scope, since the lambda holds it by
        // reference.
        HelpPages::setOpener({});
        QCOMPARE(captions,
                 (QStringList {QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Type"),
                               QStringLiteral("Modified Date")}));
        QCOMPARE(focus, QStringLiteral("Edit5"));
        QCOMPARE(opened, QStringList {page});
        QCOMPARE(m_window->result(), int(QDialog::Rejected));
        // Showing the window, opening help and closing show no message.
        QVERIFY(dialogs.shown().isEmpty());
    }
};

QTEST_MAIN(DirectoryTransferTest)
#include "DirectoryTransferTest.moc"
