/*
 * Drives the transfer log window end to end over a SQLite register built in a temporary folder.
 * initTestCase registers two machines, writes four records through TransferLog into the store, and
 * only then builds the window. Each slot calls prepare, works the machine combo, the period check
 * box and date edits, the list button and the export button, and checks the listed rows, the count
 * label, the messages ScriptedDialogs caught and the bytes of exported files. The slots share one
 * window and one database and run in declaration order, so each one restores the filters it
 * changed. The last slot adds 5000 rows that the earlier slots do not expect.
 */
#include "base/ProgramSettings.h"
#include "i18n/ApplyLanguage.h"
#include "i18n/Catalogue.h"
#include "machines/MachineForm.h"
#include "machines/TDataModule1.h"
#include "support/FakeWorkbench.h"
#include "support/ScriptedDialogs.h"
#include "transfer/TForm_Transfer_Log.h"
#include "transfer/TransferLog.h"
#include "transfer/TransferLogStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <ctime>

using namespace Qt::StringLiterals;

/// The transfer log window over a real register: the rows the transfers
/// wrote, newest first in local time, narrowed by machine and by local days,
/// and exported as the CSV bytes of the store.
class TransferLogWindowTest : public QObject
{
    Q_OBJECT

private:
    // Holds the database file and every exported CSV; with QTemporaryDir's default it is removed
    // when the test object goes.
    QTemporaryDir m_dir;
    FakeWorkbench m_workbench;
    TDataModule1 m_db;
    // TransferLog is handed a raw pointer to this store in initTestCase, and cleanupTestCase takes
    // it back before the store is freed.
    std::unique_ptr<TransferLogStore> m_store;
    std::unique_ptr<TForm_Transfer_Log> m_window;
    qint64 m_lathe = 0;
    qint64 m_mill = 0;
    // csvOf indexes into this list, so index 0 is O1000 and index 3 is O4000.
    QList<TransferRecord> m_written; ///< oldest first

    template<typename T> T *child(const QString &name) const
    {
        // A missing control ends the whole run here, so a renamed form control fails at once
        // instead of being dereferenced as null.
        T *found = m_window->findChild<T *>(name);
        if (!found) {
            qFatal("no control %s", qPrintable(name));
        }
        return found;
    }
    QTreeWidget *list() const { return m_window->list(); }

    qint64 registerMachine(const QString &number, const QString &description)
    {
        // The index fields only have to make a complete form; the tests read back just the number,
        // the description and the id.
        MachineForm form;
        form.Number = number;
        form.Description = description;
        form.PictureIndex = 1;
        form.ProgramsDir = m_dir.path() + u'/';
        form.TransferTypeIndex = 4;
        form.ComPortIndex = 1;
        form.SpeedIndex = 13;
        form.DataBitsIndex = 4;
        form.ParityIndex = 3;
        form.StopBitsIndex = 2;
        form.FlowIndex = 4;
        qint64 id = 0;
        // A machine that cannot be registered ends the run, since every later check depends on its
        // id.
        if (!m_db.registerMachine(form, id)) {
            qFatal("%s", qPrintable(m_db.errorString()));
        }
        return id;
    }

    TransferRecord record(qint64 machineId, const QString &number, const QString &utc, TransferDirection direction,
                          const QString &file, TransferResult result, const QString &message)
    {
        TransferRecord r;
        r.timeUtc = QDateTime::fromString(utc, Qt::ISODate);
        r.workstation = u"cell-3"_s;
        r.user = u"ana"_s;
        r.machineId = machineId;
        r.machineNumber = number;
        r.transferType = u"SERIAL232"_s;
        r.direction = direction;
        r.file = file;
        // The hash is taken of the path text, which is what everyRowIsListedNewestFirstInLocalTime
        // expects in the SHA-256 column.
        r.sha256 = TransferLog::sha256Of(file.toUtf8());
        r.result = result;
        r.message = message;
        return r;
    }

    QStringList row(int index) const
    {
        QStringList texts;
        // The caller must pass an existing row index; a missing item would be dereferenced.
        const QTreeWidgetItem *item = list()->topLevelItem(index);
        for (int column = 0; column < list()->columnCount(); ++column) {
            texts << item->text(column);
        }
        return texts;
    }

    /// The files of the listed rows, top to bottom.
    QStringList listedFiles() const
    {
        QStringList files;
        for (int i = 0; i < list()->topLevelItemCount(); ++i) {
            // Column 6 holds the file, as the full row checked in
            // everyRowIsListedNewestFirstInLocalTime shows.
            files << list()->topLevelItem(i)->text(6);
        }
        return files;
    }

    void chooseMachine(qint64 id)
    {
        auto *machines = child<QComboBox>(u"ComboBox1"_s);
        // Id 0 picks entry 0, "(all machines)"; an id that is not listed gives findData -1, which
        // clears the selection.
        machines->setCurrentIndex(id ? machines->findData(id) : 0);
    }

    // With on false the dates are left as they are; only the check box turns the period off.
    void period(bool on, QDate from = {}, QDate to = {})
    {
        child<QCheckBox>(u"CheckBox1"_s)->setChecked(on);
        if (on) {
            child<QDateEdit>(u"DateEdit1"_s)->setDate(from);
            child<QDateEdit>(u"DateEdit2"_s)->setDate(to);
        }
    }

    QByteArray csvOf(std::initializer_list<int> writtenIndexes) const
    {
        // The expected bytes use the store's own header and row encoding, and the indexes are
        // given newest first, so {2, 0} is the lathe's O3000 then O1000.
        QByteArray bytes = TransferLogStore::csvHeader();
        for (int i : writtenIndexes) {
            bytes += TransferLogStore::csvRow(m_written[i]);
        }
        return bytes;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Local time three hours behind UTC all year, so that local days differ from UTC days.
        qputenv("TZ", "BRT3");
        tzset();
        // 02:00 UTC on 5 March must show as 23:00 on 4 March, or the local-day checks below would
        // be meaningless.
        QCOMPARE(QDateTime(QDate(2026, 3, 5), QTime(2, 0), Qt::UTC).toLocalTime().toString(Qt::ISODate),
                 u"2026-03-04T23:00:00"_s);

        QVERIFY(m_dir.isValid());
        // Headers and messages are compared with their English texts, so the EN catalogue has to
        // be loaded before the window is translated.
        Catalogue::current().load(u"EN"_s);
        m_workbench.settingsValue.LanguageCode = u"EN"_s;
        QVERIFY2(m_db.createDatabase(m_dir.filePath(u"VORNMachines.db"_s)), qPrintable(m_db.errorString()));
        m_store = std::make_unique<TransferLogStore>(m_db);
        // From here on TransferLog::write stores into m_store, just as a real transfer would.
        TransferLog::setStore(m_store.get());
        m_lathe = registerMachine(u"L-1"_s, u"Lathe"_s);
        m_mill = registerMachine(u"M-2"_s, u"Mill"_s);

        // Written as the transfers write them, through the log.
        m_written = {
            record(m_lathe, u"L-1"_s, u"2026-03-01T12:00:00.000Z"_s, TransferDirection::Send, u"/cnc/O1000.nc"_s,
                   TransferResult::Done, QString()),
            record(m_mill, u"M-2"_s, u"2026-03-05T02:00:00.000Z"_s, TransferDirection::Receive, u"/cnc/O2000.nc"_s,
                   TransferResult::Failed, u"the line failed: framing error, \"parity\""_s),
            record(m_lathe, u"L-1"_s, u"2026-03-05T04:00:00.000Z"_s, TransferDirection::Send, u"/cnc/O3000.nc"_s,
                   TransferResult::Cancelled, u"cancelled at line 12"_s),
            record(m_mill, u"M-2"_s, u"2026-03-09T15:30:00.000Z"_s, TransferDirection::Send, u"/cnc/O4000.nc"_s,
                   TransferResult::Done, QString()),
        };
        for (qsizetype i = 0; i < m_written.size(); ++i) {
            // Byte counts 1000 + i, so the mill's reception (index 1) shows 1001 in the bytes
            // column.
            m_written[i].bytes = 1000 + i;
            QVERIFY(TransferLog::write(m_written[i]));
        }
        m_window = std::make_unique<TForm_Transfer_Log>(m_workbench, m_db, *m_store);
        ApplyLanguage({m_window.get()}, Catalogue::current());
    }

    void cleanupTestCase()
    {
        // The window goes first because it holds references to the store and the database;
        // clearing the store keeps the log from pointing at the store that is freed with this
        // object.
        m_window.reset();
        TransferLog::setStore(nullptr);
    }

    void everyRowIsListedNewestFirstInLocalTime()
    {
        ScriptedDialogs dialogs;
        // A prepare that succeeds fills the combo and the list and shows no message.
        QVERIFY(m_window->prepare());
        QVERIFY(dialogs.shown().isEmpty());
        QCOMPARE(list()->headerItem()->text(8), u"SHA-256"_s);
        QCOMPARE(list()->headerItem()->text(0), u"Date and Time"_s);
        auto *machines = child<QComboBox>(u"ComboBox1"_s);
        // The "(all machines)" entry plus the two registered machines.
        QCOMPARE(machines->count(), 3);
        QCOMPARE(machines->itemText(0), u"(all machines)"_s);
        QCOMPARE(machines->itemText(1), u"L-1 - Lathe"_s);
        // Newest first by time: 9 March, then both rows of 5 March UTC in time order, then 1
        // March.
        QCOMPARE(listedFiles(),
                 QStringList({u"/cnc/O4000.nc"_s, u"/cnc/O3000.nc"_s, u"/cnc/O2000.nc"_s, u"/cnc/O1000.nc"_s}));
        // Row 2 is the mill's reception: 02:00Z is shown as 23:00 on the 4th, and the comma and
        // quotes of the message come through unchanged.
        QCOMPARE(row(2),
                 QStringList({u"2026-03-04 23:00:00"_s, u"cell-3"_s, u"ana"_s, u"M-2"_s, u"SERIAL232"_s, u"Receive"_s,
                              u"/cnc/O2000.nc"_s, u"1001"_s, TransferLog::sha256Of("/cnc/O2000.nc"), u"Failed"_s,
                              u"the line failed: framing error, \"parity\""_s}));
        QCOMPARE(row(1)[9], u"Cancelled"_s);
        QCOMPARE(row(0)[5], u"Send"_s);
        QCOMPARE(child<QLabel>(u"Label4"_s)->text(), u"4 transfers"_s);
    }

    void theFiltersNarrowByMachineAndLocalDays()
    {
        ScriptedDialogs dialogs;
        QVERIFY(m_window->prepare());
        chooseMachine(m_lathe);
        QVERIFY(m_window->Button1Click());
        QCOMPARE(listedFiles(), QStringList({u"/cnc/O3000.nc"_s, u"/cnc/O1000.nc"_s}));

        // 4 March local time holds the mill's reception at 02:00 UTC on the 5th.
        chooseMachine(0);
        // Local 4 March runs from 03:00Z on the 4th to 03:00Z on the 5th, so only O2000 at 02:00Z
        // on the 5th falls inside it.
        period(true, QDate(2026, 3, 4), QDate(2026, 3, 4));
        QVERIFY(m_window->Button1Click());
        QCOMPARE(listedFiles(), QStringList({u"/cnc/O2000.nc"_s}));
        // Local 5–9 March takes O3000 (04:00Z, which is 01:00 on the 5th) and O4000 (15:30Z, which
        // is 12:30 on the 9th); O2000 falls on the 4th locally.
        period(true, QDate(2026, 3, 5), QDate(2026, 3, 9));
        // Clicking the real button also checks that it is wired to Button1Click.
        child<QPushButton>(u"Button1"_s)->click();
        QCOMPARE(listedFiles(), QStringList({u"/cnc/O4000.nc"_s, u"/cnc/O3000.nc"_s}));
        chooseMachine(m_mill);
        QVERIFY(m_window->Button1Click());
        QCOMPARE(listedFiles(), QStringList({u"/cnc/O4000.nc"_s}));

        // Reopening keeps the chosen machine.
        QVERIFY(m_window->prepare());
        QCOMPARE(child<QComboBox>(u"ComboBox1"_s)->currentData().toLongLong(), m_mill);

        // A period that runs backwards is refused and lists nothing new.
        period(true, QDate(2026, 3, 9), QDate(2026, 3, 1));
        // A refused filter leaves the list as the last good filter made it: the mill over 5–9
        // March.
        QVERIFY(!m_window->Button1Click());
        QCOMPARE(dialogs.shownTexts(),
                 QStringList {u"INFORMATION: The first date of the period is after the last one."_s});
        QCOMPARE(listedFiles(), QStringList({u"/cnc/O4000.nc"_s}));
        // Later slots expect no period and all machines.
        period(false);
        chooseMachine(0);
    }

    void exportWritesTheFilteredRowsAsCsv()
    {
        ScriptedDialogs dialogs;
        QVERIFY(m_window->prepare());
        chooseMachine(m_lathe);
        const QString path = m_dir.filePath(u"lathe.csv"_s);
        // The next file dialog is answered with this path instead of being shown.
        dialogs.chooseNext(path);
        child<QPushButton>(u"Button2"_s)->click();
        QCOMPARE(dialogs.shownTexts(), QStringList {u"INFORMATION: Transfer log exported to \""_s + path + u"\"."_s});
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The machine was chosen without clicking the list button, so the export reads the filter
        // controls when Button2 is clicked: the lathe rows, newest first.
        QCOMPARE(written.readAll(), csvOf({2, 0}));
        written.close();

        // Every machine over 5 to 9 March, local days, into the same file.
        dialogs.clear();
        chooseMachine(0);
        period(true, QDate(2026, 3, 5), QDate(2026, 3, 9));
        dialogs.chooseNext(path);
        child<QPushButton>(u"Button2"_s)->click();
        QCOMPARE(dialogs.shown().size(), 1);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The same file is overwritten with the two rows of local 5–9 March.
        QCOMPARE(written.readAll(), csvOf({3, 2}));
        written.close();
        period(false);

        // A cancelled file dialog writes nothing and says nothing.
        dialogs.clear();
        // An empty answer stands for a cancelled file dialog.
        dialogs.chooseNext(QString());
        child<QPushButton>(u"Button2"_s)->click();
        QVERIFY(dialogs.shown().isEmpty());
    }

    void aFileThatCannotBeWrittenIsNamedWithTheReason()
    {
        ScriptedDialogs dialogs;
        QVERIFY(m_window->prepare());
        // The parent folder does not exist, so the file cannot be opened.
        const QString path = m_dir.filePath(u"no-such-folder/log.csv"_s);
        dialogs.chooseNext(path);
        child<QPushButton>(u"Button2"_s)->click();
        QCOMPARE(dialogs.shown().size(), 1);
        QCOMPARE(dialogs.shown()[0].kind, MessageKind::Error);
        const QString prefix = u"ERROR: The transfer log could not be written to \""_s + path + u"\": "_s;
        QVERIFY2(dialogs.shownTexts()[0].startsWith(prefix), qPrintable(dialogs.shownTexts()[0]));
        // The prefix must be followed by the reason the write failed.
        QVERIFY(dialogs.shownTexts()[0].size() > prefix.size());
        // A failed export leaves no partial file behind.
        QVERIFY(!QFile::exists(path));
    }

    void anExistingFileStaysWholeWhenTheRegisterFails()
    {
        // The log cannot be read (its table is gone): the file there stays as it was.
        const QString path = m_dir.filePath(u"kept.csv"_s);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("earlier export\r\n");
        }
        ScriptedDialogs dialogs;
        QVERIFY(m_window->prepare());
        QSqlQuery drop(m_db.connection());
        // With the table renamed, reading the log fails after the export file has been chosen.
        QVERIFY(drop.exec(u"ALTER TABLE VORN_TRANSFER_LOG RENAME TO VORN_TRANSFER_LOG_AWAY"_s));
        dialogs.chooseNext(path);
        child<QPushButton>(u"Button2"_s)->click();
        QSqlQuery back(m_db.connection());
        // The table is renamed back before any check, because a failing check returns early and
        // would otherwise leave the later slots without a table.
        QVERIFY(back.exec(u"ALTER TABLE VORN_TRANSFER_LOG_AWAY RENAME TO VORN_TRANSFER_LOG"_s));
        QCOMPARE(dialogs.shown().size(), 1);
        QVERIFY2(dialogs.shownTexts()[0].startsWith(u"ERROR: The transfer log could not be written to \""_s + path),
                 qPrintable(dialogs.shownTexts()[0]));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("earlier export\r\n"));
    }

    void aLongLogListsItsNewestRowsAndTheFileHasAll()
    {
        // 5000 more copies of the oldest row, written in one statement.
        const QSqlRecord columns = m_db.connection().record(u"VORN_TRANSFER_LOG"_s);
        QStringList names;
        // The first column is taken as the row key and left out of the copied columns; the other
        // columns are copied as they stand.
        for (int i = 1; i < columns.count(); ++i) {
            names << columns.fieldName(i);
        }
        const QString key = columns.fieldName(0);
        const QString columnList = names.join(u", "_s);
        QSqlQuery copy(m_db.connection());
        // The recursive CTE yields i = 1 to 5000, and joining it with the single row holding the
        // lowest key inserts 5000 copies of that row, which makes 5004 rows in all.
        QVERIFY2(copy.exec(u"INSERT INTO VORN_TRANSFER_LOG ("_s + columnList
                           + u") WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                             u"SELECT "_s
                           + columnList + u" FROM VORN_TRANSFER_LOG, n WHERE "_s + key + u" = (SELECT MIN("_s + key
                           + u") FROM VORN_TRANSFER_LOG)"_s),
                 qPrintable(copy.lastError().text()));

        ScriptedDialogs dialogs;
        QVERIFY(m_window->prepare());
        // The list stops at kShownRows, even though 5004 rows match.
        QCOMPARE(list()->topLevelItemCount(), TForm_Transfer_Log::kShownRows);
        // The copies carry the oldest time, so the newest row is still O4000.
        QCOMPARE(listedFiles().first(), u"/cnc/O4000.nc"_s);
        QCOMPARE(child<QLabel>(u"Label4"_s)->text(),
                 u"The newest 5000 transfers are shown; narrow the filters, or export CSV for all of them."_s);
        const QString path = m_dir.filePath(u"all.csv"_s);
        dialogs.chooseNext(path);
        child<QPushButton>(u"Button2"_s)->click();
        QFile written(path);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // One header line plus 5004 rows, each ending in CRLF; no written field contains a CRLF of
        // its own.
        QCOMPARE(written.readAll().count("\r\n"), 1 + 5004);
    }
};

QTEST_MAIN(TransferLogWindowTest)
#include "TransferLogWindowTest.moc"
