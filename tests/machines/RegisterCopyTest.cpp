// Moving a register between a file and a server database, both ways, and
// listing one, through the core and through vorn-tools.

#include "machines/RegisterCopy.h"

#include "base/Clock.h"
#include "i18n/Catalogue.h"
#include "machines/MachineSchema.h"
#include "machines/TDataModule1.h"
#include "support/TestRegisters.h"
#include "tools/cli/RegisterCommands.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <cstdio>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using TestRegisters::Engine;

namespace {

/// Every row of the four tables, values normalised so that both engines compare alike.
QList<QVariantList> dump(TDataModule1 &module)
{
    QList<QVariantList> rows;
    for (const MachineSchema::Table &table : MachineSchema::tables()) {
        QSqlQuery query(module.connection());
        EXPECT_TRUE(module.execute(query,
                                   u"SELECT * FROM "_s + RegisterBackend::quoted(table.name) + u" ORDER BY "
                                       + RegisterBackend::quoted(table.columns[0].name),
                                   {}))
            << module.errorString().toStdString();
        while (query.next()) {
            QVariantList row {table.name.toString()};
            for (std::size_t i = 0; i < table.columns.size(); ++i) {
                const QVariant value = query.value(int(i));
                switch (table.columns[i].type) {
                case RegisterBackend::ColumnType::Key:
                case RegisterBackend::ColumnType::GivenKey:
                case RegisterBackend::ColumnType::Integer:
                    row.append(value.isNull() ? QVariant() : QVariant(value.toLongLong()));
                    break;
                case RegisterBackend::ColumnType::DateTime:
                    row.append(value.isNull() ? QVariant() : QVariant(value.toDateTime()));
                    break;
                case RegisterBackend::ColumnType::Text:
                    row.append(value.isNull() ? QVariant() : QVariant(value.toString()));
                    break;
                }
            }
            rows.append(row);
        }
    }
    return rows;
}

struct Output
{
    int status = -1;
    QString out;
    QString err;
};

QString readAll(std::FILE *file)
{
    std::rewind(file);
    QByteArray bytes;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.append(buffer, qsizetype(n));
    }
    std::fclose(file);
    return QString::fromUtf8(bytes);
}

Output run(const QStringList &arguments)
{
    std::FILE *out = std::tmpfile();
    std::FILE *err = std::tmpfile();
    Output result;
    result.status = runRegisterCommand(arguments, out, err).value_or(-1);
    result.out = readAll(out);
    result.err = readAll(err);
    return result;
}

class RegisterCopyTest : public ::testing::TestWithParam<std::pair<Engine, Engine>>
{
protected:
    void SetUp() override
    {
        Catalogue::current().load(QStringLiteral("EN"));
        ASSERT_TRUE(m_dir.isValid());
        const auto [from, to] = GetParam();
        const TestRegisters::Location source = TestRegisters::makeRegister(from, m_dir.path());
        const TestRegisters::Location target = TestRegisters::make(to, m_dir.path());
        if (source.skip || target.skip) {
            GTEST_SKIP() << "PostgreSQL tests skipped: " << QString(source.why + target.why).toStdString();
        }
        ASSERT_FALSE(source.location.isEmpty()) << source.why.toStdString();
        ASSERT_FALSE(target.location.isEmpty()) << target.why.toStdString();
        m_source = source.location;
        m_target = target.location;
        ASSERT_TRUE(m_module.connectDatabase(m_source)) << m_module.errorString().toStdString();
    }

    void TearDown() override { Clock::setSource({}); }

    qint64 add(const QString &number, const QString &description, int type)
    {
        MachineForm form;
        form.Number = number;
        form.Description = description;
        form.PictureIndex = 3;
        form.ProgramsDir = u"/cnc/"_s + number + u'/';
        form.TransferTypeIndex = type;
        form.MachineDir = u"/mnt/it's \"here\"/"_s;
        form.FtpHost = u"10.0.0.9"_s;
        form.FtpPort = u"21"_s;
        form.FtpUser = u"cnc"_s;
        form.FtpPassword = u"pa'ss"_s;
        form.FtpDirectory = u"/progs/"_s;
        form.ComPortIndex = 2;
        form.SpeedIndex = 13;
        form.DataBitsIndex = 4;
        form.ParityIndex = 3;
        form.StopBitsIndex = 2;
        form.FlowIndex = 3;
        form.CrLf = true;
        qint64 id = 0;
        EXPECT_TRUE(m_module.registerMachine(form, id)) << m_module.errorString().toStdString();
        return id;
    }

    /// A register as shops have them: every type, accents and quotes, an old
    /// code, a machine without dates, a deleted machine's parameter rows.
    void fill()
    {
        Clock::setSource([] { return QDateTime(QDate(2023, 5, 17), QTime(14, 3, 9, 456)); });
        add(u"10"_s, u"Torno CNC Ñandú \"B\""_s, 1);
        const qint64 ftp = add(u"9"_s, u"Fresadora AÇO 50%"_s, 3);
        add(u"A-3"_s, u"O'Neil"_s, 4);
        const qint64 gone = add(u"7"_s, u"Scrapped"_s, 2);
        ASSERT_TRUE(m_module.deleteMachine(gone));
        Clock::setSource([] { return QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999)); });
        MachineForm form;
        ASSERT_TRUE(m_module.readMachineForm(ftp, form));
        form.TransferTypeIndex = 4; // an FTP machine made serial keeps its FTP row
        form.ComPortIndex = 1;
        form.SpeedIndex = 7;
        form.DataBitsIndex = 4;
        form.ParityIndex = 3;
        form.StopBitsIndex = 2;
        form.FlowIndex = 3;
        ASSERT_TRUE(m_module.saveMachine(ftp, form));
        QSqlQuery query(m_module.connection());
        ASSERT_TRUE(m_module.execute(query,
                                     u"INSERT INTO \"VORN_MAQUINAS\" (\"NUM_MAQUINA\", \"DSC_MAQUINA\", "
                                     "\"TIPO_TRANSFER\", \"ID_IMAGEM\", \"DIR_PROGRAMAS\") VALUES (?, ?, ?, ?, ?)"_s,
                                     {u"3"_s, u"Old share"_s, u"DIRREDE"_s, 2, u"/cnc/old/"_s}));
    }

    QTemporaryDir m_dir;
    QString m_source;
    QString m_target;
    TDataModule1 m_module;
};

TEST_P(RegisterCopyTest, EveryRowIsCopiedFieldByFieldAndTheTargetNumbersOn)
{
    fill();
    const QList<QVariantList> before = dump(m_module);
    ASSERT_EQ(before.size(), 4 + 2 + 1 + 2)
        << "4 machines; 2 directory (one of a deleted machine), 1 FTP, 2 serial rows";

    RegisterCopy::Counts counts;
    RegisterCopy::Problem problem;
    ASSERT_TRUE(RegisterCopy::copy(m_source, m_target, false, counts, problem))
        << problem.error.text().toStdString() << problem.detail.toStdString();
    EXPECT_EQ(counts.machines, 4);
    EXPECT_EQ(counts.pathRows, 2);
    EXPECT_EQ(counts.ftpRows, 1);
    EXPECT_EQ(counts.serialRows, 2);

    TDataModule1 copied;
    ASSERT_TRUE(copied.connectDatabase(m_target)) << copied.errorString().toStdString();
    EXPECT_EQ(dump(copied), before);
    QList<MachineRow> rows;
    ASSERT_TRUE(copied.selectMachines(u"aço"_s, {}, rows));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].Number, u"9"_s);

    // The deleted machine's number is not given again on the target either.
    qint64 id = 0;
    MachineForm form;
    form.Number = u"11"_s;
    form.Description = u"New"_s;
    form.PictureIndex = 1;
    form.ProgramsDir = u"/cnc/"_s;
    form.TransferTypeIndex = 1;
    form.MachineDir = u"/mnt/"_s;
    ASSERT_TRUE(copied.registerMachine(form, id)) << copied.errorString().toStdString();
    EXPECT_GT(id, 5) << "above every key the source gave";
    qint64 sourceNext = 0;
    ASSERT_TRUE(m_module.registerMachine(form, sourceNext));
    EXPECT_EQ(id, sourceNext);

    // Listing for scripts: the same machines in number order.
    const Output listed = run({u"register"_s, u"list"_s, u"--db"_s, m_target, u"--json"_s});
    ASSERT_EQ(listed.status, 0) << listed.err.toStdString();
    const QJsonArray machines = QJsonDocument::fromJson(listed.out.toUtf8()).array();
    ASSERT_EQ(machines.size(), 5) << "4 copied and the new one";
    EXPECT_EQ(machines[0].toObject().value(u"number"_s).toString(), u"10"_s);
    EXPECT_EQ(machines[0].toObject().value(u"description"_s).toString(), u"Torno CNC Ñandú \"B\""_s);
    EXPECT_EQ(machines[2].toObject().value(u"number"_s).toString(), u"3"_s);
    EXPECT_EQ(machines[2].toObject().value(u"type"_s).toString(), u"DIRREDE"_s) << "old codes stay as stored";
    EXPECT_EQ(machines[2].toObject().value(u"programsDir"_s).toString(), u"/cnc/old/"_s);
    EXPECT_EQ(machines[3].toObject().value(u"type"_s).toString(), u"SERIAL232"_s);
    const Output text = run({u"register"_s, u"list"_s, u"--db"_s, m_target});
    ASSERT_EQ(text.status, 0);
    EXPECT_TRUE(text.out.startsWith(u"10\tTorno CNC Ñandú \"B\"\tDIRLOCAL\t/cnc/10/\n"_s)) << text.out.toStdString();
    EXPECT_EQ(text.out.count(u'\n'), 5);
}

TEST_P(RegisterCopyTest, ANonEmptyTargetIsRefusedUnlessReplacedAndABadRowCopiesNothing)
{
    fill();
    RegisterCopy::Counts counts;
    RegisterCopy::Problem problem;
    ASSERT_TRUE(RegisterCopy::copy(m_source, m_target, false, counts, problem));
    TDataModule1 target;
    ASSERT_TRUE(target.connectDatabase(m_target));
    const QList<QVariantList> copied = dump(target);

    // Again: refused, nothing changes.
    const Output refused = run({u"register"_s, u"copy"_s, u"--from"_s, m_source, u"--to"_s, m_target});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              u"vorn-tools register copy: TARGET already holds 9 rows of machines and parameters; "
              "nothing was copied. Add --replace to replace them.\n"_s);
    EXPECT_EQ(dump(target), copied);

    // The source changes; --replace brings the target to it.
    qint64 id = add(u"99"_s, u"Added later"_s, 3);
    ASSERT_GT(id, 0);
    const Output replaced = run({u"register"_s, u"copy"_s, u"--from"_s, m_source, u"--to"_s, m_target, u"--replace"_s});
    EXPECT_EQ(replaced.status, 0) << replaced.err.toStdString();
    EXPECT_EQ(replaced.out, u"Copied 5 machines, 2 directory, 2 FTP and 2 serial parameter rows.\n"_s);
    EXPECT_EQ(dump(target), dump(m_module));

    // A row the target cannot take: named with its table and key; the copy fails as a whole.
    const QList<QVariantList> before = dump(target);
    QSqlQuery bad(m_module.connection());
    if (m_module.backend().kind() == RegisterBackend::Kind::Sqlite) {
        // SQLite keeps what it is given: a text where a port code belongs.
        ASSERT_TRUE(m_module.execute(bad, u"UPDATE \"VORN_SERIAL\" SET \"SERIAL_VELOCIDADE\" = 'fast'"_s, {}));
        const Output failed
            = run({u"register"_s, u"copy"_s, u"--from"_s, m_source, u"--to"_s, m_target, u"--replace"_s});
        EXPECT_EQ(failed.status, 1);
        EXPECT_TRUE(
            failed.err.startsWith(u"vorn-tools register copy: cannot copy VORN_SERIAL row ID_SERIAL=\"1\", "
                                  "column SERIAL_VELOCIDADE \"fast\": not a whole number. Nothing was copied."_s))
            << failed.err.toStdString();
        ASSERT_TRUE(m_module.execute(bad, u"UPDATE \"VORN_SERIAL\" SET \"SERIAL_VELOCIDADE\" = 13"_s, {}));
        ASSERT_TRUE(m_module.execute(bad, u"UPDATE \"VORN_MAQUINAS\" SET \"DATA_CRIACAO\" = '31/12/2024 10:00'"_s, {}));
        const Output date = run({u"register"_s, u"copy"_s, u"--from"_s, m_source, u"--to"_s, m_target, u"--replace"_s});
        EXPECT_EQ(date.status, 1);
        EXPECT_TRUE(date.err.contains(u"VORN_MAQUINAS row ID_MAQUINA=\"1\", column DATA_CRIACAO \"31/12/2024 10:00\": "
                                      "not a date and time"_s))
            << date.err.toStdString();
    } else {
        // The server holds typed values; the file takes anything but a second row with one key.
        problem = {};
        QTemporaryDir other;
        const QString file = other.filePath(u"with-duplicate.db"_s);
        TDataModule1 maker;
        ASSERT_TRUE(maker.createDatabase(file));
        QSqlQuery drop(maker.connection());
        ASSERT_TRUE(maker.execute(drop, u"DROP TABLE \"VORN_FTP\""_s, {}));
        ASSERT_TRUE(maker.execute(drop,
                                  u"CREATE TABLE \"VORN_FTP\" (\"ID_FTP\" INTEGER PRIMARY KEY, \"ID_MAQUINA\" INTEGER "
                                  "CHECK (\"ID_MAQUINA\" < 3), \"FTP_DIR\" TEXT, \"FTP_HOST\" TEXT, \"FTP_USER\" TEXT, "
                                  "\"FTP_PASSWORD\" TEXT, \"FTP_PORT\" TEXT)"_s,
                                  {}));
        maker.disconnectDatabase();
        EXPECT_FALSE(RegisterCopy::copy(m_source, file, false, counts, problem));
        EXPECT_EQ(problem.kind, RegisterCopy::Problem::Kind::Row);
        EXPECT_EQ(problem.table, u"VORN_FTP"_s);
        EXPECT_EQ(problem.keyColumn, u"ID_FTP"_s);
        EXPECT_FALSE(problem.detail.isEmpty());
        TDataModule1 reader;
        ASSERT_TRUE(reader.connectDatabase(file));
        QList<MachineRow> rows;
        ASSERT_TRUE(reader.selectAllMachines(rows));
        EXPECT_TRUE(rows.isEmpty()) << "nothing of the failed copy stays";
    }
    EXPECT_EQ(dump(target), before);

    // Copying a register onto itself is refused before anything is touched.
    EXPECT_FALSE(RegisterCopy::copy(m_source, m_source, true, counts, problem));
    EXPECT_EQ(problem.kind, RegisterCopy::Problem::Kind::SameRegister);
}

INSTANTIATE_TEST_SUITE_P(Directions, RegisterCopyTest,
                         ::testing::Values(std::pair {Engine::Sqlite, Engine::Postgres},
                                           std::pair {Engine::Postgres, Engine::Sqlite},
                                           std::pair {Engine::Sqlite, Engine::Sqlite}),
                         [](const auto &info) {
                             return std::string(TestRegisters::name(info.param.first)) + "To"
                                 + TestRegisters::name(info.param.second);
                         });

TEST(RegisterCommandLine, TheExecutableListsAndRefusesWrongArguments)
{
    Catalogue::current().load(QStringLiteral("EN"));
    QTemporaryDir dir;
    const QString file = dir.filePath(u"shop.db"_s);
    {
        TDataModule1 module;
        ASSERT_TRUE(module.createDatabase(file));
        MachineForm form;
        form.Number = u"1"_s;
        form.Description = u"Mill\twith a tab"_s;
        form.PictureIndex = 1;
        form.ProgramsDir = u"C:\\cnc\\"_s;
        form.TransferTypeIndex = 1;
        form.MachineDir = u"/mnt/"_s;
        qint64 id = 0;
        ASSERT_TRUE(module.registerMachine(form, id));
    }
    QProcess tools;
    tools.start(QStringLiteral(VORN_TOOLS_EXE), {u"register"_s, u"list"_s, u"--db"_s, file});
    ASSERT_TRUE(tools.waitForFinished(60000));
    EXPECT_EQ(tools.exitCode(), 0) << tools.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(tools.readAllStandardOutput()), u"1\tMill\\twith a tab\tDIRLOCAL\tC:\\\\cnc\\\\\n"_s);

    struct Case
    {
        QStringList arguments;
        int status;
        QString error;
    };
    const Case cases[] = {
        {{u"register"_s}, 2, u"vorn-tools register: a command is missing: list or copy"_s},
        {{u"register"_s, u"move"_s}, 2, u"vorn-tools register: unknown command \"move\": list or copy"_s},
        {{u"register"_s, u"list"_s}, 2, u"vorn-tools register: --db SOURCE is missing"_s},
        {{u"register"_s, u"copy"_s, u"--from"_s, file},
         2,
         u"vorn-tools register: --from SOURCE and --to TARGET are both needed"_s},
        {{u"register"_s, u"list"_s, u"--db"_s, dir.filePath(u"none.db"_s)},
         1,
         u"vorn-tools register list: ERROR: File \""_s + dir.filePath(u"none.db"_s)
             + u"\"\nNot a Valid File DB Machines."_s},
        {{u"register"_s, u"list"_s, u"--db"_s, u"postgresql://vorn:secret@localhost/shop"_s},
         1,
         u"vorn-tools register list: ERROR: Database \"localhost/shop\"\nNot a valid machine register database.\n"_s
             + T(u"Msg.Machine.DbAddressHasPassword")},
    };
    for (const Case &c : cases) {
        const Output output = run(c.arguments);
        EXPECT_EQ(output.status, c.status) << c.arguments.join(u' ').toStdString();
        EXPECT_TRUE(output.err.startsWith(c.error)) << output.err.toStdString();
        EXPECT_FALSE(output.err.contains(u"secret"));
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(u"none.db"_s)));
}

} // namespace
