// The machine register with 1,000 machines on each engine: the machine list
// loaded and filtered 100 times, and 8 workstations registering 100 machines
// each at the same time.
#include "i18n/Catalogue.h"
#include "machines/TDataModule1.h"
#include "support/TestRegisters.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

using TestRegisters::Engine;

namespace {

// kMachines are filled in by loads() and later subtracted from the row counts in writers();
// kWriters threads each register kEachWriter machines.
constexpr int kMachines = 1000;
constexpr int kLoads = 100;
constexpr int kWriters = 8;
constexpr int kEachWriter = 100;

bool g_failed = false;

// Flushes after each verdict, so results appear as they are produced; any failure makes the exit
// code 1.
void verdict(bool pass, const QString &text)
{
    std::printf("%s: %s\n", pass ? "PASS" : "FAIL", qPrintable(text));
    std::fflush(stdout);
    g_failed = g_failed || !pass;
}

// Accented words let the filters "ção" and "PRECI" match non-ASCII text.
const QStringList kWords = {QStringLiteral("Torno"),        QStringLiteral("Fresadora"),  QStringLiteral("Centro"),
                            QStringLiteral("Usinagem"),     QStringLiteral("PRECISÃO"),   QStringLiteral("Ação"),
                            QStringLiteral("Retífica"),     QStringLiteral("Pórtico"),    QStringLiteral("Mill"),
                            QStringLiteral("Lathe"),        QStringLiteral("Horizontal"), QStringLiteral("Vertical"),
                            QStringLiteral("Eletroerosão"), QStringLiteral("Robô"),       QStringLiteral("Célula")};

// A fixed form for index i. Every seventh number gets "M-", and the description joins words i % 15
// and (i / 3) % 15 with i % 97. For i = 10 that is number "10" and description "Lathe Usinagem
// 10"; i = 14 gives "M-14".
MachineForm machine(int i)
{
    MachineForm form;
    form.Number = (i % 7 == 0 ? QStringLiteral("M-") : QString()) + QString::number(i);
    form.Description
        = kWords[i % kWords.size()] + u' ' + kWords[(i / 3) % kWords.size()] + u' ' + QString::number(i % 97);
    form.PictureIndex = 1 + i % 7;
    form.ProgramsDir = u"/srv/cnc/programs/" + QString::number(i) + u'/';
    form.TransferTypeIndex = 1 + i % 4;
    form.MachineDir = u"/mnt/machines/" + QString::number(i) + u'/';
    form.FtpHost = u"10.0.0." + QString::number(i % 250);
    form.FtpPort = QStringLiteral("21");
    form.FtpUser = QStringLiteral("cnc");
    form.FtpPassword = QStringLiteral("cnc");
    form.FtpDirectory = QStringLiteral("/programs/");
    form.ComPortIndex = 1 + i % 12;
    form.SpeedIndex = 7;
    form.DataBitsIndex = 4;
    form.ParityIndex = 3;
    form.StopBitsIndex = 2;
    form.FlowIndex = 3;
    return form;
}

void loads(Engine engine, const QString &location, qint64 limitMs)
{
    TDataModule1 module;
    if (!module.connectDatabase(location)) {
        verdict(false, u"cannot open " + location + u": " + module.errorString());
        return;
    }
    QElapsedTimer fill;
    fill.start();
    {
        // All kMachines appends and their path parameters run in one transaction; the first
        // failure returns false and the round of loads is skipped.
        const bool ok = module.inTransaction([&] {
            for (int i = 0; i < kMachines; ++i) {
                qint64 id = 0;
                const MachineForm form = machine(i);
                if (!module.appendMachine(form.Number, form.Description, QStringLiteral("DIRLOCAL"), form.PictureIndex,
                                          form.ProgramsDir, id)
                    || !module.insertPathParameters(id, form.pathParameters())) {
                    return false;
                }
            }
            return true;
        });
        if (!ok) {
            verdict(false, u"filling failed: " + module.errorString());
            return;
        }
    }
    std::printf("%s: %d machines registered in %lld ms\n", TestRegisters::name(engine), kMachines,
                static_cast<long long>(fill.elapsed()));

    // Each round: the whole list, then the list filtered as a user types.
    const QStringList filters
        = {QString(), QStringLiteral("ção"), QStringLiteral("PRECI"), QStringLiteral("torno 1"), QStringLiteral("m")};
    std::vector<qint64> times;
    QList<MachineRow> rows;
    int listed = 0;
    for (int round = 0; round < kLoads; ++round) {
        // Five filters in turn, and every tenth round (round % 10 == 9) also gets the number
        // filter "1". Rounds 0, 5, 10 and so on with no number give the whole list.
        const QString filter = filters[round % filters.size()];
        const QString number = round % 10 == 9 ? QStringLiteral("1") : QString();
        QElapsedTimer timer;
        timer.start();
        if (!module.selectMachines(filter, number, rows)) {
            verdict(false, u"listing failed: " + module.errorString());
            return;
        }
        // Stored in microseconds, then divided by 1000 for milliseconds with fractions.
        times.push_back(timer.nsecsElapsed() / 1000);
        if (filter.isEmpty() && number.isEmpty()) {
            listed = int(rows.size());
        }
    }
    std::sort(times.begin(), times.end());
    // With 100 sorted times the median is element 50 and the worst is the last.
    const double median = double(times[times.size() / 2]) / 1000.0;
    const double worst = double(times.back()) / 1000.0;
    // Passes only if the unfiltered list returned all kMachines rows and even the slowest load
    // stayed within limitMs.
    verdict(listed == kMachines && worst <= double(limitMs),
            QString::asprintf("%s: %d loads of the machine list (whole and filtered, %d rows whole): median %.2f ms, "
                              "slowest %.2f ms (target <= %lld ms each)",
                              TestRegisters::name(engine), kLoads, listed, median, worst,
                              static_cast<long long>(limitMs)));
}

void writers(Engine engine, const QString &location)
{
    // Each thread writes only the slots of its own index, and they are read only after every join,
    // so no locking is needed.
    std::vector<int> successes(kWriters, 0);
    std::vector<int> locked(kWriters, 0);
    std::vector<QString> otherFailures(kWriters);
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        // Each thread opens its own connection. Its numbers 10000 + w * 100 + i never overlap
        // another thread's: w = 7, i = 99 gives 10799.
        threads.emplace_back([&, w] {
            TDataModule1 module;
            if (!module.connectDatabase(location)) {
                otherFailures[w] = module.errorString();
                return;
            }
            const QString lockedText = u"ERROR: The machine register \"" + module.displayName() + u"\" is locked";
            for (int i = 0; i < kEachWriter; ++i) {
                qint64 id = 0;
                MachineForm form = machine(10000 + w * kEachWriter + i);
                // Each attempt either succeeds, counts as a locked refusal whose message starts
                // with lockedText, or stops that thread with its message recorded.
                if (module.registerMachine(form, id)) {
                    ++successes[w];
                } else if (module.error().kind() == RegisterError::Kind::Locked
                           && module.errorString().startsWith(lockedText)) {
                    ++locked[w];
                } else {
                    otherFailures[w] = module.errorString();
                    return;
                }
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    const qint64 elapsed = timer.elapsed();
    int succeeded = 0;
    int refused = 0;
    QString failure;
    for (int w = 0; w < kWriters; ++w) {
        succeeded += successes[w];
        refused += locked[w];
        if (!otherFailures[w].isEmpty()) {
            failure = otherFailures[w];
        }
    }
    TDataModule1 reader;
    qint64 stored = -1;
    qint64 parameters = -1;
    if (reader.connectDatabase(location)) {
        QSqlQuery query(reader.connection());
        if (reader.execute(query, QStringLiteral("SELECT COUNT(*) FROM \"VORN_MAQUINAS\""), {}) && query.next()) {
            // Machine rows minus those filled by loads(), leaving the rows added by the writers.
            stored = query.value(0).toLongLong() - kMachines;
        }
        QSqlQuery rows(reader.connection());
        if (reader.execute(rows,
                           QStringLiteral("SELECT (SELECT COUNT(*) FROM \"VORN_PATH\") + (SELECT COUNT(*) FROM "
                                          "\"VORN_FTP\") + (SELECT COUNT(*) FROM \"VORN_SERIAL\")"),
                           {})
            && rows.next()) {
            // Rows of the three parameter tables minus kMachines. The check below expects this to
            // equal the successful registrations, one parameter row for each.
            parameters = rows.value(0).toLongLong() - kMachines;
        }
    }
    // Refused attempts must leave no rows. On SQLite, every attempt must either succeed or be
    // refused as locked; on the other engine, all 800 must succeed.
    const bool pass = failure.isEmpty() && stored == succeeded && parameters == succeeded
        && (engine == Engine::Sqlite ? succeeded + refused == kWriters * kEachWriter
                                     : succeeded == kWriters * kEachWriter);
    verdict(pass,
            QString::asprintf("%s: %d writers x %d registrations in %lld ms: %d succeeded, %d refused as "
                              "locked, %lld machines and %lld parameter rows stored%s%s",
                              TestRegisters::name(engine), kWriters, kEachWriter, static_cast<long long>(elapsed),
                              succeeded, refused, static_cast<long long>(stored), static_cast<long long>(parameters),
                              failure.isEmpty() ? "" : "; failure: ", qPrintable(failure)));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The locked check in writers() matches English wording, so the English catalogue is loaded
    // before any register is opened.
    Catalogue::current().load(QStringLiteral("EN"));
    QTemporaryDir dir;
    for (const Engine engine : {Engine::Sqlite, Engine::Postgres}) {
        const TestRegisters::Location made = TestRegisters::makeRegister(engine, dir.path());
        // An engine whose register cannot be made is reported as a failure and skipped.
        if (made.location.isEmpty()) {
            verdict(false, QString::fromLatin1(TestRegisters::name(engine)) + u": no register: " + made.why);
            continue;
        }
        // The slowest load may take up to 50 ms on SQLite and 100 ms on the other engine.
        loads(engine, made.location, engine == Engine::Sqlite ? 50 : 100);
        writers(engine, made.location);
    }
    return g_failed ? 1 : 0;
}
