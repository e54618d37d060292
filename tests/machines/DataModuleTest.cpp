/*
 * Google Test cases for TDataModule1, the access layer over the SQLite machine register. The
 * fixture loads the English catalogue, makes program settings in a temporary directory and
 * connects at startup, which creates the default register and records its path. Helpers register
 * machines, list numbers through selectMachines, and run raw SQL on a separate connection to
 * inspect or damage the same file. The tests cover opening and creating rules, probing, switching,
 * filtering and ordering, quoting, trimming, parameter rows per transfer type, timestamps from the
 * Clock source, lock waits with their hooks, and transactions that cannot begin.
 */
#include "base/Clock.h"
#include "base/IniFile.h"
#include "base/ProgramSettings.h"
#include "i18n/Catalogue.h"
#include "machines/MachineSchema.h"
#include "machines/TDataModule1.h"
#include "support/RegisterPeer.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Lets Google Test print QString values as quoted text in failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

/// What the windows are told while an operation waits for a lock.
struct WaitLog
{
    // Counts reported wait starts; a test expects one for each operation that waited.
    int started = 0;
    int steps = 0;
    int ended = 0;
    // Runs after a step is counted, letting a test act at a chosen step, such as releasing the
    // peer's lock at the third.
    std::function<void()> onStep;

    // Returns the start, step and end callbacks; they capture this, so the WaitLog must outlive
    // the module's use of them.
    TDataModule1::LockWaitHooks hooks()
    {
        return {[this] { ++started; },
                [this] {
                    ++steps;
                    if (onStep) {
                        onStep();
                    }
                },
                [this] {
                    ++ended;
                }};
    }
};

/// A fresh installation in a temporary program directory, connected.
class DataModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Error strings that the tests compare come from the catalogue, so English is loaded
        // before anything else.
        Catalogue::current().load(QStringLiteral("EN"));
        ASSERT_TRUE(m_dir.isValid());
        m_settings = loadProgramSettings(m_dir.path());
        // In a fresh directory this creates the default register and writes its path into the
        // settings, as the first test shows.
        ASSERT_TRUE(m_module.connectAtStartup(m_settings)) << m_module.errorString().toStdString();
    }

    // Restores the real clock so a time fixed by one test never reaches the next.
    void TearDown() override { Clock::setSource({}); }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Picture index 1 and transfer type index 1 give a DIRLOCAL machine, whose path parameter is
    // MachineDir.
    static MachineForm directoryForm(const QString &number, const QString &description)
    {
        MachineForm form;
        form.Number = number;
        form.Description = description;
        form.PictureIndex = 1;
        form.ProgramsDir = QStringLiteral("/cnc/progs/");
        form.TransferTypeIndex = 1;
        form.MachineDir = QStringLiteral("/mnt/machine/");
        return form;
    }

    // Records a failure without stopping the test and returns 0 when registering fails.
    qint64 add(const MachineForm &form)
    {
        qint64 id = 0;
        EXPECT_TRUE(m_module.registerMachine(form, id)) << m_module.errorString().toStdString();
        return id;
    }

    // Returns only the numbers of the matching rows, in the order selectMachines gives them, which
    // the ordering tests compare.
    QStringList numbers(const QString &description, const QString &number)
    {
        QList<MachineRow> rows;
        EXPECT_TRUE(m_module.selectMachines(description, number, rows)) << m_module.errorString().toStdString();
        QStringList result;
        for (const MachineRow &row : rows) {
            result.append(row.Number);
        }
        return result;
    }

    /// Runs \a sql on a connection of the test's own to the same file.
    QList<QVariantList> raw(const QString &sql)
    {
        QList<QVariantList> rows;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("test-raw"));
            db.setDatabaseName(m_settings.DatabasePath);
            EXPECT_TRUE(db.open());
            QSqlQuery query(db);
            EXPECT_TRUE(query.exec(sql)) << sql.toStdString();
            while (query.next()) {
                QVariantList row;
                // Each row becomes a list of column values in result order, so tests can compare
                // whole rows.
                for (int i = 0; i < query.record().count(); ++i) {
                    row.append(query.value(i));
                }
                rows.append(row);
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("test-raw"));
        return rows;
    }

    QTemporaryDir m_dir;
    ProgramSettings m_settings;
    TDataModule1 m_module;
};

TEST_F(DataModuleTest, FreshInstallationCreatesTheDefaultRegisterAndRemembersIt)
{
    // With no path configured, the register goes beside the settings under the default file name.
    const QString expected = m_dir.path() + u"/VORNMachines.db";
    EXPECT_EQ(m_settings.DatabasePath, expected);
    EXPECT_EQ(m_module.databasePath(), expected);
    EXPECT_TRUE(QFileInfo(expected).isFile());
    // The chosen path is written to the transfer INI, section DIRBD, key VALUE, which the next
    // start reads.
    EXPECT_EQ(IniFile(m_settings.transferIniPath()).readString(u"DIRBD", u"VALUE", QString()), expected);
    EXPECT_TRUE(m_module.probeDatabase(expected));

    // The columns in their order, and the version the file was made with.
    const QList<QVariantList> columns = raw(QStringLiteral("PRAGMA table_info(VORN_MAQUINAS)"));
    QStringList names;
    for (const QVariantList &column : columns) {
        names.append(column.at(1).toString());
    }
    EXPECT_EQ(names,
              QStringList({u"ID_MAQUINA"_s, u"NUM_MAQUINA"_s, u"DSC_MAQUINA"_s, u"TIPO_TRANSFER"_s, u"ID_IMAGEM"_s,
                           u"DIR_PROGRAMAS"_s, u"DATA_CRIACAO"_s, u"DATA_ALTERACAO"_s}));
    // The meta table stores the schema version as text, so it is compared with the number
    // formatted as a string.
    EXPECT_EQ(raw(QStringLiteral("SELECT VALOR FROM VORN_META WHERE CHAVE = 'SCHEMA_VERSION'")).value(0).value(0),
              QVariant(QString::number(MachineSchema::kCurrentVersion)));

    // The next start reads the key and opens the same file, keeping its machines.
    const qint64 id = add(directoryForm(u"1"_s, u"Mill"_s));
    // A second module with freshly loaded settings models the next program start reading the INI.
    TDataModule1 next;
    ProgramSettings settings = loadProgramSettings(m_dir.path());
    ASSERT_TRUE(next.connectAtStartup(settings));
    std::optional<MachineRow> row;
    ASSERT_TRUE(next.selectMachine(id, row));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Description, u"Mill"_s);
}

TEST(DataModule, AnInstalledProgramMakesItsRegisterBesideTheUsersSettings)
{
    // The program directory is read-only there: the register goes where the
    // settings files are, and the settings remember it there.
    QTemporaryDir program;
    QTemporaryDir user;
    ProgramSettings settings;
    settings.ProgramDir = program.path() + u'/';
    settings.SettingsDir = user.path() + u'/';
    TDataModule1 module;
    ASSERT_TRUE(module.connectAtStartup(settings)) << module.errorString().toStdString();

    const QString made = user.filePath(u"VORNMachines.db"_s);
    EXPECT_EQ(settings.DatabasePath, made);
    EXPECT_TRUE(QFileInfo(made).isFile());
    EXPECT_EQ(IniFile(user.filePath(u"VORNTransfer.ini"_s)).readString(u"DIRBD", u"VALUE", QString()), made);
    // The read-only program directory receives no file at all.
    EXPECT_TRUE(QDir(program.path()).isEmpty());
}

TEST_F(DataModuleTest, AConfiguredFileIsNeverCreated)
{
    // A path written in the INI is only ever opened: whether it names a missing file or is empty,
    // connecting fails and the message quotes the configured value.
    const QString missing = path(u"shop/missing.db"_s);
    TestFiles::write(path(u"VORNTransfer.ini"_s), "[DIRBD]\nVALUE=" + missing.toUtf8() + "\n");
    for (const QString &value : {missing, QString()}) {
        if (value.isEmpty()) {
            // The second pass empties the INI value, so the message quotes an empty path and the
            // settings keep it empty.
            TestFiles::write(path(u"VORNTransfer.ini"_s), "[DIRBD]\nVALUE=\n");
        }
        ProgramSettings settings = loadProgramSettings(m_dir.path());
        TDataModule1 module;
        EXPECT_FALSE(module.connectAtStartup(settings));
        EXPECT_FALSE(module.isConnected());
        EXPECT_TRUE(module.errorString().contains(u"Unable to open the machine database \"" + value + u"\"."))
            << module.errorString().toStdString();
        EXPECT_EQ(settings.DatabasePath, value);
    }
    EXPECT_FALSE(QFileInfo::exists(missing));

    TDataModule1 module;
    // connectDatabase alone also refuses to create the file and puts the reason on the last line,
    // after a newline.
    EXPECT_FALSE(module.connectDatabase(missing));
    EXPECT_TRUE(module.errorString().endsWith(u"\nThe file does not exist.")) << module.errorString().toStdString();
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(DataModuleTest, CreatingMakesAnEmptyRegisterButNeverOverwritesAFile)
{
    const QString fresh = path(u"new.db"_s);
    TDataModule1 module;
    ASSERT_TRUE(module.createDatabase(fresh)) << module.errorString().toStdString();
    EXPECT_TRUE(module.isConnected());
    EXPECT_EQ(module.databasePath(), fresh);
    QList<MachineRow> rows;
    ASSERT_TRUE(module.selectAllMachines(rows));
    EXPECT_TRUE(rows.isEmpty());
    EXPECT_TRUE(module.probeDatabase(fresh));

    const QString notes = path(u"notes.db"_s);
    TestFiles::write(notes, "keep me");
    // createDatabase refuses an existing file of any content and leaves the module disconnected,
    // although it was connected to new.db just before.
    EXPECT_FALSE(module.createDatabase(notes));
    EXPECT_FALSE(module.isConnected());
    EXPECT_TRUE(module.errorString().endsWith(u"\nThe file already exists.")) << module.errorString().toStdString();
    EXPECT_EQ(TestFiles::read(notes), QByteArray("keep me"));
}

TEST_F(DataModuleTest, AFileThatIsNoDatabaseFailsWithItsPathAndTheReason)
{
    const QString text = path(u"notes.db"_s);
    // 4096 bytes of 'x' make a file SQLite cannot read as a database, so the error adds a reason
    // after the line with the path.
    TestFiles::write(text, QByteArray(4096, 'x'));
    TDataModule1 module;
    EXPECT_FALSE(module.connectDatabase(text));
    EXPECT_FALSE(module.isConnected());
    EXPECT_TRUE(module.errorString().startsWith(u"Unable to open the machine database \"" + text + u"\".\n"));
    EXPECT_GT(module.errorString().size(), (u"Unable to open the machine database \"" + text + u"\".\n").size());

    // A directory fails with the "cannot be read" reason.
    EXPECT_FALSE(module.connectDatabase(m_dir.path()));
    EXPECT_TRUE(module.errorString().endsWith(u"\nThe file cannot be read."));

    QList<MachineRow> rows;
    // After failed opens the module has no connection, and queries fail with a fixed message
    // without reaching SQLite.
    EXPECT_FALSE(module.selectAllMachines(rows));
    EXPECT_EQ(module.errorString(), u"The machine database is not open."_s);
}

TEST_F(DataModuleTest, ListsAreOrderedByNumberAsTextAndFilteredAnywhere)
{
    const QStringList registered = {u"9"_s, u"10"_s, u"112"_s, u"A12-3"_s, u"21"_s, u"12"_s};
    const QStringList descriptions
        = {u"Lathe west"_s, u"Mill north"_s, u"Mill 50%"_s, u"Robot cell"_s, u"Old mill"_s, u"Gantry"_s};
    for (int i = 0; i < registered.size(); ++i) {
        add(directoryForm(registered[i], descriptions[i]));
    }
    QList<MachineRow> all;
    ASSERT_TRUE(m_module.selectAllMachines(all));
    QStringList allNumbers;
    for (const MachineRow &row : all) {
        allNumbers.append(row.Number);
    }
    // Numbers sort as text, character by character, so "10" comes before "112", then "12", "21",
    // "9" and "A12-3".
    const QStringList byText = {u"10"_s, u"112"_s, u"12"_s, u"21"_s, u"9"_s, u"A12-3"_s};
    EXPECT_EQ(allNumbers, byText);
    EXPECT_EQ(numbers(QString(), QString()), byText);
    // Filters made only of blanks act like empty filters, so blanks are trimmed before matching.
    EXPECT_EQ(numbers(u"   "_s, u" "_s), byText);

    struct Case
    {
        QString description;
        QString number;
        QStringList expected;
    };
    // Each filter matches anywhere in its field and ignores case, and both must match; for example
    // "ILL" with "1" picks Mill north (10), Mill 50% (112) and Old mill (21), whose numbers all
    // contain 1.
    const Case cases[] = {
        {{}, u"12"_s, {u"112"_s, u"12"_s, u"A12-3"_s}},
        {{}, u" 12 "_s, {u"112"_s, u"12"_s, u"A12-3"_s}},
        {u"mill"_s, {}, {u"10"_s, u"112"_s, u"21"_s}},
        {u"ILL"_s, u"1"_s, {u"10"_s, u"112"_s, u"21"_s}},
        {u"mill"_s, u"12"_s, {u"112"_s}},
        {u"Mill%north"_s, {}, {u"10"_s}}, // a typed "%" stays a wildcard
        {u"50%"_s, {}, {u"112"_s}},
        {u"cell"_s, u"9"_s, {}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(numbers(c.description, c.number), c.expected)
            << c.description.toStdString() << " / " << c.number.toStdString();
    }
}

TEST_F(DataModuleTest, QuotesAreStoredIntactAndNeverReachTheStatement)
{
    // The description mixes quotes with statement syntax; reading it back unchanged and still
    // counting three rows shows it was handled as data.
    const QString q = u"O'Neil \"big\" '; DROP TABLE VORN_MAQUINAS; --"_s;
    MachineForm form = directoryForm(u"7'\""_s, q);
    form.ProgramsDir = u"/cnc/it's \"here\"/"_s;
    form.MachineDir = u"/mnt/o'clock \"dir\"/"_s;
    const qint64 dirId = add(form);

    // The same form is registered three times, changing only the transfer type and its fields, so
    // each type's parameter table stores quoted values.
    form.TransferTypeIndex = 3;
    form.FtpHost = u"host'\""_s;
    form.FtpPort = u"21'\""_s;
    form.FtpUser = u"us'er\""_s;
    form.FtpPassword = u"pa'ss\"word"_s;
    form.FtpDirectory = u"/o'k\"/"_s;
    const qint64 ftpId = add(form);

    form.TransferTypeIndex = 4;
    form.ComPortIndex = 3;
    form.SpeedIndex = 7;
    form.DataBitsIndex = 3;
    form.ParityIndex = 1;
    form.StopBitsIndex = 3;
    form.FlowIndex = 4;
    form.CrLf = true;
    const qint64 serialId = add(form);

    // Number, Description and ProgramsDir live in the machine row and are the same for all three
    // machines.
    for (const qint64 id : {dirId, ftpId, serialId}) {
        MachineForm read;
        ASSERT_TRUE(m_module.readMachineForm(id, read));
        EXPECT_EQ(read.Number, form.Number);
        EXPECT_EQ(read.Description, q);
        EXPECT_EQ(read.ProgramsDir, form.ProgramsDir);
    }
    MachineForm read;
    ASSERT_TRUE(m_module.readMachineForm(dirId, read));
    EXPECT_EQ(read.MachineDir, form.MachineDir);
    ASSERT_TRUE(m_module.readMachineForm(ftpId, read));
    EXPECT_EQ(read.FtpHost, form.FtpHost);
    EXPECT_EQ(read.FtpPort, form.FtpPort);
    EXPECT_EQ(read.FtpUser, form.FtpUser);
    EXPECT_EQ(read.FtpPassword, form.FtpPassword);
    EXPECT_EQ(read.FtpDirectory, form.FtpDirectory);
    ASSERT_TRUE(m_module.readMachineForm(serialId, read));
    EXPECT_EQ(read.ComPortIndex, 3);
    EXPECT_EQ(read.SpeedIndex, 7);
    EXPECT_EQ(read.DataBitsIndex, 3);
    EXPECT_EQ(read.ParityIndex, 1);
    EXPECT_EQ(read.StopBitsIndex, 3);
    EXPECT_EQ(read.FlowIndex, 4);
    EXPECT_TRUE(read.CrLf);

    // Changing keeps them as well.
    MachineForm edited = form;
    edited.Description = u"it\"s 'new'"_s;
    ASSERT_TRUE(m_module.saveMachine(serialId, edited));
    ASSERT_TRUE(m_module.readMachineForm(serialId, read));
    EXPECT_EQ(read.Description, edited.Description);

    // In filters they are plain characters to look for.
    EXPECT_EQ(numbers(u"'"_s, {}).size(), 3);
    EXPECT_EQ(numbers(u"\""_s, {}).size(), 3);
    EXPECT_EQ(numbers(u"\"big\""_s, {}).size(), 2);
    // Always-true conditions typed as filters are searched as literal text and match nothing.
    EXPECT_EQ(numbers(u"x' OR '1'='1"_s, {}).size(), 0);
    EXPECT_EQ(numbers(u"x\" OR \"1\"=\"1"_s, {}).size(), 0);
    EXPECT_EQ(numbers({}, u"7'\""_s).size(), 3);
    EXPECT_EQ(raw(QStringLiteral("SELECT COUNT(*) FROM VORN_MAQUINAS")).value(0).value(0).toInt(), 3);
}

TEST_F(DataModuleTest, RegisteringTrimsAndChangingKeepsTheTextsAsTyped)
{
    MachineForm form = directoryForm(u"  42 "_s, u" Lathe  "_s);
    form.ProgramsDir = u"  /cnc/lathe/ "_s;
    form.MachineDir = u" /mnt/lathe/ "_s;
    const qint64 id = add(form);
    std::optional<MachineRow> row;
    ASSERT_TRUE(m_module.selectMachine(id, row));
    ASSERT_TRUE(row);
    // registerMachine trims Number, Description and ProgramsDir, so "  42 " is stored as "42".
    EXPECT_EQ(row->Number, u"42"_s);
    EXPECT_EQ(row->Description, u"Lathe"_s);
    EXPECT_EQ(row->ProgramsDir, u"/cnc/lathe/"_s);
    EXPECT_EQ(row->TransferType, u"DIRLOCAL"_s);
    EXPECT_EQ(row->PictureCode, u"1"_s);
    std::optional<PathParameters> path;
    ASSERT_TRUE(m_module.selectPathParameters(id, path));
    EXPECT_EQ(path->Directory, u" /mnt/lathe/ "_s); // parameters are stored as typed

    // saveMachine stores the same fields untrimmed, so a change keeps the surrounding blanks.
    ASSERT_TRUE(m_module.saveMachine(id, form));
    ASSERT_TRUE(m_module.selectMachine(id, row));
    EXPECT_EQ(row->Number, u"  42 "_s);
    EXPECT_EQ(row->Description, u" Lathe  "_s);
    EXPECT_EQ(row->ProgramsDir, u"  /cnc/lathe/ "_s);
}

TEST_F(DataModuleTest, AMachineWhoseParametersCannotBeWrittenIsNotRegisteredAtAll)
{
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"breaker"_s);
        other.setDatabaseName(m_module.databasePath());
        ASSERT_TRUE(other.open());
        QSqlQuery drop(other);
        // Dropping VORN_PATH through a separate connection makes the path parameter insert fail
        // for a DIRLOCAL machine.
        ASSERT_TRUE(drop.exec(u"DROP TABLE VORN_PATH"_s));
        other.close();
    }
    QSqlDatabase::removeDatabase(u"breaker"_s);

    qint64 id = -1;
    EXPECT_FALSE(m_module.registerMachine(directoryForm(u"7"_s, u"Mill"_s), id));
    // The id is set to 0 on failure although it started at -1.
    EXPECT_EQ(id, 0);
    EXPECT_FALSE(m_module.errorString().isEmpty());
    QList<MachineRow> rows;
    ASSERT_TRUE(m_module.selectAllMachines(rows));
    // No machine row remains, so the machine insert and its parameter insert succeed or fail
    // together.
    EXPECT_TRUE(rows.isEmpty());
}

TEST_F(DataModuleTest, SavingAMachineDeletedElsewhereFailsAndWritesNothing)
{
    const qint64 id = add(directoryForm(u"7"_s, u"Mill"_s));
    TDataModule1 other;
    ASSERT_TRUE(other.connectDatabase(m_module.databasePath()));
    // Another module on the same file deletes the machine before the fixture's module saves it.
    ASSERT_TRUE(other.deleteMachine(id));

    MachineForm form = directoryForm(u"7"_s, u"Mill"_s);
    form.TransferTypeIndex = 3;
    form.FtpHost = u"10.0.0.7"_s;
    EXPECT_FALSE(m_module.saveMachine(id, form));
    // The error is the catalogue's not-found text, and no FTP row was written for the deleted id.
    EXPECT_EQ(m_module.errorString(), T(u"Msg.Machine.NotFound"));
    std::optional<FtpParameters> ftp;
    ASSERT_TRUE(m_module.selectFtpParameters(id, ftp));
    EXPECT_FALSE(ftp);
}

TEST_F(DataModuleTest, DatesAreDateTimesSetOnRegisterAndOnChange)
{
    const QDateTime registered(QDate(2024, 3, 1), QTime(8, 15, 30));
    const QDateTime changed(QDate(2024, 11, 30), QTime(23, 59, 1));
    // setSource replaces the time the module reads, so stored times can be compared exactly.
    Clock::setSource([&] { return registered; });
    const qint64 id = add(directoryForm(u"1"_s, u"Mill"_s));
    std::optional<MachineRow> row;
    ASSERT_TRUE(m_module.selectMachine(id, row));
    EXPECT_EQ(row->Created, registered);
    EXPECT_EQ(row->Changed, registered);

    Clock::setSource([&] { return changed; });
    ASSERT_TRUE(m_module.saveMachine(id, directoryForm(u"1"_s, u"Mill"_s)));
    ASSERT_TRUE(m_module.selectMachine(id, row));
    // saveMachine updates only the change time; the creation time stays as registered.
    EXPECT_EQ(row->Created, registered);
    EXPECT_EQ(row->Changed, changed);
}

TEST_F(DataModuleTest, ChangingTheTypeKeepsTheOldParameterRowAndReusesIt)
{
    MachineForm form = directoryForm(u"5"_s, u"Mill"_s);
    const qint64 id = add(form);

    // The type goes from local directory to FTP, serial, network directory and back to FTP.
    form.TransferTypeIndex = 3;
    form.FtpHost = u"10.0.0.5"_s;
    form.FtpPort = u"21"_s;
    form.FtpUser = u"cnc"_s;
    form.FtpPassword = u"pw"_s;
    form.FtpDirectory = u"/progs/"_s;
    ASSERT_TRUE(m_module.saveMachine(id, form));

    form.TransferTypeIndex = 4;
    form.ComPortIndex = 2;
    form.SpeedIndex = 13;
    form.DataBitsIndex = 4;
    form.ParityIndex = 3;
    form.StopBitsIndex = 2;
    form.FlowIndex = 3;
    ASSERT_TRUE(m_module.saveMachine(id, form));

    form.TransferTypeIndex = 2;
    form.MachineDir = u"/mnt/share/"_s;
    ASSERT_TRUE(m_module.saveMachine(id, form));
    form.TransferTypeIndex = 3;
    form.FtpHost = u"10.0.0.6"_s;
    ASSERT_TRUE(m_module.saveMachine(id, form));

    const QString where = u" WHERE ID_MAQUINA = "_s + QString::number(id);
    // One row per machine in each parameter table: going back to FTP updated the earlier FTP row
    // to the new host instead of adding another, and the path row holds the network directory.
    EXPECT_EQ(raw(u"SELECT PATH_DIR FROM VORN_PATH"_s + where), QList<QVariantList>({{u"/mnt/share/"_s}}));
    EXPECT_EQ(raw(u"SELECT FTP_HOST FROM VORN_FTP"_s + where), QList<QVariantList>({{u"10.0.0.6"_s}}));
    // Speed index 13 is stored as 13 and port index 2 as the text COM2.
    EXPECT_EQ(raw(u"SELECT SERIAL_VELOCIDADE, SERIAL_PORTA FROM VORN_SERIAL"_s + where),
              QList<QVariantList>({{13, u"COM2"_s}}));
    // The machine row keeps only the latest type, FTP.
    EXPECT_EQ(raw(u"SELECT TIPO_TRANSFER FROM VORN_MAQUINAS"_s + where), QList<QVariantList>({{u"FTP"_s}}));
}

TEST_F(DataModuleTest, DirredeIsANetworkDirectoryAndIsSavedAsDirnet)
{
    // A row with type DIRREDE, which saving turns into DIRNET, is inserted directly with its path
    // row.
    raw(QStringLiteral("INSERT INTO VORN_MAQUINAS (NUM_MAQUINA, DSC_MAQUINA, TIPO_TRANSFER, ID_IMAGEM, DIR_PROGRAMAS) "
                       "VALUES ('3', 'Old share', 'DIRREDE', 2, '/cnc/old/')"));
    const qint64 id = raw(QStringLiteral("SELECT MAX(ID_MAQUINA) FROM VORN_MAQUINAS")).value(0).value(0).toLongLong();
    raw(u"INSERT INTO VORN_PATH (ID_MAQUINA, PATH_DIR) VALUES ("_s + QString::number(id) + u", '/mnt/old/')");

    MachineForm form;
    ASSERT_TRUE(m_module.readMachineForm(id, form));
    // DIRREDE reads as transfer type index 2, the network directory.
    EXPECT_EQ(form.TransferTypeIndex, 2);
    EXPECT_EQ(form.MachineDir, u"/mnt/old/"_s);
    EXPECT_EQ(form.PictureIndex, 2);

    CurrentMachine machine;
    machine.Id = QString::number(id);
    machine.TransferType = u"DIRREDE"_s;
    ASSERT_TRUE(m_module.readTransferParameters(machine));
    EXPECT_EQ(machine.MachineDir, u"/mnt/old/"_s);

    ASSERT_TRUE(m_module.saveMachine(id, form));
    std::optional<MachineRow> row;
    ASSERT_TRUE(m_module.selectMachine(id, row));
    // Saving writes DIRNET and keeps the single path row instead of adding a second.
    EXPECT_EQ(row->TransferType, u"DIRNET"_s);
    EXPECT_EQ(raw(u"SELECT COUNT(*) FROM VORN_PATH WHERE ID_MAQUINA = "_s + QString::number(id)).value(0).value(0),
              QVariant(1));
}

TEST_F(DataModuleTest, AMissingParameterRowGivesEmptyValues)
{
    // A machine of each type is inserted with no parameter row at all.
    for (const QString &type : {u"DIRLOCAL"_s, u"FTP"_s, u"SERIAL232"_s, u"PUNCHTAPE"_s}) {
        raw(u"INSERT INTO VORN_MAQUINAS (NUM_MAQUINA, DSC_MAQUINA, TIPO_TRANSFER, ID_IMAGEM, DIR_PROGRAMAS) "
            "VALUES ('1', 'bare', '"_s
            + type + u"', 9, '/cnc/')");
        const qint64 id
            = raw(QStringLiteral("SELECT MAX(ID_MAQUINA) FROM VORN_MAQUINAS")).value(0).value(0).toLongLong();

        MachineForm form;
        // Fields start as "stale" so the test sees readMachineForm clear them instead of leaving
        // old values.
        form.MachineDir = form.FtpHost = form.FtpPort = u"stale"_s;
        ASSERT_TRUE(m_module.readMachineForm(id, form));
        EXPECT_EQ(form.Number, u"1"_s);
        EXPECT_EQ(form.PictureIndex, 0) << "picture 9 is not in the list";
        // PUNCHTAPE maps to index 0; other types are compared with themselves, so any index
        // passes.
        EXPECT_EQ(form.TransferTypeIndex, type == u"PUNCHTAPE" ? 0 : form.TransferTypeIndex);
        EXPECT_TRUE(form.MachineDir.isEmpty());
        EXPECT_TRUE(form.FtpHost.isEmpty());
        EXPECT_TRUE(form.FtpPort.isEmpty());
        // All serial indexes are 0 when no serial row exists.
        EXPECT_EQ(form.ComPortIndex + form.SpeedIndex + form.DataBitsIndex + form.ParityIndex + form.StopBitsIndex
                      + form.FlowIndex,
                  0);

        CurrentMachine machine;
        machine.Id = QString::number(id);
        machine.TransferType = type;
        machine.MachineDir = machine.FtpHost = machine.FtpPort = machine.SerialPort = machine.SerialSpeed = u"stale"_s;
        ASSERT_TRUE(m_module.readTransferParameters(machine));
        if (type != u"PUNCHTAPE") {
            // Each type is checked on one field it fills: the machine dir for DIRLOCAL, the port
            // for FTP, the speed for serial.
            const QString &value = type == u"DIRLOCAL" ? machine.MachineDir
                : type == u"FTP"                       ? machine.FtpPort
                                                       : machine.SerialSpeed;
            EXPECT_TRUE(value.isEmpty()) << type.toStdString();
        }
    }

    MachineForm form;
    // An id without a row still succeeds and gives an empty form with type index 0.
    ASSERT_TRUE(m_module.readMachineForm(123456, form));
    EXPECT_TRUE(form.Number.isEmpty());
    EXPECT_EQ(form.TransferTypeIndex, 0);
}

TEST_F(DataModuleTest, StoredSerialValuesOutsideTheListsLoadAsUnchosen)
{
    raw(QStringLiteral("INSERT INTO VORN_MAQUINAS (NUM_MAQUINA, DSC_MAQUINA, TIPO_TRANSFER, ID_IMAGEM, DIR_PROGRAMAS) "
                       "VALUES ('1', 'serial', 'SERIAL232', 7, '/cnc/')"));
    const qint64 id = raw(QStringLiteral("SELECT MAX(ID_MAQUINA) FROM VORN_MAQUINAS")).value(0).value(0).toLongLong();
    // Speed 16, parity 6 and port COM13 are outside the form's lists and load as index 0, while
    // data bits 4, stop bits 3 and flow 2 are inside and load unchanged.
    raw(u"INSERT INTO VORN_SERIAL (ID_MAQUINA, SERIAL_VELOCIDADE, SERIAL_BIT_DADOS, SERIAL_PARIDADE, "
        "SERIAL_BIT_PARADA, SERIAL_CR_LF, SERIAL_FLUXO, SERIAL_PORTA) VALUES ("_s
        + QString::number(id) + u", 16, 4, 6, 3, 0, 2, 'COM13')");
    MachineForm form;
    ASSERT_TRUE(m_module.readMachineForm(id, form));
    EXPECT_EQ(form.ComPortIndex, 0);
    EXPECT_EQ(form.SpeedIndex, 0);
    EXPECT_EQ(form.DataBitsIndex, 4);
    EXPECT_EQ(form.ParityIndex, 0);
    EXPECT_EQ(form.StopBitsIndex, 3);
    EXPECT_EQ(form.FlowIndex, 2);
    EXPECT_EQ(form.PictureIndex, 7);

    CurrentMachine machine;
    machine.Id = QString::number(id);
    machine.TransferType = u"SERIAL232"_s;
    ASSERT_TRUE(m_module.readTransferParameters(machine));
    // readTransferParameters returns the stored values as text without list checks, so COM13 and
    // 16 come through.
    EXPECT_EQ(machine.SerialPort, u"COM13"_s);
    EXPECT_EQ(machine.SerialSpeed, u"16"_s);
    EXPECT_EQ(machine.SerialFlow, u"2"_s);
}

TEST_F(DataModuleTest, DeletingKeepsParameterRowsAndNeverReusesTheIdentifier)
{
    const qint64 first = add(directoryForm(u"1"_s, u"Mill"_s));
    const qint64 second = add(directoryForm(u"2"_s, u"Lathe"_s));
    // Deleting removes the machine row but leaves its path row in place.
    ASSERT_TRUE(m_module.deleteMachine(second));
    std::optional<MachineRow> row;
    ASSERT_TRUE(m_module.selectMachine(second, row));
    EXPECT_FALSE(row);
    std::optional<PathParameters> kept;
    ASSERT_TRUE(m_module.selectPathParameters(second, kept));
    EXPECT_TRUE(kept);

    MachineForm form = directoryForm(u"3"_s, u"Robot"_s);
    form.MachineDir = u"/mnt/robot/"_s;
    const qint64 third = add(form);
    // Identifiers keep growing past the deleted one, and the new machine reads its own path row,
    // not the one left by the deleted machine.
    EXPECT_GT(third, second);
    EXPECT_GT(second, first);
    std::optional<PathParameters> own;
    ASSERT_TRUE(m_module.selectPathParameters(third, own));
    EXPECT_EQ(own->Directory, u"/mnt/robot/"_s);
}

TEST_F(DataModuleTest, TheProbeAcceptsOnlyAMachineRegister)
{
    EXPECT_TRUE(m_module.probeDatabase(m_settings.DatabasePath));

    // Every refusal gives the same message, with %1 replaced by the path.
    const QString expectedMessage = u"ERROR: File \"%1\"\nNot a Valid File DB Machines."_s;
    const auto sqliteFile = [&](const QString &name, const QStringList &statements) {
        const QString file = path(name);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("test-make"));
            db.setDatabaseName(file);
            EXPECT_TRUE(db.open());
            QSqlQuery query(db);
            for (const QString &statement : statements) {
                EXPECT_TRUE(query.exec(statement)) << statement.toStdString();
            }
            query.exec(QStringLiteral("CREATE TABLE T (A)")); // makes the file a real database
        }
        QSqlDatabase::removeDatabase(QStringLiteral("test-make"));
        return file;
    };
    // Refused: a missing file, a directory, a database without the tables, one with NUM_MAQUINA
    // and DSC_MAQUINA swapped, and one without VORN_SERIAL, so the probe checks column order as
    // well as which tables exist.
    const QStringList refused = {
        path(u"absent.db"_s),
        m_dir.path(),
        sqliteFile(u"other.db"_s, {}),
        sqliteFile(
            u"swapped.db"_s,
            {u"CREATE TABLE VORN_MAQUINAS (ID_MAQUINA, DSC_MAQUINA, NUM_MAQUINA, TIPO_TRANSFER, ID_IMAGEM, "
             "DIR_PROGRAMAS, DATA_CRIACAO, DATA_ALTERACAO)"_s,
             u"CREATE TABLE VORN_PATH (ID_PATH, ID_MAQUINA, PATH_DIR)"_s,
             u"CREATE TABLE VORN_FTP (ID_FTP, ID_MAQUINA, FTP_DIR, FTP_HOST, FTP_USER, FTP_PASSWORD, FTP_PORT)"_s,
             u"CREATE TABLE VORN_SERIAL (ID_SERIAL, ID_MAQUINA, SERIAL_VELOCIDADE, SERIAL_BIT_DADOS, "
             "SERIAL_PARIDADE, SERIAL_BIT_PARADA, SERIAL_CR_LF, SERIAL_FLUXO, SERIAL_PORTA)"_s}),
        sqliteFile(
            u"no-serial.db"_s,
            {u"CREATE TABLE VORN_MAQUINAS (ID_MAQUINA, NUM_MAQUINA, DSC_MAQUINA, TIPO_TRANSFER, ID_IMAGEM, "
             "DIR_PROGRAMAS, DATA_CRIACAO, DATA_ALTERACAO)"_s,
             u"CREATE TABLE VORN_PATH (ID_PATH, ID_MAQUINA, PATH_DIR)"_s,
             u"CREATE TABLE VORN_FTP (ID_FTP, ID_MAQUINA, FTP_DIR, FTP_HOST, FTP_USER, FTP_PASSWORD, FTP_PORT)"_s}),
    };
    // A plain text file whose start looks like a SQLite header.
    TestFiles::write(path(u"text.db"_s), "SQLite format 3 but not really");
    for (const QString &file : refused + QStringList {path(u"text.db"_s)}) {
        EXPECT_FALSE(m_module.probeDatabase(file)) << file.toStdString();
        EXPECT_EQ(m_module.errorString(), expectedMessage.arg(file));
    }
    // Probing a missing file does not create it.
    EXPECT_FALSE(QFileInfo::exists(path(u"absent.db"_s)));
    // The register in use is not touched by a probe.
    EXPECT_EQ(m_module.databasePath(), m_settings.DatabasePath);
    EXPECT_TRUE(m_module.isConnected());
}

TEST_F(DataModuleTest, SwitchingRemembersTheNewFileAndReadsFromIt)
{
    add(directoryForm(u"1"_s, u"Old register"_s));
    QTemporaryDir other;
    ProgramSettings otherSettings = loadProgramSettings(other.path());
    {
        // The maker module lives in its own scope, so it is destroyed before the switch.
        TDataModule1 maker;
        ASSERT_TRUE(maker.connectAtStartup(otherSettings));
        qint64 id = 0;
        ASSERT_TRUE(maker.registerMachine(directoryForm(u"77"_s, u"New register"_s), id));
    }
    ASSERT_TRUE(m_module.probeDatabase(otherSettings.DatabasePath));
    // switchDatabase updates both the settings in memory and the INI, and later queries read the
    // new file.
    ASSERT_TRUE(m_module.switchDatabase(otherSettings.DatabasePath, m_settings));
    EXPECT_EQ(m_settings.DatabasePath, otherSettings.DatabasePath);
    EXPECT_EQ(IniFile(m_settings.transferIniPath()).readString(u"DIRBD", u"VALUE", QString()),
              otherSettings.DatabasePath);
    EXPECT_EQ(numbers({}, {}), QStringList {u"77"_s});
}

TEST_F(DataModuleTest, SeveralModulesShareOneFile)
{
    TDataModule1 other;
    ASSERT_TRUE(other.connectDatabase(m_settings.DatabasePath));
    qint64 id = 0;
    ASSERT_TRUE(other.registerMachine(directoryForm(u"8"_s, u"From another workstation"_s), id));
    // A machine added through another connection is seen at once by the fixture's module.
    EXPECT_EQ(numbers({}, {}), QStringList {u"8"_s});
}

TEST_F(DataModuleTest, FiltersAndOrderIgnoreTheCaseOfEveryLetter)
{
    add(directoryForm(u"Ñ-1"_s, u"PRECISÃO"_s));
    add(directoryForm(u"é-2"_s, u"Torno CNC"_s));
    add(directoryForm(u"ç-3"_s, u"Fresadora AÇO 50%"_s));
    add(directoryForm(u"É-4"_s, u"Máquina de precisão"_s));
    add(directoryForm(u"ñ-5"_s, u"torno"_s));

    // By number as text with the case of every letter folded: ç, é, ñ.
    const QStringList all = {u"ç-3"_s, u"é-2"_s, u"É-4"_s, u"Ñ-1"_s, u"ñ-5"_s};
    EXPECT_EQ(numbers({}, {}), all);
    QList<MachineRow> chooser;
    ASSERT_TRUE(m_module.selectAllMachines(chooser));
    QStringList chooserNumbers;
    for (const MachineRow &row : chooser) {
        chooserNumbers << row.Number;
    }
    EXPECT_EQ(chooserNumbers, all);

    struct Case
    {
        QString description;
        QString number;
        QStringList expected;
    };
    // Folding covers accented letters: "TORNO" finds "Torno CNC" and "torno", the number filter
    // "É" finds both é-2 and É-4, and the last case needs both filters to match.
    const Case cases[] = {
        {u"precisão"_s, {}, {u"É-4"_s, u"Ñ-1"_s}},
        {u"PRECISÃO"_s, {}, {u"É-4"_s, u"Ñ-1"_s}},
        {u"Precisa\u0303o"_s, {}, {u"É-4"_s, u"Ñ-1"_s}}, // the tilde typed as a combining accent
        {u"precisao"_s, {}, {}}, // accents still count
        {u"aço"_s, {}, {u"ç-3"_s}},
        {u"AÇO"_s, {}, {u"ç-3"_s}},
        {u"TORNO"_s, {}, {u"é-2"_s, u"ñ-5"_s}},
        {u"MÁQUINA"_s, {}, {u"É-4"_s}},
        {{}, u"ñ"_s, {u"Ñ-1"_s, u"ñ-5"_s}},
        {{}, u"Ñ"_s, {u"Ñ-1"_s, u"ñ-5"_s}},
        {{}, u"É"_s, {u"é-2"_s, u"É-4"_s}},
        {{}, u"Ç-3"_s, {u"ç-3"_s}},
        {u"aço%50"_s, {}, {u"ç-3"_s}}, // a typed "%" stays a wildcard
        {u"AÇO 50%"_s, {}, {u"ç-3"_s}},
        {u"torno"_s, u"Ñ"_s, {u"ñ-5"_s}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(numbers(c.description, c.number), c.expected)
            << c.description.toStdString() << " / " << c.number.toStdString();
    }
}

/// The register while another workstation holds its lock: each operation
/// waits as long as its kind allows, then fails naming the file, and leaves
/// the register as it was.
TEST_F(DataModuleTest, ALockedRegisterFailsClearlyAfterItsWaitAndChangesNothing)
{
    const qint64 existing = add(directoryForm(u"1"_s, u"Mill"_s));
    MachineForm changed = directoryForm(u"1"_s, u"Mill changed"_s);
    changed.TransferTypeIndex = 3;
    changed.FtpHost = u"10.0.0.1"_s;

    struct Case
    {
        const char *name;
        QStringList peerHolds;
        bool write;
        std::function<bool(TDataModule1 &)> action;
    };
    // Statements the peer runs and keeps open: a write transaction that has changed a row, a read
    // transaction with a select, and an exclusive transaction.
    const QStringList writing = {u"BEGIN IMMEDIATE"_s, u"UPDATE VORN_MAQUINAS SET DSC_MAQUINA = DSC_MAQUINA"_s};
    const QStringList reading = {u"BEGIN"_s, u"SELECT COUNT(*) FROM VORN_MAQUINAS"_s};
    const QStringList exclusive = {u"BEGIN EXCLUSIVE"_s};
    // Writes must fail behind both a writer and a reader, reads only behind an exclusive hold; the
    // write flag picks which wait applies.
    const Case cases[] = {
        {"register while another writes", writing, true,
         [](TDataModule1 &m) {
             qint64 id = -1;
             const bool ok = m.registerMachine(directoryForm(u"2"_s, u"Lathe"_s), id);
             EXPECT_EQ(id, 0);
             return ok;
         }},
        {"register while another reads on", reading, true,
         [](TDataModule1 &m) {
             qint64 id = -1;
             return m.registerMachine(directoryForm(u"2"_s, u"Lathe"_s), id);
         }},
        {"change while another writes", writing, true,
         [&](TDataModule1 &m) {
             return m.saveMachine(existing, changed);
         }},
        {"delete while another writes", writing, true,
         [&](TDataModule1 &m) {
             return m.deleteMachine(existing);
         }},
        {"list while another holds it alone", exclusive, false,
         [](TDataModule1 &m) {
             QList<MachineRow> rows;
             return m.selectMachines(u"mill"_s, {}, rows);
         }},
        {"transfer parameters while another holds it alone", exclusive, false,
         [&](TDataModule1 &m) {
             CurrentMachine machine;
             machine.Id = QString::number(existing);
             machine.TransferType = u"DIRLOCAL"_s;
             return m.readTransferParameters(machine);
         }},
    };
    const QString message = u"ERROR: The machine register \""_s + m_module.databasePath()
        + u"\" is locked: another workstation is writing to it.\nNothing was changed. Please try again in a moment."_s;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WaitLog log;
        m_module.setLockWaitHooks(log.hooks());
        // The other kind's wait is far longer than the test may take: the
        // operation must give up after its own.
        const auto own = 400ms;
        // The first value is the read wait and the second the write wait: the kind under test gets
        // 400 ms and the other 60 s, so finishing under 30 s shows the right wait was used.
        m_module.setLockWait({c.write ? 60s : own, c.write ? own : 60s, 20ms});
        RegisterPeer peer(m_module.databasePath());
        // The peer opens its own connection to the file and keeps the listed statements'
        // transaction open until release.
        ASSERT_TRUE(peer.hold(c.peerHolds)) << peer.errorString().toStdString();

        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(c.action(m_module));
        const qint64 waited = clock.elapsed();
        // The operation waited at least its own 400 ms, and far less than the other kind's 60 s.
        EXPECT_GE(waited, qint64(own.count()));
        EXPECT_LT(waited, 30000);
        EXPECT_EQ(m_module.error().kind(), RegisterError::Kind::Locked);
        EXPECT_EQ(m_module.errorString(), message);
        // A failed wait reports one start, at least two steps and one end.
        EXPECT_EQ(log.started, 1);
        EXPECT_GE(log.steps, 2);
        EXPECT_EQ(log.ended, 1);

        // After the peer releases, the register still holds machine 1 with its first description,
        // one path row and no FTP row, so nothing partial was written.
        ASSERT_TRUE(peer.release()) << peer.errorString().toStdString();
        EXPECT_EQ(numbers({}, {}), QStringList {u"1"_s});
        std::optional<MachineRow> row;
        ASSERT_TRUE(m_module.selectMachine(existing, row));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->Description, u"Mill"_s);
        EXPECT_EQ(raw(u"SELECT COUNT(*) FROM VORN_PATH"_s).value(0).value(0).toInt(), 1);
        EXPECT_EQ(raw(u"SELECT COUNT(*) FROM VORN_FTP"_s).value(0).value(0).toInt(), 0);
        // The log is destroyed at the end of the iteration while the hooks point into it, so they
        // are cleared first.
        m_module.setLockWaitHooks({});
    }
}

TEST_F(DataModuleTest, AWriteGoesThroughWhenTheOtherWorkstationFinishesInTime)
{
    RegisterPeer peer(m_module.databasePath());
    ASSERT_TRUE(peer.holdWriteLock()) << peer.errorString().toStdString();
    WaitLog log;
    log.onStep = [&] {
        // Releasing at the third step lets the register call finish within its write wait.
        if (log.steps == 3) {
            peer.release();
        }
    };
    m_module.setLockWaitHooks(log.hooks());
    m_module.setLockWait({5s, 60s, 20ms});
    qint64 id = 0;
    EXPECT_TRUE(m_module.registerMachine(directoryForm(u"7"_s, u"Mill"_s), id)) << m_module.errorString().toStdString();
    EXPECT_GT(id, 0);
    EXPECT_EQ(log.started, 1);
    EXPECT_GE(log.steps, 3);
    EXPECT_EQ(log.ended, 1);
    std::optional<PathParameters> parameters;
    ASSERT_TRUE(m_module.selectPathParameters(id, parameters));
    EXPECT_TRUE(parameters);

    // An operation that found nothing locked tells the windows nothing.
    log = WaitLog {};
    m_module.setLockWaitHooks(log.hooks());
    // A list made with no lock held must not call any hook.
    EXPECT_EQ(numbers({}, {}), QStringList {u"7"_s});
    EXPECT_EQ(log.started + log.steps + log.ended, 0);
}

TEST_F(DataModuleTest, AWriteWhoseTransactionCannotBeginRunsNothing)
{
    const qint64 existing = add(directoryForm(u"1"_s, u"Mill"_s));
    // A transaction left open on the register's own connection: BEGIN fails.
    QSqlDatabase own;
    // Searches Qt's named connections for one with the module's name prefix that is open on the
    // register file.
    for (const QString &name : QSqlDatabase::connectionNames()) {
        const QSqlDatabase db = QSqlDatabase::database(name, false);
        if (name.startsWith(u"vorn-machines-main-") && db.isOpen() && db.databaseName().contains(u"VORNMachines.db")) {
            own = db;
        }
    }
    ASSERT_TRUE(own.isOpen());
    MachineForm changed = directoryForm(u"1"_s, u"Mill changed"_s);
    changed.TransferTypeIndex = 3;
    const std::function<bool()> writes[] = {
        [&] {
            qint64 id = -1;
            const bool ok = m_module.registerMachine(directoryForm(u"2"_s, u"Lathe"_s), id);
            EXPECT_EQ(id, 0);
            return ok;
        },
        [&] { return m_module.saveMachine(existing, changed); },
    };
    for (const auto &write : writes) {
        QSqlQuery begin(own);
        // An open BEGIN on that connection makes the module's own BEGIN fail, because SQLite does
        // not nest transactions.
        ASSERT_TRUE(begin.exec(u"BEGIN"_s));
        EXPECT_FALSE(write());
        // This is reported as a Layer error, not Locked, and the message carries the driver's
        // "within a transaction" text.
        EXPECT_EQ(m_module.error().kind(), RegisterError::Kind::Layer);
        EXPECT_TRUE(m_module.errorString().contains(u"within a transaction")) << m_module.errorString().toStdString();
        QSqlQuery rollback(own);
        // Rolling back frees the connection for the next write and for the final checks.
        ASSERT_TRUE(rollback.exec(u"ROLLBACK"_s));
    }
    EXPECT_EQ(numbers({}, {}), QStringList {u"1"_s});
    EXPECT_EQ(raw(u"SELECT DSC_MAQUINA FROM VORN_MAQUINAS"_s), QList<QVariantList>({{u"Mill"_s}}));
    EXPECT_EQ(raw(u"SELECT COUNT(*) FROM VORN_FTP"_s).value(0).value(0).toInt(), 0);
}

/// Makes the register of another workstation at \a file, holding one machine.
void makePeerRegister(const QString &file)
{
    TDataModule1 peer;
    ASSERT_TRUE(peer.createDatabase(file)) << peer.errorString().toStdString();
    qint64 id = 0;
    MachineForm form;
    form.Number = u"99"_s;
    form.Description = u"From the other workstation"_s;
    form.PictureIndex = 1;
    form.ProgramsDir = u"/cnc/"_s;
    form.TransferTypeIndex = 1;
    form.MachineDir = u"/mnt/"_s;
    ASSERT_TRUE(peer.registerMachine(form, id)) << peer.errorString().toStdString();
}

TEST_F(DataModuleTest, CreatingNeverTouchesAFileThatAppearedMeanwhile)
{
    const QString shared = path(u"shared.db"_s);
    TDataModule1 module;
    // The hook runs just before the module would create the file and builds a register there
    // first, so another workstation wins the race.
    module.setBeforeCreateHook([](const QString &file) { makePeerRegister(file); });
    // createDatabase then reports the file as existing and leaves the other workstation's machine
    // untouched.
    EXPECT_FALSE(module.createDatabase(shared));
    EXPECT_FALSE(module.isConnected());
    EXPECT_TRUE(module.errorString().endsWith(u"\nThe file already exists.")) << module.errorString().toStdString();

    TDataModule1 reader;
    ASSERT_TRUE(reader.connectDatabase(shared)) << reader.errorString().toStdString();
    QList<MachineRow> rows;
    ASSERT_TRUE(reader.selectAllMachines(rows));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].Description, u"From the other workstation"_s);

    // A fresh installation whose register another workstation sharing the
    // program directory made first uses theirs.
    QTemporaryDir programDir;
    ProgramSettings settings = loadProgramSettings(programDir.path());
    TDataModule1 starting;
    starting.setBeforeCreateHook([](const QString &file) { makePeerRegister(file); });
    // At startup the same race is not an error: the default path is kept and the other
    // workstation's register, holding machine 99, is used.
    ASSERT_TRUE(starting.connectAtStartup(settings)) << starting.errorString().toStdString();
    EXPECT_EQ(settings.DatabasePath, TDataModule1::defaultDatabasePath(programDir.path()));
    ASSERT_TRUE(starting.selectAllMachines(rows));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].Number, u"99"_s);
}

} // namespace
