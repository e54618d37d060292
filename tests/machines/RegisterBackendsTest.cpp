// The register's statements and behaviour on both engines: an SQLite file and
// a PostgreSQL database on a server the tests start themselves.

#include "base/Clock.h"
#include "i18n/Catalogue.h"
#include "machines/MachineSchema.h"
#include "machines/PostgresBackend.h"
#include "machines/RegisterLocation.h"
#include "machines/TDataModule1.h"
#include "support/PostgresServer.h"
#include "support/TestRegisters.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using TestRegisters::Engine;

inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

MachineForm directoryForm(const QString &number, const QString &description)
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

/// A new register on the engine of the test, connected.
class RegisterOnBothEngines : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        Catalogue::current().load(QStringLiteral("EN"));
        ASSERT_TRUE(m_dir.isValid());
        const TestRegisters::Location made = TestRegisters::make(GetParam(), m_dir.path());
        if (made.skip) {
            GTEST_SKIP() << "PostgreSQL tests skipped: " << made.why.toStdString();
        }
        ASSERT_FALSE(made.location.isEmpty()) << made.why.toStdString();
        m_location = made.location;
        if (GetParam() == Engine::Sqlite) {
            ASSERT_TRUE(m_module.createDatabase(m_location)) << m_module.errorString().toStdString();
        } else {
            ASSERT_TRUE(m_module.connectDatabase(m_location)) << m_module.errorString().toStdString();
        }
    }

    void TearDown() override { Clock::setSource({}); }

    bool isServer() const { return GetParam() == Engine::Postgres; }

    qint64 add(const MachineForm &form, TDataModule1 *module = nullptr)
    {
        TDataModule1 &m = module ? *module : m_module;
        qint64 id = 0;
        EXPECT_TRUE(m.registerMachine(form, id)) << m.errorString().toStdString();
        return id;
    }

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

    /// Runs \a sql (names quoted, so it reads the same on both engines) on a
    /// connection of the test's own to the same register.
    QList<QVariantList> raw(const QString &sql)
    {
        if (!m_raw.isConnected()) {
            EXPECT_TRUE(m_raw.connectDatabase(m_location)) << m_raw.errorString().toStdString();
        }
        QList<QVariantList> rows;
        QSqlQuery query(m_raw.connection());
        EXPECT_TRUE(m_raw.execute(query, sql, {})) << sql.toStdString() << ": " << m_raw.errorString().toStdString();
        while (query.next()) {
            QVariantList row;
            for (int i = 0; i < query.record().count(); ++i) {
                row.append(query.value(i));
            }
            rows.append(row);
        }
        return rows;
    }

    qint64 count(const QString &table)
    {
        return raw(u"SELECT COUNT(*) FROM \""_s + table + u'"').value(0).value(0).toLongLong();
    }

    QTemporaryDir m_dir;
    QString m_location;
    TDataModule1 m_module;
    TDataModule1 m_raw;
};

TEST_P(RegisterOnBothEngines, TablesKeepTheirNamesColumnsAndOrderWithOneVersionRow)
{
    QSqlDatabase db = m_module.connection();
    const RegisterBackend &backend = m_module.backend();
    EXPECT_TRUE(MachineSchema::matches(db, backend, nullptr));
    QStringList tables;
    ASSERT_TRUE(backend.tableNames(db, tables, nullptr));
    tables.removeAll(u"sqlite_sequence"_s);
    tables.sort();
    // Upper case exactly as written, on the server too (created quoted).
    EXPECT_EQ(tables,
              QStringList({u"VORN_DNC"_s, u"VORN_FTP"_s, u"VORN_MAQUINAS"_s, u"VORN_META"_s, u"VORN_PATH"_s,
                           u"VORN_SERIAL"_s, u"VORN_TRANSFER_LOG"_s}));
    std::vector<MachineSchema::Table> all(MachineSchema::tables().begin(), MachineSchema::tables().end());
    all.insert(all.end(), MachineSchema::addedTables().begin(), MachineSchema::addedTables().end());
    for (const MachineSchema::Table &table : all) {
        QStringList columns;
        ASSERT_TRUE(backend.columnNames(db, table.name, columns, nullptr));
        QStringList expected;
        for (const MachineSchema::Column &column : table.columns) {
            expected.append(column.name.toString());
        }
        EXPECT_EQ(columns, expected) << table.name.toString().toStdString();
    }
    EXPECT_EQ(raw(u"SELECT \"VALOR\" FROM \"VORN_META\""_s),
              QList<QVariantList>({{QString::number(MachineSchema::kCurrentVersion)}}));
    if (isServer()) {
        // Keys by identity columns, dates as timestamps.
        EXPECT_EQ(raw(u"SELECT column_name FROM information_schema.columns WHERE table_schema = current_schema() "
                      "AND is_identity = 'YES' ORDER BY column_name"_s),
                  QList<QVariantList>(
                      {{u"ID_FTP"_s}, {u"ID_MAQUINA"_s}, {u"ID_PATH"_s}, {u"ID_SERIAL"_s}, {u"ID_TRANSFER"_s}}));
        EXPECT_EQ(raw(u"SELECT data_type FROM information_schema.columns WHERE table_name = 'VORN_MAQUINAS' "
                      "AND column_name = 'DATA_ALTERACAO'"_s),
                  QList<QVariantList>({{u"timestamp with time zone"_s}}));
    }
}

TEST_P(RegisterOnBothEngines, ListsAreOrderedByNumberAsTextAndFilteredAnywhere)
{
    const QStringList registered = {u"9"_s, u"10"_s, u"112"_s, u"A12-3"_s, u"21"_s, u"12"_s, u"a12"_s};
    const QStringList descriptions = {u"Lathe west"_s, u"Mill north"_s, u"Mill 50%"_s,      u"Robot cell"_s,
                                      u"Old mill"_s,   u"Gantry"_s,     u"C:\\cnc\\lathe"_s};
    for (int i = 0; i < registered.size(); ++i) {
        add(directoryForm(registered[i], descriptions[i]));
    }
    // Folded "a12" is a prefix of folded "A12-3": it comes first.
    const QStringList byText = {u"10"_s, u"112"_s, u"12"_s, u"21"_s, u"9"_s, u"a12"_s, u"A12-3"_s};
    QList<MachineRow> all;
    ASSERT_TRUE(m_module.selectAllMachines(all));
    QStringList allNumbers;
    for (const MachineRow &row : all) {
        allNumbers.append(row.Number);
    }
    EXPECT_EQ(allNumbers, byText);
    EXPECT_EQ(numbers(QString(), QString()), byText);

    struct Case
    {
        QString description;
        QString number;
        QStringList expected;
    };
    const Case cases[] = {
        {{}, u"12"_s, {u"112"_s, u"12"_s, u"a12"_s, u"A12-3"_s}},
        {{}, u" 12 "_s, {u"112"_s, u"12"_s, u"a12"_s, u"A12-3"_s}},
        {u"mill"_s, {}, {u"10"_s, u"112"_s, u"21"_s}},
        {u"ILL"_s, u"1"_s, {u"10"_s, u"112"_s, u"21"_s}},
        {u"Mill%north"_s, {}, {u"10"_s}}, // a typed "%" stays a wildcard
        {u"M_ll n"_s, {}, {u"10"_s}}, // and "_" too
        {u"50%"_s, {}, {u"112"_s}},
        {u"cell"_s, u"9"_s, {}},
        {u"c:\\CNC\\"_s, {}, {u"a12"_s}}, // a "\" is a plain character on both engines
        {u"\\l"_s, {}, {u"a12"_s}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(numbers(c.description, c.number), c.expected)
            << c.description.toStdString() << " / " << c.number.toStdString();
    }
}

TEST_P(RegisterOnBothEngines, FiltersAndOrderIgnoreTheCaseOfEveryLetterAlike)
{
    add(directoryForm(u"Ñ-1"_s, u"PRECISÃO"_s));
    add(directoryForm(u"é-2"_s, u"Torno CNC"_s));
    add(directoryForm(u"ç-3"_s, u"Fresadora AÇO 50%"_s));
    add(directoryForm(u"É-4"_s, u"Máquina de precisão"_s));
    add(directoryForm(u"ñ-5"_s, u"torno"_s));
    add(directoryForm(u"Ω-6"_s, u"ΣΤΡΟΦΕΙΟ µ-Werk"_s)); // micro sign
    add(directoryForm(u"ж-7"_s, u"ТОКАРНЫЙ Straße"_s));

    const QStringList all = {u"ç-3"_s, u"é-2"_s, u"É-4"_s, u"Ñ-1"_s, u"ñ-5"_s, u"Ω-6"_s, u"ж-7"_s};
    EXPECT_EQ(numbers({}, {}), all);

    struct Case
    {
        QString description;
        QString number;
        QStringList expected;
    };
    const Case cases[] = {
        {u"precisão"_s, {}, {u"É-4"_s, u"Ñ-1"_s}},
        {u"PRECISÃO"_s, {}, {u"É-4"_s, u"Ñ-1"_s}},
        {u"Precisa\u0303o"_s, {}, {u"É-4"_s, u"Ñ-1"_s}}, // the tilde typed as a combining accent
        {u"precisao"_s, {}, {}}, // accents still count
        {u"AÇO"_s, {}, {u"ç-3"_s}},
        {u"MÁQUINA"_s, {}, {u"É-4"_s}},
        {u"aço%50"_s, {}, {u"ç-3"_s}},
        {{}, u"ñ"_s, {u"Ñ-1"_s, u"ñ-5"_s}},
        {{}, u"É"_s, {u"é-2"_s, u"É-4"_s}},
        {{}, u"ω"_s, {u"Ω-6"_s}},
        {{}, u"Ж"_s, {u"ж-7"_s}},
        {u"στροφειο"_s, {}, {u"Ω-6"_s}},
        {u"Μ-werk"_s, {}, {u"Ω-6"_s}}, // Greek capital mu and the micro sign fold alike
        {u"токарный"_s, {}, {u"ж-7"_s}},
        {u"STRASSE"_s, {}, {}}, // simple folding: ß is not "ss"
        {u"STRAßE"_s, {}, {u"ж-7"_s}},
        {u"torno"_s, u"Ñ"_s, {u"ñ-5"_s}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(numbers(c.description, c.number), c.expected)
            << c.description.toStdString() << " / " << c.number.toStdString();
    }
}

TEST_P(RegisterOnBothEngines, EveryStatementStoresValuesIntactAndChangesThemAsTyped)
{
    const QDateTime registered(QDate(2024, 3, 1), QTime(8, 15, 30, 123));
    const QDateTime changed(QDate(2024, 11, 30), QTime(23, 59, 1, 7));
    Clock::setSource([&] { return registered; });
    const QString q = u"O'Neil \"big\" '; DROP TABLE VORN_MAQUINAS; --"_s;
    MachineForm form = directoryForm(u"  7'\" "_s, q + u' ');
    form.ProgramsDir = u" /cnc/it's \"here\"/"_s;
    form.MachineDir = u" /mnt/o'clock \"dir\"/"_s;
    const qint64 id = add(form);

    std::optional<MachineRow> row;
    ASSERT_TRUE(m_module.selectMachine(id, row));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Number, u"7'\""_s);
    EXPECT_EQ(row->Description, q);
    EXPECT_EQ(row->ProgramsDir, u"/cnc/it's \"here\"/"_s);
    EXPECT_EQ(row->TransferType, u"DIRLOCAL"_s);
    EXPECT_EQ(row->PictureCode, u"1"_s);
    EXPECT_EQ(row->Created, registered);
    EXPECT_EQ(row->Changed, registered);
    std::optional<PathParameters> path;
    ASSERT_TRUE(m_module.selectPathParameters(id, path));
    EXPECT_EQ(path->Directory, form.MachineDir); // parameters as typed

    // To FTP, to serial, back to a directory, back to FTP: each table keeps one row, reused.
    Clock::setSource([&] { return changed; });
    form.TransferTypeIndex = 3;
    form.FtpHost = u"host'\""_s;
    form.FtpPort = u"21'\""_s;
    form.FtpUser = u"us'er\""_s;
    form.FtpPassword = u"pa'ss\"word"_s;
    form.FtpDirectory = u"/o'k\"/"_s;
    ASSERT_TRUE(m_module.saveMachine(id, form)) << m_module.errorString().toStdString();
    form.TransferTypeIndex = 4;
    form.ComPortIndex = 3;
    form.SpeedIndex = 13;
    form.DataBitsIndex = 4;
    form.ParityIndex = 3;
    form.StopBitsIndex = 2;
    form.FlowIndex = 3;
    form.CrLf = true;
    ASSERT_TRUE(m_module.saveMachine(id, form));
    form.TransferTypeIndex = 2;
    form.MachineDir = u"/mnt/share/"_s;
    ASSERT_TRUE(m_module.saveMachine(id, form));
    form.TransferTypeIndex = 3;
    form.FtpHost = u"10.0.0.6"_s;
    ASSERT_TRUE(m_module.saveMachine(id, form));

    ASSERT_TRUE(m_module.selectMachine(id, row));
    EXPECT_EQ(row->Number, form.Number); // as typed, blanks kept
    EXPECT_EQ(row->Description, form.Description);
    EXPECT_EQ(row->TransferType, u"FTP"_s);
    EXPECT_EQ(row->Created, registered);
    EXPECT_EQ(row->Changed, changed);
    MachineForm read;
    ASSERT_TRUE(m_module.readMachineForm(id, read));
    EXPECT_EQ(read.FtpHost, u"10.0.0.6"_s);
    EXPECT_EQ(read.FtpPort, form.FtpPort);
    EXPECT_EQ(read.FtpUser, form.FtpUser);
    EXPECT_EQ(read.FtpPassword, form.FtpPassword);
    EXPECT_EQ(read.FtpDirectory, form.FtpDirectory);
    std::optional<SerialParameters> serial;
    ASSERT_TRUE(m_module.selectSerialParameters(id, serial));
    ASSERT_TRUE(serial);
    EXPECT_EQ(serial->Speed, 13);
    EXPECT_EQ(serial->Port, u"COM3"_s);
    EXPECT_EQ(serial->CrLf, 1);
    ASSERT_TRUE(m_module.selectPathParameters(id, path));
    EXPECT_EQ(path->Directory, u"/mnt/share/"_s);
    EXPECT_EQ(count(u"VORN_PATH"_s), 1);
    EXPECT_EQ(count(u"VORN_FTP"_s), 1);
    EXPECT_EQ(count(u"VORN_SERIAL"_s), 1);

    CurrentMachine machine;
    machine.Id = QString::number(id);
    machine.TransferType = u"FTP"_s;
    ASSERT_TRUE(m_module.readTransferParameters(machine));
    EXPECT_EQ(machine.FtpHost, u"10.0.0.6"_s);

    // In filters quotes are plain characters to look for.
    EXPECT_EQ(numbers(u"x' OR '1'='1"_s, {}).size(), 0);
    EXPECT_EQ(numbers(u"\"big\""_s, {}).size(), 1);
}

TEST_P(RegisterOnBothEngines, OlderCodesMissingRowsAndDeletionsBehaveAlike)
{
    raw(u"INSERT INTO \"VORN_MAQUINAS\" (\"NUM_MAQUINA\", \"DSC_MAQUINA\", \"TIPO_TRANSFER\", \"ID_IMAGEM\", "
        "\"DIR_PROGRAMAS\") VALUES ('3', 'Old share', 'DIRREDE', 2, '/cnc/old/')"_s);
    const qint64 old = raw(u"SELECT MAX(\"ID_MAQUINA\") FROM \"VORN_MAQUINAS\""_s).value(0).value(0).toLongLong();
    raw(u"INSERT INTO \"VORN_PATH\" (\"ID_MAQUINA\", \"PATH_DIR\") VALUES ("_s + QString::number(old)
        + u", '/mnt/old/')");
    MachineForm form;
    ASSERT_TRUE(m_module.readMachineForm(old, form));
    EXPECT_EQ(form.TransferTypeIndex, 2);
    EXPECT_EQ(form.MachineDir, u"/mnt/old/"_s);
    ASSERT_TRUE(m_module.saveMachine(old, form));
    std::optional<MachineRow> row;
    ASSERT_TRUE(m_module.selectMachine(old, row));
    EXPECT_EQ(row->TransferType, u"DIRNET"_s);
    EXPECT_FALSE(row->Created.isValid()); // a row without dates reads them as empty

    // A machine without its parameter row reads empty parameters.
    raw(u"INSERT INTO \"VORN_MAQUINAS\" (\"NUM_MAQUINA\", \"DSC_MAQUINA\", \"TIPO_TRANSFER\", \"ID_IMAGEM\", "
        "\"DIR_PROGRAMAS\") VALUES ('4', 'bare', 'SERIAL232', 9, '/cnc/')"_s);
    const qint64 bare = raw(u"SELECT MAX(\"ID_MAQUINA\") FROM \"VORN_MAQUINAS\""_s).value(0).value(0).toLongLong();
    ASSERT_TRUE(m_module.readMachineForm(bare, form));
    EXPECT_EQ(form.PictureIndex, 0);
    EXPECT_EQ(form.SpeedIndex + form.ComPortIndex, 0);

    // Deleting keeps the parameter rows and never gives the number again.
    const qint64 first = add(directoryForm(u"1"_s, u"Mill"_s));
    ASSERT_TRUE(m_module.deleteMachine(first));
    std::optional<PathParameters> kept;
    ASSERT_TRUE(m_module.selectPathParameters(first, kept));
    EXPECT_TRUE(kept);
    const qint64 next = add(directoryForm(u"2"_s, u"Lathe"_s));
    EXPECT_GT(next, first);

    // A machine deleted on another workstation: deleting or saving it says so.
    TDataModule1 other;
    ASSERT_TRUE(other.connectDatabase(m_location));
    ASSERT_TRUE(other.deleteMachine(next));
    EXPECT_FALSE(m_module.deleteMachine(next));
    EXPECT_EQ(m_module.error().kind(), RegisterError::Kind::MachineGone);
    EXPECT_EQ(m_module.errorString(), T(u"Msg.Machine.NotFound"));
    MachineForm ftp = directoryForm(u"2"_s, u"Lathe"_s);
    ftp.TransferTypeIndex = 3;
    EXPECT_FALSE(m_module.saveMachine(next, ftp));
    EXPECT_EQ(m_module.error().kind(), RegisterError::Kind::MachineGone);
    EXPECT_EQ(count(u"VORN_FTP"_s), 0);
}

/// Two workstations editing one machine: the second save asks before it
/// replaces what the first saved.
TEST_P(RegisterOnBothEngines, SavingAMachineChangedElsewhereSinceItWasReadAsksFirst)
{
    Clock::setSource([] { return QDateTime(QDate(2025, 1, 2), QTime(9, 0)); });
    const qint64 id = add(directoryForm(u"5"_s, u"Mill"_s));
    MachineForm mine;
    QDateTime readHere;
    ASSERT_TRUE(m_module.readMachineForm(id, mine, &readHere));
    EXPECT_EQ(readHere, QDateTime(QDate(2025, 1, 2), QTime(9, 0)));

    // The other workstation opens and saves it first.
    TDataModule1 other;
    ASSERT_TRUE(other.connectDatabase(m_location));
    MachineForm theirs;
    QDateTime readThere;
    ASSERT_TRUE(other.readMachineForm(id, theirs, &readThere));
    const QDateTime theirSave(QDate(2025, 1, 2), QTime(9, 5, 0, 250));
    Clock::setSource([&] { return theirSave; });
    theirs.Description = u"Mill (theirs)"_s;
    ASSERT_TRUE(other.saveMachine(id, theirs, readThere)) << other.errorString().toStdString();

    // Here: nothing is written, and the question says why.
    mine.Description = u"Mill (mine)"_s;
    mine.TransferTypeIndex = 3;
    mine.FtpHost = u"10.0.0.5"_s;
    Clock::setSource([] { return QDateTime(QDate(2025, 1, 2), QTime(9, 10)); });
    EXPECT_FALSE(m_module.saveMachine(id, mine, readHere));
    EXPECT_EQ(m_module.error().kind(), RegisterError::Kind::ChangedElsewhere);
    EXPECT_EQ(m_module.errorString(),
              u"QUESTION: This machine was changed on another workstation since you opened it. "
              "Replace its data with yours ?"_s);
    const QDateTime seen = m_module.error().changedAt();
    EXPECT_EQ(seen, theirSave);
    std::optional<MachineRow> row;
    ASSERT_TRUE(m_module.selectMachine(id, row));
    EXPECT_EQ(row->Description, u"Mill (theirs)"_s);
    EXPECT_EQ(count(u"VORN_FTP"_s), 0);

    // Yes: saved over the date the question saw.
    ASSERT_TRUE(m_module.saveMachine(id, mine, seen)) << m_module.errorString().toStdString();
    ASSERT_TRUE(m_module.selectMachine(id, row));
    EXPECT_EQ(row->Description, u"Mill (mine)"_s);
    EXPECT_EQ(count(u"VORN_FTP"_s), 1);
    // The other workstation, still on its first reading, is asked in turn.
    EXPECT_FALSE(other.saveMachine(id, theirs, theirSave));
    EXPECT_EQ(other.error().kind(), RegisterError::Kind::ChangedElsewhere);
}

/// Two workstations registering at the same moment: every machine once, each
/// with its own parameter row.
TEST_P(RegisterOnBothEngines, TwoConnectionsRegisteringAtOnceLoseAndDuplicateNothing)
{
    constexpr int kEach = 40;
    std::vector<qint64> ids[2];
    QString failures[2];
    const auto work = [&](int worker) {
        TDataModule1 module;
        if (!module.connectDatabase(m_location)) {
            failures[worker] = module.errorString();
            return;
        }
        for (int i = 0; i < kEach; ++i) {
            qint64 id = 0;
            MachineForm form = directoryForm(QString::number(worker) + u'-' + QString::number(i), u"Worker"_s);
            form.MachineDir = u"/mnt/"_s + QString::number(worker) + u'/' + QString::number(i);
            if (!module.registerMachine(form, id)) {
                failures[worker] = module.errorString();
                return;
            }
            ids[worker].push_back(id);
        }
    };
    std::thread a(work, 0);
    std::thread b(work, 1);
    a.join();
    b.join();
    EXPECT_TRUE(failures[0].isEmpty()) << failures[0].toStdString();
    EXPECT_TRUE(failures[1].isEmpty()) << failures[1].toStdString();
    std::set<qint64> distinct(ids[0].begin(), ids[0].end());
    distinct.insert(ids[1].begin(), ids[1].end());
    EXPECT_EQ(distinct.size(), std::size_t(2 * kEach));
    EXPECT_EQ(count(u"VORN_MAQUINAS"_s), 2 * kEach);
    EXPECT_EQ(count(u"VORN_PATH"_s), 2 * kEach);
    // Each parameter row belongs to the machine it was written with.
    EXPECT_EQ(
        raw(u"SELECT COUNT(*) FROM \"VORN_MAQUINAS\" m JOIN \"VORN_PATH\" p ON p.\"ID_MAQUINA\" = m.\"ID_MAQUINA\" "
            "WHERE p.\"PATH_DIR\" = '/mnt/' || substr(m.\"NUM_MAQUINA\", 1, 1) || '/' || substr(m.\"NUM_MAQUINA\", 3)"_s)
            .value(0)
            .value(0)
            .toInt(),
        2 * kEach);
}

TEST_P(RegisterOnBothEngines, AMachineWhoseParametersCannotBeWrittenIsNotRegisteredAtAll)
{
    raw(u"DROP TABLE \"VORN_PATH\""_s);
    qint64 id = -1;
    EXPECT_FALSE(m_module.registerMachine(directoryForm(u"7"_s, u"Mill"_s), id));
    EXPECT_EQ(id, 0);
    EXPECT_FALSE(m_module.errorString().isEmpty());
    EXPECT_EQ(count(u"VORN_MAQUINAS"_s), 0);
}

TEST_P(RegisterOnBothEngines, TheProbeAcceptsTheRegister)
{
    EXPECT_TRUE(m_module.probeDatabase(m_location)) << m_module.errorString().toStdString();
    EXPECT_TRUE(m_module.isConnected());
}

INSTANTIATE_TEST_SUITE_P(Engines, RegisterOnBothEngines, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const ::testing::TestParamInfo<Engine> &info) { return TestRegisters::name(info.param); });

/// The server register alone: addresses, probes, a server that goes away.
class ServerRegister : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Catalogue::current().load(QStringLiteral("EN"));
        PostgresServer::Status status = PostgresServer::Status::Missing;
        QString why;
        m_server = PostgresServer::shared(status, &why);
        if (status == PostgresServer::Status::Missing) {
            GTEST_SKIP() << "PostgreSQL tests skipped: " << why.toStdString();
        }
        ASSERT_TRUE(m_server) << why.toStdString();
        if (!m_server->isRunning()) {
            ASSERT_TRUE(m_server->start()) << m_server->lastError().toStdString();
        }
        m_location = m_server->createDatabase();
        ASSERT_FALSE(m_location.isEmpty()) << m_server->lastError().toStdString();
    }

    void TearDown() override
    {
        Clock::setSource({});
        if (m_server && !m_server->isRunning()) {
            m_server->start();
        }
    }

    PostgresServer *m_server = nullptr;
    QString m_location;
};

TEST_F(ServerRegister, AddressesAreReadAndAPasswordIsNeverTaken)
{
    struct Case
    {
        QString url;
        bool valid;
        QString problem;
        QString host;
        int port;
        QString user;
        QString database;
    };
    const Case cases[] = {
        {u"postgresql://vorn@db.shop:5433/register"_s, true, {}, u"db.shop"_s, 5433, u"vorn"_s, u"register"_s},
        {u"postgres://db.shop/register"_s, true, {}, u"db.shop"_s, -1, {}, u"register"_s},
        {u"postgresql://vorn@%2Fvar%2Frun%2Fpostgresql/shop"_s,
         true,
         {},
         u"/var/run/postgresql"_s,
         -1,
         u"vorn"_s,
         u"shop"_s},
        {u"postgresql://vorn@[::1]:5432/shop?sslmode=require"_s, true, {}, u"::1"_s, 5432, u"vorn"_s, u"shop"_s},
        {u"postgresql://vorn@/shop?host=/tmp/sock&port=6000"_s, true, {}, u"/tmp/sock"_s, 6000, u"vorn"_s, u"shop"_s},
        {u"postgresql://vorn:secret@db.shop/register"_s, false, u"Msg.Machine.DbAddressHasPassword"_s, {}, 0, {}, {}},
        {u"postgresql://vorn:@db.shop/register"_s, false, u"Msg.Machine.DbAddressHasPassword"_s, {}, 0, {}, {}},
        {u"postgresql://vorn@db.shop/register?password=secret"_s,
         false,
         u"Msg.Machine.DbAddressHasPassword"_s,
         {},
         0,
         {},
         {}},
        {u"postgresql://vorn:secret@db.shop"_s, false, u"Msg.Machine.DbAddressHasPassword"_s, {}, 0, {}, {}},
        {u"postgresql://db.shop"_s, false, u"Msg.Machine.DbAddressInvalid"_s, {}, 0, {}, {}},
        {u"postgresql://db.shop:99999/x"_s, false, u"Msg.Machine.DbAddressInvalid"_s, {}, 0, {}, {}},
        {u"postgresql://db.shop/x?options=-c%20x"_s, false, u"Msg.Machine.DbAddressInvalid"_s, {}, 0, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        EXPECT_TRUE(RegisterLocation::isServerAddress(c.url));
        QString problem;
        const std::optional<RegisterLocation> parsed = RegisterLocation::parse(c.url, &problem);
        ASSERT_EQ(bool(parsed), c.valid);
        if (!c.valid) {
            EXPECT_EQ(problem, c.problem);
            continue;
        }
        EXPECT_EQ(parsed->host, c.host);
        EXPECT_EQ(parsed->port, c.port);
        EXPECT_EQ(parsed->user, c.user);
        EXPECT_EQ(parsed->database, c.database);
        EXPECT_FALSE(parsed->display().contains(u"secret"));
    }
    EXPECT_FALSE(RegisterLocation::isServerAddress(u"/srv/shop/VORNMachines.db"));

    // Refused when connecting and when switching, and never written anywhere.
    TDataModule1 module;
    const QString withPassword = u"postgresql://vorn_test:secret@localhost/x"_s;
    EXPECT_FALSE(module.connectDatabase(withPassword));
    EXPECT_TRUE(module.errorString().contains(T(u"Msg.Machine.DbAddressHasPassword")));
    EXPECT_FALSE(module.errorString().contains(u"secret"));
    EXPECT_FALSE(module.probeDatabase(withPassword));
    EXPECT_FALSE(module.errorString().contains(u"secret"));
}

/// libpq reads the password itself; the settings and the URL never hold one.
TEST_F(ServerRegister, ThePasswordComesFromPgpassOrPgpasswordOnly)
{
    const QString user = PostgresServer::passwordUser();
    const QString password = u"Pa55-w'rd"_s;
    {
        TDataModule1 admin;
        ASSERT_TRUE(admin.connectDatabase(m_location)) << admin.errorString().toStdString();
        for (const QString &statement : QStringList {u"CREATE ROLE "_s + user + u" LOGIN PASSWORD 'Pa55-w''rd'"_s,
                                                     u"GRANT ALL ON ALL TABLES IN SCHEMA public TO "_s + user,
                                                     u"GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO "_s + user}) {
            QSqlQuery query(admin.connection());
            ASSERT_TRUE(admin.execute(query, statement, {})) << admin.errorString().toStdString();
        }
    }
    const QString url = QString(m_location).replace(PostgresServer::user() + u'@', user + u'@');
    QTemporaryDir home;
    const QByteArray pgpass = QFile::encodeName(home.filePath(u"pgpass"_s));
    const QByteArray savedPassword = qgetenv("PGPASSWORD");
    const QByteArray savedFile = qgetenv("PGPASSFILE");
    qunsetenv("PGPASSWORD");
    qputenv("PGPASSFILE", pgpass);

    TDataModule1 module;
    EXPECT_FALSE(module.connectDatabase(url));
    EXPECT_TRUE(module.errorString().contains(u"password"_s)) << module.errorString().toStdString();

    qputenv("PGPASSWORD", password.toUtf8());
    EXPECT_TRUE(module.connectDatabase(url)) << module.errorString().toStdString();
    qint64 id = 0;
    EXPECT_TRUE(module.registerMachine(directoryForm(u"1"_s, u"Mill"_s), id)) << module.errorString().toStdString();
    qunsetenv("PGPASSWORD");

    {
        QFile file(QString::fromLocal8Bit(pgpass));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("*:*:*:" + user.toUtf8() + ":Pa55-w'rd\n");
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    TDataModule1 second;
    EXPECT_TRUE(second.connectDatabase(url)) << second.errorString().toStdString();
    QList<MachineRow> rows;
    EXPECT_TRUE(second.selectAllMachines(rows));
    EXPECT_EQ(rows.size(), 1);

    savedPassword.isNull() ? qunsetenv("PGPASSWORD") : qputenv("PGPASSWORD", savedPassword);
    savedFile.isNull() ? qunsetenv("PGPASSFILE") : qputenv("PGPASSFILE", savedFile);
}

TEST_F(ServerRegister, TheProbeTakesARegisterOrAnEmptyDatabaseAndNamesTheServerWhenItFails)
{
    TDataModule1 module;
    // Empty: it passes, and connecting makes the register there.
    EXPECT_TRUE(module.probeDatabase(m_location)) << module.errorString().toStdString();
    ASSERT_TRUE(module.connectDatabase(m_location)) << module.errorString().toStdString();
    EXPECT_TRUE(module.probeDatabase(m_location));

    // Another application's database is refused and left alone.
    const QString foreign = m_server->createDatabase();
    {
        TDataModule1 maker;
        ASSERT_TRUE(maker.connectDatabase(foreign));
        QSqlQuery query(maker.connection());
        ASSERT_TRUE(maker.execute(query, u"DROP TABLE \"VORN_SERIAL\""_s, {}));
    }
    const QString prefix = u"ERROR: Database \""_s + RegisterLocation::parse(foreign)->display()
        + u"\"\nNot a valid machine register database."_s;
    EXPECT_FALSE(module.probeDatabase(foreign));
    EXPECT_TRUE(module.errorString().startsWith(prefix)) << module.errorString().toStdString();
    TDataModule1 other;
    EXPECT_FALSE(other.connectDatabase(foreign));
    EXPECT_TRUE(other.errorString().endsWith(T(u"Msg.Machine.DbNotARegister"))) << other.errorString().toStdString();

    // No server there: the message names it and says why.
    const QString nowhere = m_server->url(u"vorn_1"_s).replace(QString::number(m_server->port()), u"1"_s);
    EXPECT_FALSE(module.probeDatabase(nowhere));
    EXPECT_TRUE(module.errorString().startsWith(u"ERROR: Database \""_s + RegisterLocation::parse(nowhere)->display()))
        << module.errorString().toStdString();
    EXPECT_GT(module.errorString().count(u'\n'), 1) << "the reason is given";
    // The register in use is not touched by a probe.
    EXPECT_TRUE(module.isConnected());
}

TEST_F(ServerRegister, TwoWorkstationsStartingOnAnEmptyDatabaseMakeTheRegisterOnce)
{
    QString failures[2];
    const auto start = [&](int worker) {
        TDataModule1 module;
        if (!module.connectDatabase(m_location)) {
            failures[worker] = module.errorString();
        }
    };
    std::thread a(start, 0);
    std::thread b(start, 1);
    a.join();
    b.join();
    EXPECT_TRUE(failures[0].isEmpty()) << failures[0].toStdString();
    EXPECT_TRUE(failures[1].isEmpty()) << failures[1].toStdString();
    TDataModule1 module;
    ASSERT_TRUE(module.connectDatabase(m_location));
    QSqlQuery query(module.connection());
    ASSERT_TRUE(module.execute(query, u"SELECT COUNT(*) FROM \"VORN_META\""_s, {}));
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toInt(), 1);
}

TEST_F(ServerRegister, AServerStoppedMidSessionIsNamedAndTheNextActionReconnects)
{
    TDataModule1 module;
    ASSERT_TRUE(module.connectDatabase(m_location));
    qint64 id = 0;
    ASSERT_TRUE(module.registerMachine(directoryForm(u"1"_s, u"Mill"_s), id));
    const QString server = RegisterLocation::parse(m_location)->display();

    ASSERT_TRUE(m_server->stop()) << m_server->lastError().toStdString();
    QList<MachineRow> rows;
    EXPECT_FALSE(module.selectAllMachines(rows));
    EXPECT_EQ(module.error().kind(), RegisterError::Kind::ConnectionLost);
    EXPECT_EQ(module.errorString(),
              u"ERROR: The connection to the machine register server \""_s + server
                  + u"\" was lost.\nA change in progress was not saved. The next action "
                    "connects again."_s);
    // While it is down, each action tries once and says why it cannot.
    EXPECT_FALSE(module.registerMachine(directoryForm(u"2"_s, u"Lathe"_s), id));
    EXPECT_TRUE(module.errorString().startsWith(u"Unable to open the machine database \""_s + server + u"\".\n"))
        << module.errorString().toStdString();

    ASSERT_TRUE(m_server->start()) << m_server->lastError().toStdString();
    ASSERT_TRUE(module.selectAllMachines(rows)) << module.errorString().toStdString();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].Description, u"Mill"_s);
    EXPECT_TRUE(module.registerMachine(directoryForm(u"2"_s, u"Lathe"_s), id)) << module.errorString().toStdString();
}

TEST_F(ServerRegister, AConnectionLostInsideATransactionLeavesNothingHalfWritten)
{
    TDataModule1 module;
    ASSERT_TRUE(module.connectDatabase(m_location));
    qint64 backendPid = 0;
    {
        QSqlQuery query(module.connection());
        ASSERT_TRUE(module.execute(query, u"SELECT pg_backend_pid()"_s, {}));
        ASSERT_TRUE(query.next());
        backendPid = query.value(0).toLongLong();
    }
    TDataModule1 admin;
    ASSERT_TRUE(admin.connectDatabase(m_location));

    // The first machine row is written, then the connection breaks before the second.
    qint64 first = 0;
    qint64 second = 0;
    const bool ok = module.inTransaction([&] {
        if (!module.appendMachine(u"1"_s, u"Mill"_s, u"DIRLOCAL"_s, 1, u"/cnc/"_s, first)) {
            return false;
        }
        QSqlQuery kill(admin.connection());
        EXPECT_TRUE(admin.execute(kill, u"SELECT pg_terminate_backend(?)"_s, {backendPid}));
        return module.appendMachine(u"2"_s, u"Lathe"_s, u"DIRLOCAL"_s, 1, u"/cnc/"_s, second);
    });
    EXPECT_FALSE(ok);
    EXPECT_GT(first, 0);
    EXPECT_EQ(module.error().kind(), RegisterError::Kind::ConnectionLost);

    QList<MachineRow> rows;
    ASSERT_TRUE(module.selectAllMachines(rows)) << module.errorString().toStdString();
    EXPECT_TRUE(rows.isEmpty());
}

TEST_F(ServerRegister, ARowLockedByAnotherWorkstationFailsClearlyAfterTheWait)
{
    TDataModule1 module;
    ASSERT_TRUE(module.connectDatabase(m_location));
    qint64 id = 0;
    ASSERT_TRUE(module.registerMachine(directoryForm(u"1"_s, u"Mill"_s), id));
    module.setLockWait({5s, 300ms, 20ms});

    // Another workstation in the middle of saving the same machine.
    TDataModule1 peer;
    ASSERT_TRUE(peer.connectDatabase(m_location));
    QSqlQuery hold(peer.connection());
    ASSERT_TRUE(peer.execute(hold, u"BEGIN"_s, {}));
    ASSERT_TRUE(peer.execute(hold, u"SELECT * FROM \"VORN_MAQUINAS\" FOR UPDATE"_s, {}));

    MachineForm changed = directoryForm(u"1"_s, u"Mill changed"_s);
    EXPECT_FALSE(module.saveMachine(id, changed));
    EXPECT_EQ(module.error().kind(), RegisterError::Kind::Locked);
    EXPECT_TRUE(module.errorString().startsWith(u"ERROR: The machine register \""_s
                                                + RegisterLocation::parse(m_location)->display() + u"\" is locked"))
        << module.errorString().toStdString();
    EXPECT_FALSE(module.deleteMachine(id));
    EXPECT_EQ(module.error().kind(), RegisterError::Kind::Locked);

    QSqlQuery release(peer.connection());
    ASSERT_TRUE(peer.execute(release, u"ROLLBACK"_s, {}));
    std::optional<MachineRow> row;
    ASSERT_TRUE(module.selectMachine(id, row));
    EXPECT_EQ(row->Description, u"Mill"_s);
    EXPECT_TRUE(module.saveMachine(id, changed)) << module.errorString().toStdString();
}

TEST(ServerFolding, TheServerFunctionFoldsEveryCharacterAsTheProgramDoes)
{
    PostgresServer::Status status = PostgresServer::Status::Missing;
    QString why;
    PostgresServer *server = PostgresServer::shared(status, &why);
    if (status == PostgresServer::Status::Missing) {
        GTEST_SKIP() << "PostgreSQL tests skipped: " << why.toStdString();
    }
    ASSERT_TRUE(server) << why.toStdString();
    const QString location = server->createDatabase();
    TDataModule1 module;
    ASSERT_TRUE(module.connectDatabase(location)) << module.errorString().toStdString();
    // Every character Qt folds, each with a neighbour that does not, in pieces
    // the size of a long description.
    QStringList samples;
    QString piece;
    for (char32_t c = 0x41; c < 0x110000; ++c) {
        if (c >= 0xD800 && c < 0xE000) {
            continue;
        }
        const QString single = QString::fromUcs4(&c, 1);
        if (RegisterBackend::foldCase(single) == single) {
            continue;
        }
        piece += single + u'x';
        if (piece.size() > 60) {
            samples.append(piece);
            piece.clear();
        }
    }
    samples.append(piece);
    samples.append(u"Precisa\u0303o E\u0301 ÅNGSTRÖM \u212B"_s); // decomposed accents, the Angstrom sign
    int differing = 0;
    for (const QString &sample : samples) {
        QSqlQuery query(module.connection());
        ASSERT_TRUE(module.execute(query, u"SELECT "_s + module.backend().folded(u"?"), {sample}))
            << module.errorString().toStdString();
        ASSERT_TRUE(query.next());
        if (query.value(0).toString() != RegisterBackend::foldCase(sample)) {
            ++differing;
            ADD_FAILURE() << sample.toStdString() << " folds to " << query.value(0).toString().toStdString();
        }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(samples.size(), 20);
}

} // namespace
