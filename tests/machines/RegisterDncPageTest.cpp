/*
 * Drives the DNC tab of the machine register window through its named child controls, over a
 * SQLite database file created in a temporary program directory. It checks what the tab shows,
 * what reaches the VORN_DNC table and what is refused. Each test prepares the one shared window in
 * a mode, fills controls with the helpers, clicks BitBtn1 (register) or BitBtn2 (change), and
 * compares the texts captured by ScriptedDialogs with rows read back. Row counts go through
 * separate named connections opened per query, apart from the window's data module. The tests
 * share one database and Qt Test runs them in declaration order, so later tests count on machines
 * registered earlier, such as "S-1".
 */
#include "base/ProgramSettings.h"
#include "dnc/DncProfile.h"
#include "dnc/DncProfileStore.h"
#include "i18n/ApplyLanguage.h"
#include "i18n/Catalogue.h"
#include "machines/DncProfilePage.h"
#include "machines/TDataModule1.h"
#include "machines/TForm_Maquinas.h"
#include "support/FakeWorkbench.h"
#include "support/ScriptedDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

/// The "DNC" page of the machine register window over a real database file:
/// what a serial machine's line profile looks like on the page, how it is
/// checked and saved with the machine, and that other machines never meet it.
class RegisterDncPageTest : public QObject
{
    Q_OBJECT

private:
    // Serves as ProgramDir and holds the database file; QTemporaryDir deletes it with the test
    // object.
    QTemporaryDir m_programDir;
    FakeWorkbench m_workbench;
    // The window's data module; its database is created once in initTestCase and shared by every
    // test, so row counts carry over from test to test.
    TDataModule1 m_db;
    // Reset in cleanupTestCase, so the window is gone before the data module and workbench it was
    // built on.
    std::unique_ptr<TForm_Maquinas> m_window;

    // Looks a control up by object name anywhere under the window. A missing name ends the whole
    // run through qFatal instead of returning null, so every helper below can use the pointer
    // without a check.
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
    // PageControl1 holds one parameter page per transfer type. PageControl2 is the tab widget
    // inside the serial page TabSheet3 and holds the port tab TabSheet5 and the DNC tab TabSheet4.
    QTabWidget *pages() const { return child<QTabWidget>(u"PageControl1"_s); }
    QTabWidget *serialTabs() const { return child<QTabWidget>(u"PageControl2"_s); }
    QWidget *serialPage() const { return child<QWidget>(u"TabSheet3"_s); }
    QWidget *dncTab() const { return child<QWidget>(u"TabSheet4"_s); }
    /// The DNC tab sits on the serial page, beside the port's parameters.
    bool dncTabVisible() const
    {
        // Both parts are needed: the serial page must be visible in PageControl1, and the DNC tab
        // must still be a tab of PageControl2 (indexOf gives -1 otherwise).
        return pages()->isTabVisible(pages()->indexOf(serialPage())) && serialTabs()->indexOf(dncTab()) >= 0;
    }
    // Empty when nothing in the window has focus, so a focus comparison fails with a readable
    // value instead of dereferencing null.
    QString focused() const { return m_window->focusWidget() ? m_window->focusWidget()->objectName() : QString(); }

    /// A complete machine of \a type (3 FTP, 4 serial) numbered \a number.
    void fillMachine(int type, const QString &number)
    {
        edit(u"Edit1"_s)->setText(number);
        edit(u"Edit2"_s)->setText(u"Mill "_s + number);
        // Position 0 of these lists is the blank entry that the checks refuse, so any later
        // position passes the check.
        combo(u"ComboBox2"_s)->setCurrentIndex(2);
        edit(u"Edit9"_s)->setText(u"/cnc/mill/"_s);
        combo(u"ComboBox1"_s)->setCurrentIndex(type);
        // The FTP and serial fields are filled whatever the type, so a test can switch type
        // afterwards without an empty field failing a check.
        edit(u"Edit4"_s)->setText(u"10.0.0.7"_s);
        edit(u"Edit5"_s)->setText(u"21"_s);
        edit(u"Edit6"_s)->setText(u"operator"_s);
        edit(u"Edit7"_s)->setText(u"s3cret"_s);
        edit(u"Edit8"_s)->setText(u"/progs/"_s);
        // In order: COM port, speed, data bits, parity, stop bits and flow control, the names the
        // checks report for ComboBox3 to ComboBox8. Each position is non-zero, so none is blank.
        for (const auto &[name, index] : {std::pair {u"ComboBox3"_s, 1},
                                          {u"ComboBox4"_s, 13},
                                          {u"ComboBox5"_s, 4},
                                          {u"ComboBox6"_s, 3},
                                          {u"ComboBox7"_s, 2},
                                          {u"ComboBox8"_s, 4}}) {
            combo(name)->setCurrentIndex(index);
        }
    }

    /// A profile with every setting away from its default.
    static DncProfile everySettingChanged()
    {
        // Texts are held in the escaped form an operator types, with each backslash doubled for
        // C++. The reopened page must show them in that same form.
        DncProfile profile;
        profile.leaderNuls = 40;
        profile.textBefore = u"\\0\\0%\\r\\n"_s;
        profile.textAfter = u"M30\\r\\n%\\x14"_s;
        profile.endOfBlock = DncEndOfBlock::CrLf;
        profile.lineDelayMs = 25;
        profile.bytesAfterXoff = 3;
        profile.dripFeed = true;
        profile.characterSet = DncCharacterSet::Iso840LowerCase;
        profile.maxLineLength = 72;
        profile.restartText = u"G90 G54\\r\\n"_s;
        // typeProfile enters this as 2.25 seconds, and the reopened page shows it as the text
        // 2.250.
        profile.receiveSilenceMs = 2250;
        profile.receiveEndPattern = u"M30|M02"_s;
        profile.requestPattern = u"\\(LOAD ([A-Z0-9]+)\\)"_s;
        profile.receiveNaming = DncReceiveNaming::FirstComment;
        profile.extension = u".tap"_s;
        return profile;
    }

    /// Types \a profile into the page's controls, one by one, as an operator would.
    void typeProfile(const DncProfile &profile)
    {
        child<QSpinBox>(u"SpinEdit1"_s)->setValue(profile.leaderNuls);
        edit(u"Edit10"_s)->setText(profile.textBefore);
        edit(u"Edit11"_s)->setText(profile.textAfter);
        // Enum settings are entered by casting them to a list position. Each enum's order must
        // therefore match the item order of its combo box, or the wrong entry is chosen.
        combo(u"ComboBox9"_s)->setCurrentIndex(int(profile.endOfBlock));
        child<QSpinBox>(u"SpinEdit2"_s)->setValue(profile.lineDelayMs);
        child<QSpinBox>(u"SpinEdit3"_s)->setValue(profile.bytesAfterXoff);
        child<QCheckBox>(u"CheckBox2"_s)->setChecked(profile.dripFeed);
        combo(u"ComboBox10"_s)->setCurrentIndex(int(profile.characterSet));
        child<QSpinBox>(u"SpinEdit4"_s)->setValue(profile.maxLineLength);
        edit(u"Edit14"_s)->setText(profile.restartText);
        // SpinEdit5 takes seconds: 2250 ms becomes 2.25.
        child<QDoubleSpinBox>(u"SpinEdit5"_s)->setValue(profile.receiveSilenceMs / 1000.0);
        edit(u"Edit12"_s)->setText(profile.receiveEndPattern);
        edit(u"Edit13"_s)->setText(profile.requestPattern);
        combo(u"ComboBox11"_s)->setCurrentIndex(int(profile.receiveNaming));
        edit(u"Edit15"_s)->setText(profile.extension);
    }

    /// Rows of VORN_DNC (for one machine, or all), read on a connection of the test's own.
    int dncRows(std::optional<qint64> id = std::nullopt)
    {
        // With an id, counts the profile rows of that machine; without one, counts the whole
        // table. The id goes into the SQL as a formatted number.
        return scalar(id ? u"SELECT COUNT(*) FROM VORN_DNC WHERE ID_MAQUINA = "_s + QString::number(*id)
                         : u"SELECT COUNT(*) FROM VORN_DNC"_s);
    }
    int machineCount() { return scalar(u"SELECT COUNT(*) FROM VORN_MAQUINAS"_s); }

    int scalar(const QString &sql)
    {
        // -1 marks a failed open or query, which COUNT never returns, so a comparison against it
        // fails visibly.
        int value = -1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"peek"_s);
            db.setDatabaseName(m_db.databasePath());
            if (db.open()) {
                QSqlQuery query(db);
                if (query.exec(sql) && query.next()) {
                    value = query.value(0).toInt();
                }
            }
        }
        // Runs after the inner scope has destroyed the handle, so nothing still refers to the
        // "peek" connection and the next call can add it again under the same name.
        QSqlDatabase::removeDatabase(u"peek"_s);
        return value;
    }

    // Executes one statement on its own "change" connection, here to add and drop triggers that
    // the window's connection then meets. Returns true only when both open and exec succeed.
    bool run(const QString &sql)
    {
        bool ok = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"change"_s);
            db.setDatabaseName(m_db.databasePath());
            ok = db.open() && QSqlQuery(db).exec(sql);
        }
        QSqlDatabase::removeDatabase(u"change"_s);
        return ok;
    }

    // Loads through DncProfileStore on the window's data module. A failed load aborts the run.
    // aDefaultProfileStoresNoRow shows that a machine without a row loads as the default profile.
    DncProfile stored(qint64 id)
    {
        DncProfile profile;
        if (!DncProfileStore(m_db).load(id, profile)) {
            qFatal("profile of %lld cannot be read", id);
        }
        return profile;
    }

    // Registers a complete serial machine (type 4) with profile typed on the DNC page, and returns
    // its new id. The result is set to Rejected first, so Accepted afterwards can only come from
    // this click. On refusal, the captured dialog texts go into the fatal message.
    qint64 registerSerial(const QString &number, const DncProfile &profile)
    {
        ScriptedDialogs dialogs;
        m_window->prepare(TForm_Maquinas::Mode::Register);
        fillMachine(4, number);
        typeProfile(profile);
        m_window->setResult(QDialog::Rejected);
        button(u"BitBtn1"_s)->click();
        if (m_window->result() != QDialog::Accepted) {
            qFatal("registering failed: %s", qPrintable(dialogs.shownTexts().join(u'\n')));
        }
        return m_window->editedMachineId();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_programDir.isValid());
        // The English catalogue is loaded before the window is built and translated, because the
        // tests compare English texts.
        Catalogue::current().load(u"EN"_s);
        m_workbench.settingsValue.ProgramDir = m_programDir.path() + u'/';
        m_workbench.settingsValue.LanguageCode = u"EN"_s;
        // A new database file in the temporary directory, so each run starts from empty tables.
        QVERIFY2(m_db.createDatabase(m_programDir.filePath(u"VORNMachines.db"_s)), qPrintable(m_db.errorString()));
        m_window = std::make_unique<TForm_Maquinas>(m_workbench, m_db);
        ApplyLanguage({m_window.get()}, Catalogue::current());
    }

    void cleanupTestCase() { m_window.reset(); }

    void thePageShowsForSerialMachinesOnlyWithTheDefaults()
    {
        QVERIFY(m_window->prepare(TForm_Maquinas::Mode::Register));
        // Tab and list texts come from the catalogue applied in initTestCase.
        QCOMPARE(serialTabs()->tabText(serialTabs()->indexOf(dncTab())), u"DNC"_s);
        QCOMPARE(serialTabs()->tabText(0), u"Serial Port"_s);
        QCOMPARE(combo(u"ComboBox9"_s)->itemText(0), u"CR before a bare LF (as the serial send)"_s);
        QCOMPARE(combo(u"ComboBox11"_s)->count(), 3);
        // Register mode starts with no transfer type chosen, so the serial page and its DNC tab
        // are hidden.
        QVERIFY(!dncTabVisible());
        // A freshly prepared page holds a default-constructed profile. Its request pattern edit
        // shows the default pattern instead of being blank.
        QCOMPARE(m_window->dncPage()->profile(), DncProfile {});
        QCOMPARE(edit(u"Edit13"_s)->text(), DncProfile::defaultRequestPattern());
        // The tab stays hidden for types 1 to 3, and appears only for type 4, serial.
        for (int type : {1, 2, 3}) {
            combo(u"ComboBox1"_s)->setCurrentIndex(type);
            QVERIFY2(!dncTabVisible(), qPrintable(QString::number(type)));
        }
        combo(u"ComboBox1"_s)->setCurrentIndex(4);
        QVERIFY(dncTabVisible());
        // The port's parameters are in front.
        QCOMPARE(pages()->currentWidget(), serialPage());
        QCOMPARE(serialTabs()->currentWidget()->objectName(), u"TabSheet5"_s);
        // Switching from serial to FTP hides the tab again.
        combo(u"ComboBox1"_s)->setCurrentIndex(3);
        QVERIFY(!dncTabVisible());
    }

    void aProfileGoesInWithTheMachineAndComesBackAsTyped()
    {
        const DncProfile profile = everySettingChanged();
        const qint64 id = registerSerial(u"S-1"_s, profile);
        // The profile read back must equal the typed one in each changed setting, so every control
        // must reach its column.
        QCOMPARE(stored(id), profile);

        // Reopened for a change: the page holds what was saved, texts in their visible form.
        QVERIFY(m_window->prepare(TForm_Maquinas::Mode::Edit, id));
        QVERIFY(dncTabVisible());
        QCOMPARE(m_window->dncPage()->profile(), profile);
        // Escapes come back as typed, not turned into the characters they stand for.
        QCOMPARE(edit(u"Edit10"_s)->text(), u"\\0\\0%\\r\\n"_s);
        // The seconds spin box shows three decimals: 2250 ms reads 2.250.
        QCOMPARE(child<QDoubleSpinBox>(u"SpinEdit5"_s)->text(), u"2.250"_s);

        // Changed and saved again, then back to the defaults.
        ScriptedDialogs dialogs;
        edit(u"Edit11"_s)->setText(u"M02\\r\\n"_s);
        child<QCheckBox>(u"CheckBox2"_s)->setChecked(false);
        // BitBtn2 saves a change; BitBtn1 only registers.
        button(u"BitBtn2"_s)->click();
        QCOMPARE(dialogs.shownTexts(),
                 QStringList {u"INFORMATION: Data Editing Machine \"Mill S-1\" performed successfully."_s});
        // The second save differs from the first only in the two settings changed on the page.
        DncProfile changed = profile;
        changed.textAfter = u"M02\\r\\n"_s;
        changed.dripFeed = false;
        QCOMPARE(stored(id), changed);

        QVERIFY(m_window->prepare(TForm_Maquinas::Mode::Edit, id));
        QCOMPARE(m_window->dncPage()->profile(), changed);
        // Typing the default profile back into every control before saving.
        typeProfile(DncProfile {});
        button(u"BitBtn2"_s)->click();
        // The row stays, now holding the defaults, so that the machine goes back to them.
        QCOMPARE(dncRows(id), 1);
        QCOMPARE(stored(id), DncProfile {});

        // View mode shows the profile and lets nothing be changed.
        QVERIFY(m_window->prepare(TForm_Maquinas::Mode::View, id));
        // In View mode, edits and spin boxes become read only, while combo boxes and the check box
        // are disabled.
        QVERIFY(edit(u"Edit10"_s)->isReadOnly());
        QVERIFY(child<QSpinBox>(u"SpinEdit1"_s)->isReadOnly());
        QVERIFY(!combo(u"ComboBox9"_s)->isEnabled());
        QVERIFY(!child<QCheckBox>(u"CheckBox2"_s)->isEnabled());
        // Preparing for Edit clears both locks again.
        QVERIFY(m_window->prepare(TForm_Maquinas::Mode::Edit, id));
        QVERIFY(!edit(u"Edit10"_s)->isReadOnly());
        QVERIFY(combo(u"ComboBox9"_s)->isEnabled());
    }

    void aDefaultProfileStoresNoRow()
    {
        // The table total is counted first, so it shows that no row was added for any machine.
        const int before = dncRows();
        const qint64 id = registerSerial(u"S-2"_s, DncProfile {});
        QCOMPARE(dncRows(id), 0);
        QCOMPARE(dncRows(), before);
        // With no row, the load still succeeds and yields the defaults.
        QCOMPARE(stored(id), DncProfile {});
    }

    // Each row breaks one setting of an otherwise valid profile and gives the message expected.
    // For escapes, the message gives the 1-based position of the offending backslash: the second
    // character in "%\q" and the fourth in "G90\x4".
    void aBrokenSettingIsRefusedNamingItAndNothingIsSaved_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("text before")
            << u"Edit10"_s << u"%\\q"_s
            << u"INFORMATION: The DNC setting \"text before the program\" holds a broken escape: a backslash at "
               u"position 2 (write \\0, \\r, \\n, \\t, \\\\ or \\xHH)."_s;
        QTest::newRow("restart text")
            << u"Edit14"_s << u"G90\\x4"_s
            << u"INFORMATION: The DNC setting \"restart text\" holds a broken escape: \\x needs two hexadecimal "
               u"digits at position 4 (write \\0, \\r, \\n, \\t, \\\\ or \\xHH)."_s;
        // A slash in the extension is refused, as is a backslash, by the same message.
        QTest::newRow("extension") << u"Edit15"_s << u"/nc"_s
                                   << u"INFORMATION: The extension of received programs cannot hold \"/\" or \"\\\"."_s;
    }

    void aBrokenSettingIsRefusedNamingItAndNothingIsSaved()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        ScriptedDialogs dialogs;
        // Both counts are taken before the click, so the comparisons below show that neither a
        // machine nor a profile row was written.
        const int machines = machineCount();
        const int profiles = dncRows();
        QVERIFY(m_window->prepare(TForm_Maquinas::Mode::Register));
        fillMachine(4, u"S-3"_s);
        typeProfile(everySettingChanged());
        // Overwrites one field after the full profile, so only that setting is broken.
        edit(field)->setText(value);
        m_window->setResult(QDialog::Rejected);
        button(u"BitBtn1"_s)->click();
        QCOMPARE(dialogs.shownTexts(), QStringList {message});
        QCOMPARE(m_window->result(), int(QDialog::Rejected));
        // On refusal, the window brings the serial page and its DNC tab forward and focuses the
        // broken field.
        QCOMPARE(pages()->currentWidget(), serialPage());
        QCOMPARE(serialTabs()->currentWidget(), dncTab());
        QCOMPARE(focused(), field);
        QCOMPARE(machineCount(), machines);
        QCOMPARE(dncRows(), profiles);
    }

    void aPatternThatIsNoRegularExpressionIsRefusedOnChange()
    {
        // A serial machine with a valid profile row, changed below.
        const qint64 id = registerSerial(u"S-4"_s, everySettingChanged());
        ScriptedDialogs dialogs;
        QVERIFY(m_window->prepare(TForm_Maquinas::Mode::Edit, id));
        // Renaming the machine in the same save shows that the whole save is refused, not only the
        // profile.
        edit(u"Edit2"_s)->setText(u"Renamed"_s);
        edit(u"Edit13"_s)->setText(u"(PRG="_s);
        m_window->setResult(QDialog::Rejected);
        button(u"BitBtn2"_s)->click();
        QCOMPARE(dialogs.shownTexts().size(), 1);
        // Only the start is compared; the rest is the regular expression engine's own error text.
        QVERIFY2(dialogs.shownTexts()[0].startsWith(u"INFORMATION: The DNC setting \"remote request pattern\" is no "
                                                    u"valid regular expression: \"(PRG=\": "_s),
                 qPrintable(dialogs.shownTexts()[0]));
        QCOMPARE(focused(), u"Edit13"_s);
        QCOMPARE(m_window->result(), int(QDialog::Rejected));
        std::optional<MachineRow> row;
        QVERIFY(m_db.selectMachine(id, row) && row);
        // The description is still the registered one, so the machine row was not rewritten.
        QCOMPARE(row->Description, u"Mill S-4"_s);

        // A port setting missing brings the port's tab back to the front.
        dialogs.clear();
        // Position 0 is the blank port entry, which the COM port check refuses.
        combo(u"ComboBox3"_s)->setCurrentIndex(0);
        button(u"BitBtn2"_s)->click();
        QCOMPARE(dialogs.shownTexts(), QStringList {u"INFORMATION: Please select the \"COM Port\" field."_s});
        // This time the port tab TabSheet5 comes forward, not the DNC tab.
        QCOMPARE(serialTabs()->currentWidget()->objectName(), u"TabSheet5"_s);
        QCOMPARE(focused(), u"ComboBox3"_s);
    }

    void aProfileThatCannotBeWrittenUndoesTheMachinesSave()
    {
        // The register refuses profile rows: the machine's own rows go back too.
        QVERIFY(run(u"CREATE TRIGGER refuse_insert BEFORE INSERT ON VORN_DNC BEGIN SELECT RAISE(ABORT, 'profile "
                    u"refused'); END"_s));
        QVERIFY(run(u"CREATE TRIGGER refuse_update BEFORE UPDATE ON VORN_DNC BEGIN SELECT RAISE(ABORT, 'profile "
                    u"refused'); END"_s));
        const int machines = machineCount();
        {
            ScriptedDialogs dialogs;
            QVERIFY(m_window->prepare(TForm_Maquinas::Mode::Register));
            fillMachine(4, u"S-5"_s);
            typeProfile(everySettingChanged());
            m_window->setResult(QDialog::Rejected);
            button(u"BitBtn1"_s)->click();
            QCOMPARE(dialogs.shown().size(), 1);
            QCOMPARE(dialogs.shown()[0].kind, MessageKind::Error);
            QVERIFY2(dialogs.shownTexts()[0].contains(u"profile refused"_s), qPrintable(dialogs.shownTexts()[0]));
            QCOMPARE(m_window->result(), int(QDialog::Rejected));
            // The machine count is unchanged, so the machine's own rows were not kept when its
            // profile could not be written.
            QCOMPARE(machineCount(), machines);
            // The page keeps what was typed, so the operator can try again.
            QCOMPARE(m_window->dncPage()->profile(), everySettingChanged());
        }
        // A serial machine with a profile row: a change of both is undone as a whole.
        QList<MachineRow> rows;
        // Finds "S-1", registered with a profile row by
        // aProfileGoesInWithTheMachineAndComesBackAsTyped, which runs earlier.
        QVERIFY(m_db.selectAllMachines(rows));
        qint64 withProfile = 0;
        for (const MachineRow &row : rows) {
            if (row.Number == u"S-1"_s) {
                withProfile = row.Id;
            }
        }
        QVERIFY(withProfile > 0);
        const DncProfile before = stored(withProfile);
        {
            ScriptedDialogs dialogs;
            QVERIFY(m_window->prepare(TForm_Maquinas::Mode::Edit, withProfile));
            edit(u"Edit2"_s)->setText(u"Renamed"_s);
            // A valid text, so the only failure left is the update trigger on the existing profile
            // row.
            edit(u"Edit10"_s)->setText(u"%%"_s);
            m_window->setResult(QDialog::Rejected);
            button(u"BitBtn2"_s)->click();
            QCOMPARE(dialogs.shown().size(), 1);
            QCOMPARE(dialogs.shown()[0].kind, MessageKind::Error);
            QCOMPARE(m_window->result(), int(QDialog::Rejected));
        }
        std::optional<MachineRow> row;
        QVERIFY(m_db.selectMachine(withProfile, row) && row);
        // The rename did not survive, and the profile row is the same as before: both were undone
        // together.
        QCOMPARE(row->Description, u"Mill S-1"_s);
        QCOMPARE(stored(withProfile), before);
        // Dropping both triggers lets the tests that follow write profile rows again.
        QVERIFY(run(u"DROP TRIGGER refuse_insert"_s));
        QVERIFY(run(u"DROP TRIGGER refuse_update"_s));
    }

    void otherMachinesNeverMeetTheProfile()
    {
        // A broken text left on the hidden page does not stop an FTP machine,
        // and no profile row is written for it, registered or changed.
        ScriptedDialogs dialogs;
        const int profiles = dncRows();
        QVERIFY(m_window->prepare(TForm_Maquinas::Mode::Register));
        fillMachine(4, u"F-1"_s);
        // "\q" is a broken escape that a serial machine would refuse, as in the data rows above.
        edit(u"Edit10"_s)->setText(u"\\q"_s);
        // Turning the machine into FTP hides the page, and its broken text is then never checked.
        combo(u"ComboBox1"_s)->setCurrentIndex(3);
        m_window->setResult(QDialog::Rejected);
        button(u"BitBtn1"_s)->click();
        QCOMPARE(dialogs.shownTexts(),
                 QStringList {u"INFORMATION: Register New Machine \"Mill F-1\" performed successfully."_s});
        const qint64 id = m_window->editedMachineId();
        // No profile row was added for the FTP machine.
        QCOMPARE(dncRows(), profiles);

        dialogs.clear();
        QVERIFY(m_window->prepare(TForm_Maquinas::Mode::Edit, id));
        QVERIFY(!dncTabVisible());
        // Without a row, the FTP machine opens with the page at its defaults.
        QCOMPARE(m_window->dncPage()->profile(), DncProfile {});
        edit(u"Edit2"_s)->setText(u"Mill F-1 changed"_s);
        // A change made on the hidden page is neither checked nor stored.
        child<QSpinBox>(u"SpinEdit1"_s)->setValue(7);
        button(u"BitBtn2"_s)->click();
        QCOMPARE(dialogs.shownTexts(),
                 QStringList {u"INFORMATION: Data Editing Machine \"Mill F-1 changed\" performed successfully."_s});
        QCOMPARE(dncRows(), profiles);
    }

    void aSerialMachineTurnedIntoAnotherTypeKeepsItsProfile()
    {
        const qint64 serial = registerSerial(u"S-6"_s, everySettingChanged());
        ScriptedDialogs dialogs;
        QVERIFY(m_window->prepare(TForm_Maquinas::Mode::Edit, serial));
        // Type 3 makes the machine FTP, hiding the DNC page before the edit below.
        fillMachine(3, u"S-6"_s);
        // Changed while hidden; the stored profile must not take it.
        edit(u"Edit11"_s)->setText(u"changed while hidden"_s);
        button(u"BitBtn2"_s)->click();
        QCOMPARE(dialogs.shownTexts(),
                 QStringList {u"INFORMATION: Data Editing Machine \"Mill S-6\" performed successfully."_s});
        // The profile row is left as it was when the machine stopped being serial.
        QCOMPARE(stored(serial), everySettingChanged());
        // Back to serial: the page shows the profile it had.
        QVERIFY(m_window->prepare(TForm_Maquinas::Mode::Edit, serial));
        // Turning the machine serial again shows the stored profile, not the text typed while the
        // page was hidden.
        combo(u"ComboBox1"_s)->setCurrentIndex(4);
        QVERIFY(dncTabVisible());
        QCOMPARE(m_window->dncPage()->profile(), everySettingChanged());
    }
};

// Supplies main with an application object and runs the private slots in declaration order, which
// the shared database relies on.
QTEST_MAIN(RegisterDncPageTest)
#include "RegisterDncPageTest.moc"
