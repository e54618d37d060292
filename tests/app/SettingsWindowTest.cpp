/*
 * Exercises the settings window, which edits the database location and the language stored in the
 * program's settings file. Before each test, init rewrites the file from known bytes, reloads the
 * settings and the catalogue, reconnects the shared data module to old.db and prepares the window.
 * Tests pick a database through the browse button, with ScriptedDialogs answering the file dialog,
 * or type an address, then choose a language by index and press Apply. They compare the file byte
 * for byte, the in-memory settings, the data module's connection and the signals HookLog counted.
 * A byte comparison proves that a change rewrites a single VALUE line and leaves everything else
 * as it was.
 */
#include "app/ProgramWindows.h"
#include "app/TForm_Config.h"
#include "app/TForm_Main.h"
#include "base/ProgramSettings.h"
#include "i18n/Catalogue.h"
#include "machines/MachineSchema.h"
#include "machines/RegisterLocation.h"
#include "machines/SqliteBackend.h"
#include "machines/TDataModule1.h"
#include "support/PostgresServer.h"
#include "support/ScriptedDialogs.h"
#include "support/TestFiles.h"
#include "widgets/HelpPages.h"
#include "widgets/Ribbon.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

using namespace std::chrono_literals;

/// Records the window's two follow-up hooks while it lives.
struct HookLog
{
    // Both connections use the context object as receiver, so they end when the log goes out of
    // scope and later tests see no stray counts.
    explicit HookLog(TForm_Config &window)
    {
        QObject::connect(&window, &TForm_Config::languageApplied, &context,
                         [this](const Catalogue &catalogue) { languages << catalogue.languageCode(); });
        QObject::connect(&window, &TForm_Config::databaseSwitched, &context, [this] { ++switches; });
    }

    // Receiver for the connections; tests may attach further handlers to it so they end with the
    // log too.
    QObject context;
    // Language codes in the order languageApplied reported them.
    QStringList languages;
    // Number of databaseSwitched signals seen.
    int switches = 0;
};

/// The settings window: what Apply writes and changes, what it refuses, and
/// that Cancel and an unchanged Apply leave everything as it was.
class SettingsWindowTest : public QObject
{
    Q_OBJECT

private:
    // Holds the settings file, old.db, and new.db inside a folder whose name contains a space.
    QTemporaryDir m_programDir;
    std::unique_ptr<ProgramWindows> m_windows;
    // Shared by the window and the tests; init reconnects it to old.db before every test.
    std::unique_ptr<TDataModule1> m_dataModule;
    std::unique_ptr<TForm_Config> m_window;
    // The database every test starts connected to, and the one verifyNothingChanged expects still
    // in use.
    QString m_oldDb;
    // A second valid machine database; some tests rename it away for a moment, and init checks it
    // is back.
    QString m_newDb;
    // Exact bytes written by startWith; the baseline for every file comparison.
    QByteArray m_iniBytes;

    QString iniPath() const { return m_programDir.filePath(QStringLiteral("VORNTransfer.ini")); }
    ProgramSettings &settings() const { return m_windows->main->settings(); }
    // Holds the database path or server address; tests also type into it directly.
    QLineEdit *databaseField() const { return m_window->findChild<QLineEdit *>(QStringLiteral("Edit1")); }
    // Index 0 is English, 1 Portuguese (PT-BR) and 2 Spanish, as the language rows show.
    QComboBox *languages() const { return m_window->findChild<QComboBox *>(QStringLiteral("ComboBox1")); }
    QPushButton *button(const char *name) const
    {
        return m_window->findChild<QPushButton *>(QString::fromLatin1(name));
    }

    /// Writes the settings file (comments and CRLF breaks, so that any
    /// rewrite shows), reads it back the way start-up does and connects to
    /// the database it names.
    void startWith(const QByteArray &language)
    {
        // The language goes in as raw bytes, so a stored spelling such as PTBR reaches the file
        // unchanged.
        m_iniBytes = "; workstation 3\r\n[DIRBD]\r\nVALUE=" + m_oldDb.toUtf8()
            + "\r\n\r\n[LANGUAGE]\r\nVALUE=" + language + "\r\n[LOGO]\r\nENDERE\xC7O=\r\n";
        TestFiles::write(iniPath(), m_iniBytes);
        // Loads settings, catalogue and connection from this file, so each test starts with the
        // file, memory and database in agreement.
        settings() = loadProgramSettings(m_programDir.path());
        Catalogue::current().load(settings().LanguageCode);
        QVERIFY(m_dataModule->connectDatabase(settings().DatabasePath));
    }

    /// Chooses \a path in the file dialog of the browse button.
    void browse(ScriptedDialogs &dialogs, const QString &path)
    {
        // The answer is queued before the click that opens the dialog; the cancelled-dialog test
        // queues an empty path.
        dialogs.chooseNext(path);
        button("BitBtn2")->click();
    }

    /// Presses "Apply"; the result tells whether the window closed.
    bool apply()
    {
        // Set first so that an Accepted result left from an earlier Apply cannot pass for a close.
        m_window->setResult(QDialog::Rejected);
        button("BitBtn1")->click();
        return m_window->result() == QDialog::Accepted;
    }

    /// The settings file as it should be with \a section's VALUE replaced.
    QByteArray iniWith(const QByteArray &section, const QString &value) const
    {
        QByteArray bytes = m_iniBytes;
        // Finds the first VALUE= after the section header and replaces it up to the next CRLF, so
        // with DIRBD only "VALUE=<old path>" becomes "VALUE=<value>"; the rest stays byte for
        // byte.
        const qsizetype at = bytes.indexOf("VALUE=", bytes.indexOf(QByteArray("[" + section + "]")));
        const qsizetype end = bytes.indexOf("\r\n", at);
        return bytes.replace(at, end - at, QByteArray("VALUE=" + value.toUtf8()));
    }

    // File bytes, in-memory path, data module path and open connection must all still name old.db.
    void verifyNothingChanged()
    {
        QCOMPARE(TestFiles::read(iniPath()), m_iniBytes);
        QCOMPARE(settings().DatabasePath, m_oldDb);
        QCOMPARE(m_dataModule->databasePath(), m_oldDb);
        QVERIFY(m_dataModule->isConnected());
    }

    /// Makes an SQLite file: the empty machine register when \a sql is empty,
    /// otherwise whatever \a sql creates.
    static bool makeSqlite(const QString &path, const QByteArray &sql)
    {
        // The connection lives in an inner scope so every handle is gone before removeDatabase,
        // which Qt expects before a connection name is removed.
        bool made = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
            db.setDatabaseName(path);
            QString error;
            // An empty sql builds the full machine schema with the SQLite backend; any other text
            // runs as a single statement.
            made = db.open()
                && (sql.isEmpty() ? MachineSchema::create(db, SqliteBackend(), &error)
                                  : QSqlQuery(db).exec(QString::fromLatin1(sql)));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
        return made;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_oldDb = m_programDir.filePath(QStringLiteral("old.db"));
        m_newDb = m_programDir.filePath(QStringLiteral("other place/new.db"));
        QDir(m_programDir.path()).mkpath(QStringLiteral("other place"));
        // Both databases get the full machine schema, so either passes the window's probe.
        QVERIFY(makeSqlite(m_oldDb, {}));
        QVERIFY(makeSqlite(m_newDb, {}));

        // Only enough for the windows to be built; init replaces it before each test.
        TestFiles::write(iniPath(), "[LANGUAGE]\r\nVALUE=EN\r\n");
        m_windows = std::make_unique<ProgramWindows>(ProgramWindows::Options {m_programDir.path(), 0ms});
        m_dataModule = std::make_unique<TDataModule1>();
        // The window takes the main window and the shared data module by reference; all tests use
        // this one window.
        m_window = std::make_unique<TForm_Config>(*m_windows->main, *m_dataModule);
    }

    void init()
    {
        // A test that renames new.db away must have put it back, or the tests after it would lose
        // their second database.
        QVERIFY(QFile::exists(m_newDb));
        startWith("EN");
        // prepare loads the database in use into Edit1 and selects the current language, as the
        // first checks of the next test show.
        m_window->prepare();
    }

    void cleanupTestCase()
    {
        m_window.reset();
        m_dataModule.reset();
        m_windows.reset();
        // The catalogue is program-wide and the tests switch it, so English is restored on the way
        // out.
        Catalogue::current().load(QStringLiteral("EN"));
    }

    void applyingWithoutChangesWritesNothing()
    {
        ScriptedDialogs dialogs;
        HookLog hooks(*m_window);
        QCOMPARE(databaseField()->text(), m_oldDb);
        QCOMPARE(languages()->currentIndex(), 0);

        // An Apply with nothing touched still closes the window.
        QVERIFY(apply());
        // Picking another language and then the current one again is no change either.
        m_window->prepare();
        // Choosing Spanish and then English again leaves the chosen language equal to the one in
        // use.
        languages()->setCurrentIndex(2);
        languages()->setCurrentIndex(0);
        QVERIFY(apply());

        verifyNothingChanged();
        QCOMPARE(settings().LanguageCode, QStringLiteral("EN"));
        // No hook fired and the file bytes are unchanged, so Apply with no change writes nothing.
        QCOMPARE(hooks.languages.size(), 0);
        QCOMPARE(hooks.switches, 0);
        QVERIFY(dialogs.shown().isEmpty());
    }

    void aNewLanguageIsAppliedAtOnce_data()
    {
        QTest::addColumn<QByteArray>("start");
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("pageCaption");
        QTest::addColumn<QString>("languageLabel");
        QTest::addColumn<QString>("spanishItem");
        // Each row starts from another stored language. The captions, the label and item 2 of the
        // rebuilt list come from the target catalogue, so they show that the main window and the
        // list were translated at once.
        QTest::newRow("Portuguese to Spanish")
            << QByteArray("PT-BR") << 2 << QStringLiteral("ES") << QStringLiteral("Productos y Piezas Registrados")
            << QStringLiteral("Idioma :") << QStringLiteral("Español");
        QTest::newRow("English to Portuguese")
            << QByteArray("EN") << 1 << QStringLiteral("PT-BR") << QStringLiteral("Produtos e Peças Cadastrados")
            << QStringLiteral("Idioma :") << QStringLiteral("Espanhol");
        QTest::newRow("Spanish to English")
            << QByteArray("ES") << 0 << QStringLiteral("EN") << QStringLiteral("Registered Products and Parts")
            << QStringLiteral("Language :") << QStringLiteral("Spanish");
    }

    void aNewLanguageIsAppliedAtOnce()
    {
        QFETCH(QByteArray, start);
        QFETCH(int, item);
        QFETCH(QString, code);
        QFETCH(QString, pageCaption);
        QFETCH(QString, languageLabel);
        QFETCH(QString, spanishItem);
        startWith(start);
        ScriptedDialogs dialogs;
        HookLog hooks(*m_window);
        m_window->prepare();
        languages()->setCurrentIndex(item);
        QVERIFY(apply());

        // Only the LANGUAGE value changed in the file.
        QCOMPARE(TestFiles::read(iniPath()), iniWith("LANGUAGE", code));
        QCOMPARE(settings().LanguageCode, code);
        QCOMPARE(Catalogue::current().languageCode(), code);
        // The help folder follows the language: program directory + "/Help/" + code + "/".
        QCOMPARE(settings().HelpDir, QString(m_programDir.path() + u"/Help/" + code + u'/'));
        // The main window's first ribbon page shows the new language without a restart.
        QCOMPARE(m_windows->main->ribbon()->page(0)->caption(), pageCaption);
        QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("Label2"))->text(), languageLabel);
        QCOMPARE(languages()->itemText(2), spanishItem);
        QCOMPARE(languages()->currentIndex(), item);
        QCOMPARE(hooks.languages, QStringList {code});
        QCOMPARE(hooks.switches, 0);
        QCOMPARE(settings().DatabasePath, m_oldDb);
        QVERIFY(dialogs.shown().isEmpty());

        // The next showing selects the new language again in the rebuilt list.
        m_window->prepare();
        // After prepare the rebuilt list still selects the applied language, and the pending code
        // equals it.
        QCOMPARE(languages()->currentIndex(), item);
        QCOMPARE(m_window->pendingLanguageCode(), code);
    }

    void aStoredPtbrSelectsPortuguese()
    {
        // The stored spelling PTBR is read as the code PT-BR.
        startWith("PTBR");
        QCOMPARE(settings().LanguageCode, QStringLiteral("PT-BR"));
        m_window->prepare();
        QCOMPARE(languages()->currentIndex(), 1);
        QCOMPARE(m_window->pendingLanguageCode(), QStringLiteral("PT-BR"));
        QCOMPARE(m_window->findChild<Ribbon *>(QStringLiteral("Ribbon1"))->caption(),
                 QStringLiteral("VORN Transfer - Vs.2.3.0 - Configurações"));
        // Applying keeps the stored spelling.
        QVERIFY(apply());
        // Portuguese is still selected, so Apply is no change and the file keeps PTBR as written.
        QCOMPARE(TestFiles::read(iniPath()), m_iniBytes);
    }

    void aFileThatIsNoMachineDatabaseIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("sql");
        // An empty sql row writes a plain text file instead of a database.
        QTest::newRow("text file") << QStringLiteral("notes.txt") << QByteArray();
        // These two rows are real SQLite files that lack the schema MachineSchema creates.
        QTest::newRow("SQLite without the tables")
            << QStringLiteral("empty.db") << QByteArray("CREATE TABLE OTHER (ID INTEGER)");
        QTest::newRow("SQLite with a table missing")
            << QStringLiteral("partial.db") << QByteArray("CREATE TABLE VORN_MAQUINAS (ID_MAQUINA INTEGER)");
    }

    void aFileThatIsNoMachineDatabaseIsRefused()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, sql);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        if (sql.isEmpty()) {
            TestFiles::write(path, "G00 X0 Y0\nM30\n");
        } else {
            QVERIFY(makeSqlite(path, sql));
        }
        ScriptedDialogs dialogs;
        HookLog hooks(*m_window);

        // The file is probed as soon as it is chosen: the error appears right after browsing, and
        // the field keeps the database in use.
        browse(dialogs, path);
        QCOMPARE(dialogs.shown().size(), 1);
        QCOMPARE(dialogs.shown()[0].kind, MessageKind::Error);
        QCOMPARE(dialogs.shown()[0].text, QString(u"ERROR: File \"" + path + u"\"\nNot a Valid File DB Machines."));
        QCOMPARE(databaseField()->text(), m_oldDb);

        // A good choice followed by a refused one adopts nothing.
        browse(dialogs, m_newDb);
        QCOMPARE(databaseField()->text(), m_newDb);
        // A refused choice also drops an earlier accepted one: the field returns to the database
        // in use and nothing is pending.
        browse(dialogs, path);
        QCOMPARE(databaseField()->text(), m_oldDb);
        QCOMPARE(m_window->pendingDatabasePath(), QString());

        // Applying then changes only the language.
        languages()->setCurrentIndex(2);
        QVERIFY(apply());
        QCOMPARE(TestFiles::read(iniPath()), iniWith("LANGUAGE", QStringLiteral("ES")));
        QCOMPARE(settings().DatabasePath, m_oldDb);
        QCOMPARE(m_dataModule->databasePath(), m_oldDb);
        QCOMPARE(hooks.switches, 0);
        // The two refusals are the only messages; Apply added none.
        QCOMPARE(dialogs.shown().size(), 2);
    }

    void aCancelledFileDialogChangesNothing()
    {
        ScriptedDialogs dialogs;
        browse(dialogs, m_newDb);
        // A cancelled dialog keeps the earlier pending choice.
        browse(dialogs, QString());
        QCOMPARE(databaseField()->text(), m_newDb);
        QCOMPARE(m_window->pendingDatabasePath(), m_newDb);
        QVERIFY(dialogs.shown().isEmpty());
    }

    void cancelAfterAValidChoiceChangesNothing()
    {
        ScriptedDialogs dialogs;
        HookLog hooks(*m_window);
        QStringList seen;
        // Runs inside open(): choose new.db and Portuguese, record the field, then press BitBtn3
        // to cancel.
        QTimer::singleShot(0, this, [&] {
            browse(dialogs, m_newDb);
            languages()->setCurrentIndex(1);
            seen << databaseField()->text();
            button("BitBtn3")->click();
        });
        m_window->open();
        QCOMPARE(seen, QStringList {m_newDb});
        QCOMPARE(m_window->result(), int(QDialog::Rejected));
        // Cancel drops both pending changes.
        verifyNothingChanged();
        QCOMPARE(settings().LanguageCode, QStringLiteral("EN"));
        QCOMPARE(Catalogue::current().languageCode(), QStringLiteral("EN"));
        QCOMPARE(hooks.languages.size(), 0);
        QCOMPARE(hooks.switches, 0);

        // Showing the window again shows the database in use.
        QTimer::singleShot(0, this, [&] {
            // The next showing returns the field and the list to what is in use: old.db and index
            // 0.
            seen << databaseField()->text() << QString::number(languages()->currentIndex());
            m_window->reject();
        });
        m_window->open();
        QCOMPARE(seen, (QStringList {m_newDb, m_oldDb, QStringLiteral("0")}));
        QCOMPARE(TestFiles::read(iniPath()), m_iniBytes);
    }

    void aValidDatabaseIsSwitchedTo()
    {
        ScriptedDialogs dialogs;
        HookLog hooks(*m_window);
        bool switchedAlready = false;
        // This extra handler records whether the data module and the settings already name new.db
        // when the signal fires, proving the signal follows the switch.
        connect(m_window.get(), &TForm_Config::databaseSwitched, &hooks.context, [&] {
            switchedAlready = m_dataModule->databasePath() == m_newDb && settings().DatabasePath == m_newDb;
        });
        browse(dialogs, m_newDb);
        QVERIFY(apply());

        QCOMPARE(TestFiles::read(iniPath()), iniWith("DIRBD", m_newDb));
        QCOMPARE(settings().DatabasePath, m_newDb);
        QCOMPARE(m_dataModule->databasePath(), m_newDb);
        QVERIFY(m_dataModule->isConnected());
        QCOMPARE(hooks.switches, 1);
        QVERIFY(switchedAlready);
        QCOMPARE(hooks.languages.size(), 0);
        QCOMPARE(settings().LanguageCode, QStringLiteral("EN"));
        QVERIFY(dialogs.shown().isEmpty());

        // Choosing the file already in use is no change.
        m_window->prepare();
        // Re-choosing the database now in use: Apply writes nothing and emits no second switch.
        browse(dialogs, m_newDb);
        const QByteArray written = TestFiles::read(iniPath());
        QVERIFY(apply());
        QCOMPARE(TestFiles::read(iniPath()), written);
        QCOMPARE(hooks.switches, 1);
    }

    void languageAndDatabaseTogether()
    {
        ScriptedDialogs dialogs;
        HookLog hooks(*m_window);
        // Only the last of two choices is applied.
        browse(dialogs, m_oldDb);
        browse(dialogs, m_newDb);
        languages()->setCurrentIndex(2);
        QVERIFY(apply());
        // Both values change in a single write.
        QCOMPARE(TestFiles::read(iniPath()), iniWith("DIRBD", m_newDb).replace("VALUE=EN", "VALUE=ES"));
        QCOMPARE(hooks.languages, QStringList {QStringLiteral("ES")});
        QCOMPARE(hooks.switches, 1);
        QCOMPARE(m_dataModule->databasePath(), m_newDb);
    }

    void aDatabaseThatVanishesAfterItsProbeKeepsTheOldOne()
    {
        ScriptedDialogs dialogs;
        HookLog hooks(*m_window);
        // Moving the file after browsing lets the probe pass but makes the connection on Apply
        // fail.
        const QString moved = m_newDb + u".away";
        browse(dialogs, m_newDb);
        QVERIFY(QFile::rename(m_newDb, moved));
        // The result is kept and the file moved back before any check, so new.db is restored even
        // when a check fails.
        const bool closed = apply();
        QVERIFY(QFile::rename(moved, m_newDb));

        // The window stays open with one error naming the path; file, settings and connection keep
        // old.db and the field returns to it.
        QVERIFY(!closed);
        QCOMPARE(dialogs.shown().size(), 1);
        QCOMPARE(dialogs.shown()[0].kind, MessageKind::Error);
        QVERIFY2(dialogs.shown()[0].text.contains(m_newDb), qPrintable(dialogs.shown()[0].text));
        verifyNothingChanged();
        QCOMPARE(databaseField()->text(), m_oldDb);
        QCOMPARE(hooks.switches, 0);
    }

    void aLanguageAppliedBeforeAFailedSwitchStaysChosen()
    {
        ScriptedDialogs dialogs;
        HookLog hooks(*m_window);
        const QString moved = m_newDb + u".away";
        // The language is chosen before the failing database, to show that it is applied anyway.
        languages()->setCurrentIndex(2);
        browse(dialogs, m_newDb);
        QVERIFY(QFile::rename(m_newDb, moved));
        const bool closedOnFailure = apply();
        QVERIFY(QFile::rename(moved, m_newDb));
        QVERIFY(!closedOnFailure);
        QCOMPARE(settings().LanguageCode, QStringLiteral("ES"));

        // Rebuilding the list in the new language must not change the choice:
        // the window shows Spanish, and Apply again keeps Spanish.
        QCOMPARE(languages()->currentIndex(), 2);
        QCOMPARE(m_window->pendingLanguageCode(), QStringLiteral("ES"));
        // The second Apply closes. The language hook fired once, on the first Apply, and the
        // failed database choice is not retried.
        QVERIFY(apply());
        QCOMPARE(settings().LanguageCode, QStringLiteral("ES"));
        QCOMPARE(Catalogue::current().languageCode(), QStringLiteral("ES"));
        QCOMPARE(hooks.languages, QStringList {QStringLiteral("ES")});
        QCOMPARE(TestFiles::read(iniPath()), iniWith("LANGUAGE", QStringLiteral("ES")));
        QCOMPARE(hooks.switches, 0);
    }

    void anUnwritableSettingsFileChangesNothing()
    {
        ScriptedDialogs dialogs;
        HookLog hooks(*m_window);
        const QString helpDir = settings().HelpDir;
        // A folder in the settings file's place cannot be written.
        QVERIFY(QFile::remove(iniPath()));
        QVERIFY(QDir(m_programDir.path()).mkdir(QStringLiteral("VORNTransfer.ini")));

        // A language change alone, then a database change alone; each must fail on the write.
        languages()->setCurrentIndex(1);
        const bool closedOnLanguage = apply();
        m_window->prepare();
        browse(dialogs, m_newDb);
        const bool closedOnDatabase = apply();
        QVERIFY(QDir(m_programDir.path()).rmdir(QStringLiteral("VORNTransfer.ini")));
        // The folder is removed and the file restored before the checks, so later tests start from
        // the usual file even if a check fails.
        TestFiles::write(iniPath(), m_iniBytes);

        QVERIFY(!closedOnLanguage);
        QVERIFY(!closedOnDatabase);
        // The file name, then the system's reason on a line of its own.
        const QString message = u"Unable to write to " + iniPath() + u'\n';
        QCOMPARE(dialogs.shownTexts().size(), 2);
        for (const QString &shown : dialogs.shownTexts()) {
            // Each message has the file name line and then a reason after it.
            QVERIFY2(shown.startsWith(message) && shown.size() > message.size(), qPrintable(shown));
        }
        QCOMPARE(settings().LanguageCode, QStringLiteral("EN"));
        QCOMPARE(Catalogue::current().languageCode(), QStringLiteral("EN"));
        // The help folder did not move to the new language either.
        QCOMPARE(settings().HelpDir, helpDir);
        QCOMPARE(hooks.languages.size(), 0);
        QCOMPARE(hooks.switches, 0);
        verifyNothingChanged();
    }

    void aDatabasePathTheSettingsFileCannotHoldIsRefused()
    {
        // Windows-1252 has no Omega: stored, the path would read back as
        // another file. The write is refused, and nothing changes.
        ScriptedDialogs dialogs;
        HookLog hooks(*m_window);
        const QString omega = m_programDir.filePath(QStringLiteral("reg\u03A9.db"));
        QVERIFY(makeSqlite(omega, {}));
        browse(dialogs, omega);
        // The refusal comes before anything is written; one message names the settings file and
        // the value that cannot be stored.
        QVERIFY(!apply());
        QCOMPARE(dialogs.shownTexts(),
                 QStringList {u"Unable to write to " + iniPath() + u"\nThe value \"" + omega
                              + u"\" holds characters that the settings file cannot store."});
        QCOMPARE(dialogs.shown().last().kind, MessageKind::Error);
        QCOMPARE(hooks.switches, 0);
        verifyNothingChanged();
        // Removed so the program directory holds only the usual databases for later tests.
        QFile::remove(omega);
    }

    void aServerAddressTypedInTheFieldIsProbedLikeAFile()
    {
        // Reports Missing when no PostgreSQL server can be used, and the test is then skipped; any
        // other failure to get a server fails the test.
        PostgresServer::Status status = PostgresServer::Status::Missing;
        QString why;
        PostgresServer *server = PostgresServer::shared(status, &why);
        if (status == PostgresServer::Status::Missing) {
            QSKIP(qPrintable(u"PostgreSQL tests skipped: " + why));
        }
        QVERIFY2(server, qPrintable(why));
        // A fresh database on the shared server; its URL is the address typed into the field.
        const QString url = server->createDatabase();
        QVERIFY2(!url.isEmpty(), qPrintable(server->lastError()));
        ScriptedDialogs dialogs;
        HookLog hooks(*m_window);

        // A file to a URL: typed, probed on Apply, stored and connected to.
        databaseField()->setText(u"  " + url + u' ');
        QVERIFY(apply());
        QVERIFY2(dialogs.shown().isEmpty(), qPrintable(dialogs.shownTexts().join(u'\n')));
        QCOMPARE(TestFiles::read(iniPath()), iniWith("DIRBD", url));
        QCOMPARE(settings().DatabasePath, url);
        QCOMPARE(m_dataModule->databasePath(), url);
        QVERIFY(m_dataModule->isConnected());
        QCOMPARE(hooks.switches, 1);
        qint64 id = 0;
        MachineForm form;
        form.Number = QStringLiteral("1");
        form.Description = QStringLiteral("On the server");
        form.PictureIndex = 1;
        form.ProgramsDir = QStringLiteral("/cnc/");
        form.TransferTypeIndex = 1;
        form.MachineDir = QStringLiteral("/mnt/");
        // Registering a machine proves that the switched connection can write to the server
        // database.
        QVERIFY2(m_dataModule->registerMachine(form, id), qPrintable(m_dataModule->errorString()));

        // Shown again, the field holds the URL; a URL with a password or a
        // server that is not there is refused and nothing is written.
        m_window->prepare();
        QCOMPARE(databaseField()->text(), url);
        const QByteArray stored = TestFiles::read(iniPath());
        // The same URL with a password inserted after the user name.
        const QString withPassword
            = QString(url).replace(QStringLiteral("vorn_test@"), QStringLiteral("vorn_test:secret@"));
        // The same server address with its port replaced by 1.
        const QString nowhere = server->url(QStringLiteral("vorn_1"))
                                    .replace(u':' + QString::number(server->port()) + u'/', QStringLiteral(":1/"));
        // Each refused address leaves one error that holds no password, while the file bytes and
        // the connection stay unchanged.
        for (const QString &refused : {withPassword, nowhere}) {
            dialogs.clear();
            databaseField()->setText(refused);
            QVERIFY(!apply());
            QCOMPARE(dialogs.shown().size(), 1);
            QCOMPARE(dialogs.shown()[0].kind, MessageKind::Error);
            QVERIFY2(dialogs.shown()[0].text.startsWith(QStringLiteral("ERROR: Database \"")),
                     qPrintable(dialogs.shown()[0].text));
            QVERIFY(!dialogs.shown()[0].text.contains(QStringLiteral("secret")));
            QCOMPARE(TestFiles::read(iniPath()), stored);
            QCOMPARE(m_dataModule->databasePath(), url);
        }
        // After the loop, the last message belongs to the unreachable address and names it in the
        // display form RegisterLocation gives.
        QVERIFY(dialogs.shown()[0].text.contains(RegisterLocation::parse(nowhere)->display()));
        dialogs.clear();
        databaseField()->setText(withPassword);
        QVERIFY(!apply());
        // The password refusal ends with the catalogue's message for that case.
        QVERIFY(dialogs.shown()[0].text.endsWith(T(u"Msg.Machine.DbAddressHasPassword")));

        // And back to a file with the browse button.
        m_window->prepare();
        dialogs.clear();
        // Switching back to a file replaces the URL value, and the switch count reaches two.
        browse(dialogs, m_newDb);
        QVERIFY(apply());
        QVERIFY(dialogs.shown().isEmpty());
        QCOMPARE(settings().DatabasePath, m_newDb);
        QCOMPARE(m_dataModule->databasePath(), m_newDb);
        QVERIFY(TestFiles::read(iniPath()).contains(QByteArray("VALUE=" + m_newDb.toUtf8())));
        QCOMPARE(hooks.switches, 2);
    }

    void theHelpButtonOpensTheCurrentLanguagesPage()
    {
        ScriptedDialogs dialogs;
        // Spanish is applied first, so the help page must be found under Help/ES.
        languages()->setCurrentIndex(2);
        QVERIFY(apply());
        QStringList opened;
        HelpPages::setOpener([&](const QString &path) {
            opened << QDir(m_programDir.path()).relativeFilePath(path);
            return true;
        });
        const QString helpDir = m_programDir.filePath(QStringLiteral("Help/ES"));
        QDir().mkpath(helpDir);
        // Creates the page the help button should find for this window in Spanish.
        TestFiles::write(helpDir + u"/func03.6.html", "<html></html>");
        QStringList seen;
        QTimer::singleShot(0, this, [&] {
            // The ribbon caption is translated, while the window title stays the same in every
            // language.
            seen << m_window->findChild<Ribbon *>(QStringLiteral("Ribbon1"))->caption() << m_window->windowTitle();
            m_window->findChild<Ribbon *>(QStringLiteral("Ribbon1"))->helpButton()->click();
            button("BitBtn3")->click();
        });
        m_window->open();
        HelpPages::setOpener({});
        QCOMPARE(seen,
                 (QStringList {QStringLiteral("VORN Transfer - Vs.2.3.0 - Configuración"),
                               QStringLiteral("VORN - Transfer")}));
        QCOMPARE(opened, QStringList {QStringLiteral("Help/ES/func03.6.html")});
        QVERIFY(dialogs.shown().isEmpty());
    }
};

QTEST_MAIN(SettingsWindowTest)
#include "SettingsWindowTest.moc"
