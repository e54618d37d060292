/*
 * Exercises the machine register window end to end over a SQLite file. It covers the rows stored
 * per transfer type when registering and changing, the order in which the form's checks fail and
 * where focus lands, read-only viewing, and the directory, FTP and serial communication tests. All
 * tests share one window and database made in initTestCase: each prepares the window in a mode,
 * fills named controls through set and the fill helpers, clicks a button, and compares the texts
 * captured by ScriptedDialogs with what the data module reads back. The FTP and serial tests skip
 * when their helper tools are missing. Other tests stand in for another workstation with a second
 * data module or RegisterPeer, and override Clock or lock waits, restoring them afterwards.
 */
#include "base/Clock.h"
#include "base/ProgramSettings.h"
#include "i18n/ApplyLanguage.h"
#include "i18n/Catalogue.h"
#include "machines/TDataModule1.h"
#include "machines/TForm_Maquinas.h"
#include "support/FakeWorkbench.h"
#include "support/PseudoTerminalPair.h"
#include "support/RegisterPeer.h"
#include "support/ScriptedDialogs.h"
#include "support/TestFiles.h"
#include "transfer/FtpTestServer.h"
#include "widgets/HelpPages.h"
#include "widgets/Ribbon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

/// The machine register window over a real database file: what it stores in
/// each mode, its checks in order, and its three communication tests.
class RegisterWindowTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_programDir;
    FakeWorkbench m_workbench;
    // A reference into the workbench's settings, so a setting written through it is the one the
    // FakeWorkbench holds.
    ProgramSettings &m_settings = m_workbench.settingsValue;
    TDataModule1 m_db;
    std::unique_ptr<TForm_Maquinas> m_window;

    // Aborts the run through qFatal on a missing name, so callers never see null.
    template<typename T> T *child(const QString &name) const
    {
        T *found = m_window->findChild<T *>(name);
        if (!found) {
            qFatal("no control %s", qPrintable(name));
        }
        return found;
    }
    QLineEdit *edit(const QString &name) const { return child<QLineEdit>(name); }
    QComboBox *combo(const QString &name) const { return child<QComboBox>(name); }
    QPushButton *button(const QString &name) const { return child<QPushButton>(name); }
    QTabWidget *pages() const { return child<QTabWidget>(u"PageControl1"_s); }

    // Empty when nothing in the window has focus, so the comparison stays readable.
    QString focused() const { return m_window->focusWidget() ? m_window->focusWidget()->objectName() : QString(); }

    /// The parameter pages that can be seen, by object name.
    QStringList visiblePages() const
    {
        // Object names rather than tab texts, so the result does not depend on the language. An
        // empty list means no parameter page is shown.
        QStringList names;
        for (int i = 0; i < pages()->count(); ++i) {
            if (pages()->isTabVisible(i)) {
                names << pages()->widget(i)->objectName();
            }
        }
        return names;
    }

    /// Sets a control by name: a text for an edit, a position for a list.
    void set(const QString &name, const QVariant &value)
    {
        // Tries a line edit first and otherwise treats the name as a combo box, so the QVariant is
        // a text for edits and a list position for lists. A name that is neither aborts inside
        // combo.
        if (auto *line = m_window->findChild<QLineEdit *>(name)) {
            line->setText(value.toString());
        } else {
            combo(name)->setCurrentIndex(value.toInt());
        }
    }

    /// The machine part of a complete form, of transfer type \a type.
    void fillMachine(int type)
    {
        set(u"Edit1"_s, u"M-10"_s);
        set(u"Edit2"_s, u"Lathe 'Romi'"_s);
        set(u"ComboBox2"_s, 4);
        set(u"Edit9"_s, u"/cnc/lathe/"_s);
        set(u"ComboBox1"_s, type);
    }

    // Edit3 is the machine directory, used by both directory types 1 and 2.
    void fillDirectory(const QString &directory) { set(u"Edit3"_s, directory); }

    // The port is a text field; aTypeChangeKeepsTheOldRowAndSwitchingBackReusesIt shows that a
    // non-numeric port is saved as typed.
    void fillFtp(const QString &host, const QString &port, const QString &directory)
    {
        set(u"Edit4"_s, host);
        set(u"Edit5"_s, port);
        set(u"Edit6"_s, u"operator"_s);
        set(u"Edit7"_s, u"s3cret"_s);
        set(u"Edit8"_s, directory);
    }

    // port and flow are list positions; the other four lists get fixed non-blank positions.
    void fillSerial(int port, int flow)
    {
        set(u"ComboBox3"_s, port);
        set(u"ComboBox4"_s, 13);
        set(u"ComboBox5"_s, 4);
        set(u"ComboBox6"_s, 3);
        set(u"ComboBox7"_s, 2);
        set(u"ComboBox8"_s, flow);
    }

    /// A complete form of \a type: 1 local directory, 3 FTP, 4 serial.
    void fillComplete(int type)
    {
        // The parameters of every type are filled, so changing the type afterwards never leaves an
        // empty field to fail a check.
        fillMachine(type);
        fillDirectory(u"/mnt/cnc/"_s);
        fillFtp(u"10.0.0.7"_s, u"21"_s, u"/progs/"_s);
        fillSerial(1, 3);
    }

    // Registers a complete form of type and returns its new id. Any refusal ends the run.
    qint64 registerComplete(int type)
    {
        m_window->prepare(TForm_Maquinas::Mode::Register);
        fillComplete(type);
        button(u"BitBtn1"_s)->click();
        if (m_window->result() != QDialog::Accepted) {
            qFatal("registering failed");
        }
        return m_window->editedMachineId();
    }

    MachineRow machine(qint64 id)
    {
        std::optional<MachineRow> row;
        if (!m_db.selectMachine(id, row) || !row) {
            qFatal("machine %lld not found", id);
        }
        return *row;
    }

    // Counts through the window's own data module. A failed select leaves rows empty and yields 0.
    int machineCount()
    {
        QList<MachineRow> rows;
        m_db.selectAllMachines(rows);
        return int(rows.size());
    }

    /// Rows of a parameter table for one machine, read on a connection of the test's own.
    int parameterRows(const QString &table, qint64 id)
    {
        int count = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"count"_s);
            db.setDatabaseName(m_db.databasePath());
            if (db.open()) {
                QSqlQuery query(db);
                // The table name is concatenated into the SQL, while the id is bound.
                query.prepare(u"SELECT COUNT(*) FROM "_s + table + u" WHERE ID_MAQUINA=?"_s);
                query.addBindValue(id);
                if (query.exec() && query.next()) {
                    count = query.value(0).toInt();
                }
            }
        }
        // Runs after the handle's scope ends, so the "count" connection can be added again on the
        // next call.
        QSqlDatabase::removeDatabase(u"count"_s);
        return count;
    }

    // The eight labels Label27 to Label34, in order. The tests compare them as one list after a
    // flow control is loaded; a cleared form shows a line of underscores in each.
    QStringList flowIndicators() const
    {
        QStringList texts;
        for (int n = 27; n <= 34; ++n) {
            texts << child<QLabel>(u"Label%1"_s.arg(n))->text();
        }
        return texts;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_programDir.isValid());
        Catalogue::current().load(u"EN"_s);
        m_settings.ProgramDir = m_programDir.path() + u'/';
        m_settings.LanguageCode = u"EN"_s;
        // HelpDir is derived from ProgramDir and the language, so the help test below finds
        // Help/EN under the temporary directory.
        m_settings.HelpDir = helpDirFor(m_settings.ProgramDir, m_settings.LanguageCode);
        QVERIFY2(m_db.createDatabase(m_programDir.filePath(u"VORNMachines.db"_s)), qPrintable(m_db.errorString()));
        m_window = std::make_unique<TForm_Maquinas>(m_workbench, m_db);
        ApplyLanguage({m_window.get()}, Catalogue::current());
    }

    void cleanupTestCase() { m_window.reset(); }

    void theLanguageRebuildsTheListsWithTheirBlankEntry()
    {
        // Five entries: the blank at position 0, then the four transfer types at positions 1 to 4.
        QCOMPARE(combo(u"ComboBox1"_s)->count(), 5);
        QCOMPARE(combo(u"ComboBox1"_s)->itemText(0), QString());
        QCOMPARE(combo(u"ComboBox1"_s)->itemText(2), u"Network Directory"_s);
        QCOMPARE(combo(u"ComboBox2"_s)->count(), 8);
        QCOMPARE(combo(u"ComboBox2"_s)->itemText(7), u"Image 07"_s);
        QCOMPARE(child<QLabel>(u"Label3"_s)->text(), u"Machine Number :"_s);
        QCOMPARE(button(u"Button2"_s)->text(), u"&Test Serial Communication"_s);
        QCOMPARE(pages()->tabText(pages()->indexOf(child<QWidget>(u"TabSheet2"_s))), u"Parameters of FTP Transfer"_s);
        // CheckBox1 and Label17 start hidden.
        QVERIFY(child<QCheckBox>(u"CheckBox1"_s)->isHidden());
        QVERIFY(child<QLabel>(u"Label17"_s)->isHidden());
        // The speed list ends with a blank entry; the port list stops at COM12.
        QCOMPARE(combo(u"ComboBox4"_s)->count(), 17);
        QCOMPARE(combo(u"ComboBox4"_s)->itemText(16), QString());
        QCOMPARE(combo(u"ComboBox3"_s)->itemText(12), u"COM12"_s);
    }

    void registeringStoresTrimmedTextsAndChangingStoresThemAsTyped()
    {
        ScriptedDialogs dialogs;
        QSignalSpy saved(m_window.get(), &TForm_Maquinas::machineSaved);
        QVERIFY(m_window->prepare(TForm_Maquinas::Mode::Register));
        // The ribbon caption names the mode the window was prepared in.
        QCOMPARE(child<Ribbon>(u"Ribbon1"_s)->caption(), u"VORN Transfer - Vs.2.3.0 - Register Machines"_s);
        // Register mode enables BitBtn1 only; Edit mode swaps the two.
        QVERIFY(button(u"BitBtn1"_s)->isEnabled());
        QVERIFY(!button(u"BitBtn2"_s)->isEnabled());
        fillMachine(1);
        set(u"Edit1"_s, u"  M-10 "_s);
        set(u"Edit2"_s, u" Lathe 'Romi'  "_s);
        set(u"Edit9"_s, u" /cnc/lathe/ "_s);
        // Surrounding spaces are kept here, to show that the machine directory is not trimmed.
        fillDirectory(u" /mnt/cnc "_s);
        m_window->setResult(QDialog::Rejected);
        button(u"BitBtn1"_s)->click();

        // The success message quotes the description as typed, spaces included, while the stored
        // row below is trimmed.
        QCOMPARE(dialogs.shownTexts(),
                 QStringList {u"INFORMATION: Register New Machine \" Lathe 'Romi'  \" performed successfully."_s});
        QCOMPARE(dialogs.shown()[0].kind, MessageKind::Information);
        QCOMPARE(saved.size(), 1);
        QCOMPARE(m_window->result(), int(QDialog::Accepted));
        const qint64 id = m_window->editedMachineId();
        QVERIFY(id > 0);
        MachineRow row = machine(id);
        QCOMPARE(row.Number, u"M-10"_s);
        QCOMPARE(row.Description, u"Lathe 'Romi'"_s);
        QCOMPARE(row.ProgramsDir, u"/cnc/lathe/"_s);
        QCOMPARE(row.TransferType, u"DIRLOCAL"_s);
        // Picture position 4 is stored as the text "4".
        QCOMPARE(row.PictureCode, u"4"_s);
        std::optional<PathParameters> path;
        QVERIFY(m_db.selectPathParameters(id, path) && path);
        // Unlike the machine's own fields, the machine directory is stored untrimmed.
        QCOMPARE(path->Directory, u" /mnt/cnc "_s);

        dialogs.clear();
        QVERIFY(m_window->prepare(TForm_Maquinas::Mode::Edit, id));
        QCOMPARE(child<Ribbon>(u"Ribbon1"_s)->caption(), u"VORN Transfer - Vs.2.3.0 - Edit Data Machines"_s);
        QVERIFY(!button(u"BitBtn1"_s)->isEnabled());
        QVERIFY(button(u"BitBtn2"_s)->isEnabled());
        QCOMPARE(edit(u"Edit1"_s)->text(), u"M-10"_s);
        QCOMPARE(combo(u"ComboBox2"_s)->currentIndex(), 4);
        // Loading a picture position shows its image in Image1.
        QVERIFY(!child<QLabel>(u"Image1"_s)->pixmap().isNull());
        // A type 1 machine shows only its directory page.
        QCOMPARE(visiblePages(), QStringList {u"TabSheet1"_s});
        QCOMPARE(pages()->tabText(pages()->indexOf(child<QWidget>(u"TabSheet1"_s))),
                 u"Parameters Transfer Directory"_s);
        set(u"Edit1"_s, u"  M-11 "_s);
        set(u"Edit2"_s, u" Lathe 2 "_s);
        set(u"Edit9"_s, u" /cnc/lathe2/ "_s);
        m_window->setResult(QDialog::Rejected);
        button(u"BitBtn2"_s)->click();
        QCOMPARE(dialogs.shownTexts(),
                 QStringList {u"INFORMATION: Data Editing Machine \" Lathe 2 \" performed successfully."_s});
        QCOMPARE(saved.size(), 2);
        QCOMPARE(m_window->result(), int(QDialog::Accepted));
        QCOMPARE(m_window->editedMachineId(), id);
        row = machine(id);
        // In Edit mode the machine's texts are stored exactly as typed, untrimmed, unlike when
        // registering.
        QCOMPARE(row.Number, u"  M-11 "_s);
        QCOMPARE(row.Description, u" Lathe 2 "_s);
        QCOMPARE(row.ProgramsDir, u" /cnc/lathe2/ "_s);
        // Still one path row: the change rewrote the machine's row instead of adding one.
        QCOMPARE(parameterRows(u"VORN_PATH"_s, id), 1);
    }

    void theFolderPickersAppendTheSeparator()
    {
        ScriptedDialogs dialogs;
        m_window->prepare(TForm_Maquinas::Mode::Register);
        // Answers queued for the next three folder dialogs: a folder with spaces and no separator,
        // one already ending in a slash, then a cancel.
        dialogs.chooseNext(u" /data/cnc "_s);
        dialogs.chooseNext(u"/mnt/lathe/"_s);
        dialogs.chooseNext(QString()); // cancelled
        // BitBtn4 picks the programs directory Edit9; BitBtn5 picks the machine directory Edit3.
        button(u"BitBtn4"_s)->click();
        button(u"BitBtn5"_s)->click();
        // The chosen folder is trimmed and gets a trailing slash, so " /data/cnc " becomes
        // "/data/cnc/". "/mnt/lathe/" already ends in one and is kept as it is.
        QCOMPARE(edit(u"Edit9"_s)->text(), u"/data/cnc/"_s);
        QCOMPARE(edit(u"Edit3"_s)->text(), u"/mnt/lathe/"_s);
        // The cancelled pick leaves Edit9 unchanged.
        button(u"BitBtn4"_s)->click();
        QCOMPARE(edit(u"Edit9"_s)->text(), u"/data/cnc/"_s);
        // Both edits are read only, so folders arrive only through the pickers.
        QVERIFY(edit(u"Edit9"_s)->isReadOnly());
        QVERIFY(edit(u"Edit3"_s)->isReadOnly());
        QVERIFY(dialogs.shown().isEmpty());
    }

    // Each row starts from a complete form, blanks the field expected to fail, and in most rows
    // also blanks the field checked after it. Only the first failure is reported, so the expected
    // message proves that the earlier check runs first.
    void checksFailInTheirOrder_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariantMap>("blanks");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        const auto row
            = [](const char *name, int type, const QVariantMap &blanks, const QString &message, const QString &focus) {
                  QTest::newRow(name) << type << blanks << u"INFORMATION: Please "_s + message << focus;
              };
        // Two spaces, blank after trimming, so a field holding only spaces counts as empty.
        const QVariant text = u"  "_s;
        // Position 0, the blank entry of each list.
        const QVariant none = 0;
        row("number", 1, {{u"Edit1"_s, text}, {u"Edit2"_s, text}}, u"fill the \"Machine Number\" field."_s, u"Edit1"_s);
        row("description", 1, {{u"Edit2"_s, text}, {u"ComboBox2"_s, none}},
            u"fill the \"Machine Description\" field."_s, u"Edit2"_s);
        row("picture", 1, {{u"ComboBox2"_s, none}, {u"Edit9"_s, text}}, u"select the \"Picture Machine\" field."_s,
            u"ComboBox2"_s);
        row("programs directory", 1, {{u"Edit9"_s, text}, {u"ComboBox1"_s, none}},
            u"fill the \"Directory of Programs\" field."_s, u"Edit9"_s);
        // Type 0 leaves the type list blank; no other field needs blanking.
        row("transfer type", 0, {}, u"select the \"Transfer Type\" field."_s, u"ComboBox1"_s);
        row("machine directory", 2, {{u"Edit3"_s, text}}, u"fill the \"Directory\" field."_s, u"Edit3"_s);
        row("host", 3, {{u"Edit4"_s, text}, {u"Edit5"_s, text}}, u"fill the \"Host or IP\" field."_s, u"Edit4"_s);
        row("port", 3, {{u"Edit5"_s, text}, {u"Edit6"_s, text}}, u"fill the \"Port\" field."_s, u"Edit5"_s);
        row("user", 3, {{u"Edit6"_s, text}, {u"Edit7"_s, text}}, u"fill the \"User\" field."_s, u"Edit6"_s);
        row("password", 3, {{u"Edit7"_s, text}, {u"Edit8"_s, text}}, u"fill the \"Password\" field."_s, u"Edit7"_s);
        row("ftp directory", 3, {{u"Edit8"_s, text}}, u"fill the \"Directory\" field."_s, u"Edit8"_s);
        row("com port", 4, {{u"ComboBox3"_s, none}, {u"ComboBox4"_s, none}}, u"select the \"COM Port\" field."_s,
            u"ComboBox3"_s);
        row("speed", 4, {{u"ComboBox4"_s, none}, {u"ComboBox5"_s, none}}, u"select the \"Speed\" field."_s,
            u"ComboBox4"_s);
        // Position 16 is the blank entry at the end of the speed list.
        row("blank at the end of the speed list", 4, {{u"ComboBox4"_s, 16}}, u"select the \"Speed\" field."_s,
            u"ComboBox4"_s);
        row("data bits", 4, {{u"ComboBox5"_s, none}, {u"ComboBox6"_s, none}}, u"select the \"Data Bits\" field."_s,
            u"ComboBox5"_s);
        row("parity", 4, {{u"ComboBox6"_s, none}, {u"ComboBox7"_s, none}}, u"select the \"Parity\" field."_s,
            u"ComboBox6"_s);
        row("stop bits", 4, {{u"ComboBox7"_s, none}, {u"ComboBox8"_s, none}}, u"select the \"Stop Bits\" field."_s,
            u"ComboBox7"_s);
        row("flow control", 4, {{u"ComboBox8"_s, none}}, u"select the \"Flow Control\" field."_s, u"ComboBox8"_s);
    }

    void checksFailInTheirOrder()
    {
        QFETCH(int, type);
        QFETCH(QVariantMap, blanks);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        ScriptedDialogs dialogs;
        QSignalSpy saved(m_window.get(), &TForm_Maquinas::machineSaved);
        const int before = machineCount();
        m_window->prepare(TForm_Maquinas::Mode::Register);
        fillComplete(type);
        for (auto it = blanks.cbegin(); it != blanks.cend(); ++it) {
            set(it.key(), it.value());
        }
        // Read before the click, so the values can be compared after the refusal.
        const MachineForm entered = m_window->form();
        m_window->setResult(QDialog::Rejected);
        button(u"BitBtn1"_s)->click();
        QCOMPARE(dialogs.shownTexts(), QStringList {message});
        // Missing fields are reported as information, not as errors.
        QCOMPARE(dialogs.shown()[0].kind, MessageKind::Information);
        QCOMPARE(focused(), focus);
        QCOMPARE(m_window->result(), int(QDialog::Rejected));
        // No machineSaved signal and no new row.
        QCOMPARE(saved.size(), 0);
        QCOMPARE(machineCount(), before);
        // The entered values stay for the user to correct.
        QCOMPARE(m_window->form().Number, entered.Number);
        QCOMPARE(m_window->form().TransferTypeIndex, entered.TransferTypeIndex);
        QCOMPARE(m_window->form().SpeedIndex, entered.SpeedIndex);
    }

    void aTypeChangeKeepsTheOldRowAndSwitchingBackReusesIt()
    {
        ScriptedDialogs dialogs;
        m_window->prepare(TForm_Maquinas::Mode::Register);
        fillMachine(3);
        fillFtp(u"10.0.0.7"_s, u"ftp"_s, u"/progs/"_s); // the port need not be a number to be saved
        button(u"BitBtn1"_s)->click();
        const qint64 id = m_window->editedMachineId();
        QCOMPARE(machine(id).TransferType, u"FTP"_s);

        QVERIFY(m_window->prepare(TForm_Maquinas::Mode::Edit, id));
        // An FTP machine shows only its FTP page.
        QCOMPARE(visiblePages(), QStringList {u"TabSheet2"_s});
        QCOMPARE(edit(u"Edit5"_s)->text(), u"ftp"_s);
        set(u"ComboBox1"_s, 4);
        // Choosing serial swaps the FTP page for the serial one.
        QCOMPARE(visiblePages(), QStringList {u"TabSheet3"_s});
        fillSerial(2, 2);
        button(u"BitBtn2"_s)->click();
        QCOMPARE(machine(id).TransferType, u"SERIAL232"_s);
        // Both rows exist: the FTP row from the first save stays when the type becomes serial.
        QCOMPARE(parameterRows(u"VORN_SERIAL"_s, id), 1);
        QCOMPARE(parameterRows(u"VORN_FTP"_s, id), 1);

        QVERIFY(m_window->prepare(TForm_Maquinas::Mode::Edit, id));
        QCOMPARE(combo(u"ComboBox3"_s)->currentText(), u"COM2"_s);
        QCOMPARE(combo(u"ComboBox8"_s)->currentText(), u"HARDWARE"_s);
        // The list of flow indicators expected for the HARDWARE entry, compared as it stands.
        QCOMPARE(flowIndicators(),
                 (QStringList {u"Deshabilitado"_s, u"Handshake"_s, u"True"_s, u"False"_s, u"False"_s, u"False"_s,
                               u"17"_s, u"19"_s}));
        // The FTP fields load empty for a serial machine, even though its FTP row still exists.
        QVERIFY(edit(u"Edit4"_s)->text().isEmpty());
        set(u"ComboBox1"_s, 3);
        fillFtp(u"10.0.0.8"_s, u"2121"_s, u"/new/"_s);
        button(u"BitBtn2"_s)->click();
        QCOMPARE(machine(id).TransferType, u"FTP"_s);
        // Switching back reuses the kept FTP row: still one row, now with the new values.
        QCOMPARE(parameterRows(u"VORN_FTP"_s, id), 1);
        std::optional<FtpParameters> ftp;
        QVERIFY(m_db.selectFtpParameters(id, ftp) && ftp);
        QCOMPARE(ftp->Host, u"10.0.0.8"_s);
        QCOMPARE(ftp->Port, u"2121"_s);
        QCOMPARE(ftp->Directory, u"/new/"_s);
        std::optional<SerialParameters> serial;
        // The serial row is kept too, with the values saved before.
        QVERIFY(m_db.selectSerialParameters(id, serial) && serial);
        QCOMPARE(serial->Port, u"COM2"_s);
        QCOMPARE(serial->Flow, 2);
        // Three messages, one for each successful save.
        QCOMPARE(dialogs.shown().size(), 3);
    }

    void anOlderNetworkCodeLoadsAsNetworkDirectoryAndSavesAsTheCurrentOne()
    {
        ScriptedDialogs dialogs;
        qint64 id = 0;
        // Written straight through the data module with the type code DIRREDE, without the window.
        QVERIFY(m_db.appendMachine(u"7"_s, u"Mill"_s, u"DIRREDE"_s, 2, u"/cnc/mill/"_s, id));
        QVERIFY(m_db.insertPathParameters(id, {u"/mnt/share/mill/"_s}));
        QVERIFY(m_window->prepare(TForm_Maquinas::Mode::Edit, id));
        // The older code loads as list position 2.
        QCOMPARE(combo(u"ComboBox1"_s)->currentIndex(), 2);
        QCOMPARE(combo(u"ComboBox1"_s)->currentText(), u"Network Directory"_s);
        QCOMPARE(visiblePages(), QStringList {u"TabSheet1"_s});
        QCOMPARE(pages()->tabText(pages()->indexOf(child<QWidget>(u"TabSheet1"_s))),
                 u"Transfer Parameters Network Directory"_s);
        QCOMPARE(edit(u"Edit3"_s)->text(), u"/mnt/share/mill/"_s);
        button(u"BitBtn2"_s)->click();
        QCOMPARE(m_window->result(), int(QDialog::Accepted));
        // Saving writes the code DIRNET and keeps the single path row.
        QCOMPARE(machine(id).TransferType, u"DIRNET"_s);
        QCOMPARE(parameterRows(u"VORN_PATH"_s, id), 1);
    }

    void aPortNameOutsideTheListLoadsUnselected()
    {
        ScriptedDialogs dialogs;
        qint64 id = 0;
        QVERIFY(m_db.appendMachine(u"8"_s, u"Robot"_s, u"SERIAL232"_s, 6, u"/cnc/robot/"_s, id));
        QVERIFY(m_db.insertSerialParameters(id, {7, 4, 3, 2, 1, 4, u"COM13"_s}));
        QVERIFY(m_window->prepare(TForm_Maquinas::Mode::Edit, id));
        // COM13 is beyond COM12, the last list entry, so the port list falls back to the blank
        // position 0.
        QCOMPARE(combo(u"ComboBox3"_s)->currentIndex(), 0);
        QCOMPARE(combo(u"ComboBox4"_s)->currentText(), u"9600"_s);
        QCOMPARE(combo(u"ComboBox8"_s)->currentText(), u"SOFTWARE"_s);
        // Loading the SOFTWARE flow also sets the sixth indicator and ticks CheckBox1.
        QCOMPARE(flowIndicators()[5], u"True"_s);
        QVERIFY(child<QCheckBox>(u"CheckBox1"_s)->isChecked());
        m_window->setResult(QDialog::Rejected);
        // Saving is refused at the port check, so the stored COM13 is left alone.
        button(u"BitBtn2"_s)->click();
        QCOMPARE(dialogs.shownTexts(), QStringList {u"INFORMATION: Please select the \"COM Port\" field."_s});
        QCOMPARE(focused(), u"ComboBox3"_s);
        std::optional<SerialParameters> serial;
        QVERIFY(m_db.selectSerialParameters(id, serial) && serial);
        QCOMPARE(serial->Port, u"COM13"_s);

        // Clearing for the next opening resets everything the fill set.
        m_window->prepare(TForm_Maquinas::Mode::Register);
        // The flow list, indicators, check box, picture and parameter pages all go back to their
        // empty state.
        QCOMPARE(combo(u"ComboBox8"_s)->currentIndex(), 0);
        QCOMPARE(flowIndicators(), QStringList(8, u"____________"_s));
        QVERIFY(!child<QCheckBox>(u"CheckBox1"_s)->isChecked());
        QVERIFY(child<QLabel>(u"Image1"_s)->pixmap().isNull());
        QVERIFY(visiblePages().isEmpty());
    }

    void viewingLocksTheFieldsButTheTestsAndTheMachineDirectoryPickerWork()
    {
        ScriptedDialogs dialogs;
        // An existing directory, so the directory test can succeed in View mode.
        QTemporaryDir machineDir;
        m_window->prepare(TForm_Maquinas::Mode::Register);
        fillMachine(1);
        fillDirectory(machineDir.path());
        button(u"BitBtn1"_s)->click();
        const qint64 id = m_window->editedMachineId();
        const MachineRow stored = machine(id);
        const int machines = machineCount();
        dialogs.clear();

        QSignalSpy saved(m_window.get(), &TForm_Maquinas::machineSaved);
        QVERIFY(m_window->prepare(TForm_Maquinas::Mode::View, id));
        QCOMPARE(child<Ribbon>(u"Ribbon1"_s)->caption(), u"VORN Transfer - Vs.2.3.0 - View Data Machines"_s);
        // A sample of the edits, all read only.
        for (const QString &name : {u"Edit1"_s, u"Edit2"_s, u"Edit4"_s, u"Edit8"_s}) {
            QVERIFY2(edit(name)->isReadOnly(), qPrintable(name));
        }
        // All eight lists are disabled.
        for (int n = 1; n <= 8; ++n) {
            QVERIFY(!combo(u"ComboBox%1"_s.arg(n))->isEnabled());
        }
        // Both saves and the programs directory picker BitBtn4 are disabled; BitBtn3 stays
        // enabled.
        QVERIFY(!button(u"BitBtn1"_s)->isEnabled());
        QVERIFY(!button(u"BitBtn2"_s)->isEnabled());
        QVERIFY(!button(u"BitBtn4"_s)->isEnabled());
        QVERIFY(button(u"BitBtn3"_s)->isEnabled());

        // Button3 is the directory test, which still runs in View mode.
        button(u"Button3"_s)->click();
        QCOMPARE(dialogs.shownTexts(),
                 QStringList {u"INFORMATION: Test communication with Directory \""_s + machineDir.path()
                              + u"\" performed successfully."_s});
        dialogs.chooseNext(u"/mnt/other"_s);
        // The machine directory picker BitBtn5 still works, filling Edit3 with the separator
        // added.
        button(u"BitBtn5"_s)->click();
        QCOMPARE(edit(u"Edit3"_s)->text(), u"/mnt/other/"_s);

        // Neither save runs, not even when asked directly.
        m_window->BitBtn1Click();
        // Calling the click handlers directly bypasses the disabled buttons. The mode check inside
        // them must still stop both saves.
        m_window->BitBtn2Click();
        QCOMPARE(saved.size(), 0);
        // The only message is the earlier directory test's.
        QCOMPARE(dialogs.shown().size(), 1);
        QCOMPARE(machineCount(), machines);
        std::optional<PathParameters> path;
        QVERIFY(m_db.selectPathParameters(id, path) && path);
        // The folder picked on screen was not stored.
        QCOMPARE(path->Directory, machineDir.path());
        // The row's Changed value is the same, so the row was not rewritten.
        QCOMPARE(machine(id).Changed, stored.Changed);

        // The next opening for editing unlocks again.
        m_window->prepare(TForm_Maquinas::Mode::Edit, id);
        // Preparing for Edit lifts the read-only state and re-enables the lists and BitBtn4.
        QVERIFY(!edit(u"Edit1"_s)->isReadOnly());
        QVERIFY(combo(u"ComboBox1"_s)->isEnabled());
        QVERIFY(button(u"BitBtn4"_s)->isEnabled());
    }

    void theDirectoryTestReportsAnExistingOrMissingDirectory()
    {
        ScriptedDialogs dialogs;
        QTemporaryDir machineDir;
        m_window->prepare(TForm_Maquinas::Mode::Register);
        set(u"ComboBox1"_s, 2);
        // Blank after trimming: the test stops without any message.
        fillDirectory(u"   "_s);
        button(u"Button3"_s)->click();
        QVERIFY(dialogs.shown().isEmpty());

        // A path inside an existing temporary directory that was never created.
        const QString missing = machineDir.filePath(u"gone"_s);
        fillDirectory(missing);
        button(u"Button3"_s)->click();
        QCOMPARE(dialogs.shownTexts(),
                 QStringList {u"ERROR: Failed Test communication with Directory \""_s + missing
                              + u"\".\nPlease check the parameters of Communication Directory."_s});
        QCOMPARE(dialogs.shown()[0].kind, MessageKind::Error);
        // After the failure the button is enabled again and no override cursor is left.
        QVERIFY(button(u"Button3"_s)->isEnabled());
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void theFtpTestAsksForEmptyFieldsAndReportsAFailure()
    {
        ScriptedDialogs dialogs;
        m_window->prepare(TForm_Maquinas::Mode::Register);
        set(u"ComboBox1"_s, 3);
        fillFtp(u"127.0.0.1"_s, u"21"_s, u"/progs/"_s);
        set(u"Edit6"_s, u" "_s);
        // A user field of one space stops the test before any connection, with focus moved there
        // and no dialog.
        button(u"Button1"_s)->click();
        QVERIFY(dialogs.shown().isEmpty());
        QCOMPARE(focused(), u"Edit6"_s);

        // A non-numeric port cannot connect. The error starts by naming host and directory joined
        // together.
        fillFtp(u"127.0.0.1"_s, u"twenty-one"_s, u"/progs/"_s);
        button(u"Button1"_s)->click();
        QCOMPARE(dialogs.shown().size(), 1);
        QCOMPARE(dialogs.shown()[0].kind, MessageKind::Error);
        const QString head
            = u"ERROR: Failed Communication Test FTP \"127.0.0.1/progs/\".\nPlease check the parameters for FTP communication."_s;
        // Only the head is compared; what follows is the failure text reported by the transfer.
        QVERIFY2(dialogs.shownTexts()[0].startsWith(head), qPrintable(dialogs.shownTexts()[0]));
        QVERIFY(button(u"Button1"_s)->isEnabled());
    }

    void theFtpTestLogsIntoARealServer()
    {
        if (!FtpTestServer::available()) {
            QSKIP("python3-pyftpdlib is not installed");
        }
        QTemporaryDir home;
        QDir(home.path()).mkpath(u"progs"_s);
        FtpTestServer server;
        // start returns the listening port; "0" means the server did not start.
        const QString port = QString::number(server.start(home.path(), u"operator"_s, u"s3cret"_s));
        QVERIFY(port != u"0");

        ScriptedDialogs dialogs;
        m_window->prepare(TForm_Maquinas::Mode::Register);
        set(u"ComboBox1"_s, 3);
        fillFtp(u"127.0.0.1"_s, port, u"/progs/"_s);
        button(u"Button1"_s)->click();
        QCOMPARE(
            dialogs.shownTexts(),
            QStringList {u"INFORMATION: Testing FTP communication \"127.0.0.1/progs/\" performed successfully."_s});
        server.stop();
    }

    void theSerialTestOpensThePortWithItsSettings()
    {
        if (!PseudoTerminalPair::available()) {
            QSKIP("socat is not installed");
        }
        QTemporaryDir devices;
        PseudoTerminalPair pair(devices.path());
        const QString gone = devices.filePath(u"gone"_s);
        // The COMPORTS section maps COM3 to one end of the pseudo-terminal pair and COM4 to a path
        // that does not exist.
        TestFiles::write(m_settings.transferIniPath(),
                         "[COMPORTS]\nCOM3=" + pair.end().toUtf8() + "\nCOM4=" + gone.toUtf8() + "\n");
        QVERIFY(pair.start());

        ScriptedDialogs dialogs;
        m_window->prepare(TForm_Maquinas::Mode::Register);
        set(u"ComboBox1"_s, 4);
        // Flow position 0 is blank: the test stops at the flow check with focus there and no
        // dialog.
        fillSerial(3, 0);
        button(u"Button2"_s)->click();
        QVERIFY(dialogs.shown().isEmpty());
        QCOMPARE(focused(), u"ComboBox8"_s);

        // CUSTOM keeps the test port's own preset: XON/XOFF both ways.
        QCOMPARE(m_window->testPort().flow(), SerialFlow::Software);
        set(u"ComboBox8"_s, 1);
        button(u"Button2"_s)->click();
        // Position 1 leaves the port's flow as it was.
        QCOMPARE(m_window->testPort().flow(), SerialFlow::Software);
        set(u"ComboBox8"_s, 3);
        button(u"Button2"_s)->click();
        // Position 3 turns flow control off.
        QCOMPARE(m_window->testPort().flow(), SerialFlow::None);
        // Two successes, for positions 1 and 3; the blank position showed nothing.
        QCOMPARE(dialogs.shownTexts(),
                 QStringList(2, u"INFORMATION: Testing the Communication Port \"COM3\" performed successfully."_s));
        // The test port is closed again after each run.
        QVERIFY(!m_window->testPort().isOpen());

        dialogs.clear();
        set(u"ComboBox3"_s, 4);
        // COM4 maps to the missing path, so opening fails. The error names the port and then the
        // path with the open error.
        button(u"Button2"_s)->click();
        QCOMPARE(dialogs.shown().size(), 1);
        QCOMPARE(dialogs.shown()[0].kind, MessageKind::Error);
        const QString head = u"ERROR: Failed Test Port Communication \"COM4\".\n"
                             "Please check the serial communication parameters.\n"_s
            + gone + u": "_s;
        QVERIFY2(dialogs.shownTexts()[0].startsWith(head), qPrintable(dialogs.shownTexts()[0]));
        // The button is enabled again after the failure.
        QVERIFY(button(u"Button2"_s)->isEnabled());
        pair.stop();
    }

    void showingIsModalCentredInNormalStateWithItsHelpPage()
    {
        ScriptedDialogs dialogs;
        QDir(m_programDir.path()).mkpath(u"Help/EN"_s);
        // An empty help page where HelpDir points, for the help button to open.
        TestFiles::write(m_programDir.filePath(u"Help/EN/func04.html"_s), "<html></html>");
        QStringList opened;
        // Replaces the help opener, so nothing external is started; it records each path relative
        // to the program directory.
        HelpPages::setOpener([&](const QString &path) {
            opened << QDir(m_programDir.path()).relativeFilePath(path);
            return true;
        });
        bool wasModal = false;
        Qt::WindowStates afterMaximise = Qt::WindowMaximized;
        // showModal runs its own event loop, so the checks run from a zero timer inside it.
        QTimer::singleShot(0, m_window.get(), [&] {
            wasModal = m_window->isVisible() && m_window->isModal();
            m_window->showMaximized();
            // QTRY_VERIFY waits until the window has left the maximised state.
            QTRY_VERIFY(!(m_window->windowState() & Qt::WindowMaximized));
            afterMaximise = m_window->windowState();
            child<Ribbon>(u"Ribbon1"_s)->helpButton()->click();
            // BitBtn3 closes the window; with nothing saved, showModal returns false.
            button(u"BitBtn3"_s)->click();
        });
        QVERIFY(!m_window->showModal(TForm_Maquinas::Mode::Register));
        // Restores the default opener for the tests that follow.
        HelpPages::setOpener({});
        QVERIFY(wasModal);
        QCOMPARE(afterMaximise, Qt::WindowNoState);
        QCOMPARE(opened, QStringList {u"Help/EN/func04.html"_s});
        QVERIFY(dialogs.shown().isEmpty());
    }

    void aMachineDeletedElsewhereIsReportedAndNothingIsWritten()
    {
        ScriptedDialogs dialogs;
        const qint64 id = registerComplete(3);
        QVERIFY(m_window->prepare(TForm_Maquinas::Mode::Edit, id));
        // Another workstation deletes the machine while it is open here; a
        // second delete finds nothing left and says so.
        QVERIFY(m_db.deleteMachine(id));
        // A second delete fails, and the data module reports the kind MachineGone.
        QVERIFY(!m_db.deleteMachine(id));
        QCOMPARE(m_db.error().kind(), RegisterError::Kind::MachineGone);
        set(u"ComboBox1"_s, 4);
        // Turning the machine serial means the save would write a serial row; the count below
        // shows none was written.
        fillSerial(1, 3);
        dialogs.clear();
        QSignalSpy saved(m_window.get(), &TForm_Maquinas::machineSaved);
        m_window->setResult(QDialog::Rejected);
        button(u"BitBtn2"_s)->click();
        const QString gone
            = u"ERROR: The machine is no longer in the register. It may have been deleted on another workstation."_s;
        QCOMPARE(dialogs.shownTexts(), QStringList {gone});
        QCOMPARE(dialogs.shown()[0].kind, MessageKind::Error);
        QCOMPARE(saved.size(), 0);
        QCOMPARE(m_window->result(), int(QDialog::Rejected));
        QCOMPARE(parameterRows(u"VORN_SERIAL"_s, id), 0);

        dialogs.clear();
        // Opening the deleted machine fails with the same message.
        QVERIFY(!m_window->prepare(TForm_Maquinas::Mode::View, id));
        QCOMPARE(dialogs.shownTexts(), QStringList {gone});
    }

    void aMachineChangedElsewhereIsReplacedOnlyWhenTheUserSaysSo()
    {
        ScriptedDialogs dialogs;
        const qint64 id = registerComplete(3);
        QVERIFY(m_window->prepare(TForm_Maquinas::Mode::Edit, id));
        // Another workstation saves the machine while it is open here.
        TDataModule1 other;
        QVERIFY(other.connectDatabase(m_db.databasePath()));
        MachineForm theirs;
        QDateTime read;
        QVERIFY(other.readMachineForm(id, theirs, &read));
        theirs.Description = u"Changed over there"_s;
        // The clock is overridden only for the other save, then restored at once.
        Clock::setSource([] { return QDateTime(QDate(2030, 1, 1), QTime(12, 0)); });
        QVERIFY(other.saveMachine(id, theirs, read));
        Clock::setSource({});

        set(u"Edit2"_s, u"Changed here"_s);
        const QString question = u"QUESTION: This machine was changed on another workstation since you opened it. "
                                 "Replace its data with yours ?"_s;
        dialogs.clear();
        // A No answer keeps their description and leaves the window open.
        dialogs.answerNext(UserDialogs::Answer::No);
        m_window->setResult(QDialog::Rejected);
        button(u"BitBtn2"_s)->click();
        QCOMPARE(dialogs.shownTexts(), QStringList {question});
        QCOMPARE(dialogs.shown()[0].kind, MessageKind::Question);
        QCOMPARE(m_window->result(), int(QDialog::Rejected));
        QCOMPARE(machine(id).Description, u"Changed over there"_s);

        // Asked again on the next try; Yes replaces their data with ours.
        dialogs.clear();
        // The question is asked again, and a Yes saves ours.
        dialogs.answerNext(UserDialogs::Answer::Yes);
        QSignalSpy saved(m_window.get(), &TForm_Maquinas::machineSaved);
        button(u"BitBtn2"_s)->click();
        QCOMPARE(
            dialogs.shownTexts(),
            (QStringList {question, u"INFORMATION: Data Editing Machine \"Changed here\" performed successfully."_s}));
        QCOMPARE(saved.size(), 1);
        QCOMPARE(machine(id).Description, u"Changed here"_s);
    }

    void aRegisterLockedByAnotherWorkstationIsReportedAndNothingIsWritten()
    {
        ScriptedDialogs dialogs;
        QList<MachineRow> before;
        QVERIFY(m_db.selectAllMachines(before));
        // Kept so it can be restored after the click for later tests.
        const TDataModule1::LockWait wait = m_db.lockWait();
        // A longer wait for the click below; the three values are passed as they stand.
        m_db.setLockWait({std::chrono::seconds(60), std::chrono::milliseconds(300), std::chrono::milliseconds(20)});
        // Another workstation in the middle of its own save.
        RegisterPeer peer(m_db.databasePath());
        // The peer holds the write lock until release, so the window's save meets it.
        QVERIFY2(peer.holdWriteLock(), qPrintable(peer.errorString()));

        QVERIFY(m_window->prepare(TForm_Maquinas::Mode::Register));
        fillComplete(3);
        QSignalSpy saved(m_window.get(), &TForm_Maquinas::machineSaved);
        m_window->setResult(QDialog::Rejected);
        button(u"BitBtn1"_s)->click();
        // Released and restored before the checks, so a failing check leaves neither behind.
        QVERIFY2(peer.release(), qPrintable(peer.errorString()));
        m_db.setLockWait(wait);

        QCOMPARE(dialogs.shownTexts(),
                 QStringList {u"ERROR: The machine register \""_s + m_db.databasePath()
                              + u"\" is locked: another workstation is writing to it.\n"
                                "Nothing was changed. Please try again in a moment."_s});
        QCOMPARE(dialogs.shown()[0].kind, MessageKind::Error);
        QCOMPARE(saved.size(), 0);
        QCOMPARE(m_window->result(), int(QDialog::Rejected));
        // No override cursor is left after the locked save.
        QVERIFY(!QGuiApplication::overrideCursor());
        QList<MachineRow> after;
        QVERIFY(m_db.selectAllMachines(after));
        QCOMPARE(after.size(), before.size());

        // The same form goes through once the other workstation is done.
        dialogs.clear();
        // The same form, clicked again after the release, registers one machine.
        button(u"BitBtn1"_s)->click();
        QCOMPARE(m_window->result(), int(QDialog::Accepted));
        QVERIFY(m_db.selectAllMachines(after));
        QCOMPARE(after.size(), before.size() + 1);
    }

    void aMachineThatCannotBeReadIsNotShown()
    {
        ScriptedDialogs dialogs;
        const QString path = m_db.databasePath();
        // Disconnected, so reading the machine must fail before the window shows.
        m_db.disconnectDatabase();
        bool shown = false;
        // Records whether the window is visible when the timer fires, and closes it if so.
        QTimer::singleShot(0, m_window.get(), [&] {
            shown = m_window->isVisible();
            m_window->reject();
        });
        const bool saved = m_window->showModal(TForm_Maquinas::Mode::Edit, 1);
        // Reconnected before the checks, so the data module is usable whatever they find.
        QVERIFY(m_db.connectDatabase(path));
        QVERIFY(!saved);
        QCOMPARE(dialogs.shown().size(), 1);
        QCOMPARE(dialogs.shown()[0].kind, MessageKind::Error);
        QVERIFY(!dialogs.shownTexts()[0].isEmpty());
        QVERIFY(!m_window->isVisible());
        // Lets the queued timer run: the window must already be hidden by then.
        QCoreApplication::processEvents();
        QVERIFY(!shown);
    }
};

// Supplies main with an application object and runs the private slots in declaration order, which
// the shared database relies on.
QTEST_MAIN(RegisterWindowTest)
#include "RegisterWindowTest.moc"
