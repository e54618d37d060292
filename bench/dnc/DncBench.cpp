// bench_dnc: a drip-feed of a 10 MB program through vorn-dnc to a scripted
// machine that empties its 256-byte buffer at 11,520 bytes a second (what a
// 115,200 baud 8N1 line carries), sending XOFF at 224 bytes and XON at 128.
// The line runs at the register's fastest speed (256,000 baud): a line no
// faster than the machine can never fill its buffer, so the machine would
// wait at every byte whatever the sender did.
//
// Targets: after the first second the machine's buffer never runs empty (the
// times the scripted machine itself was too late with its XON are shown
// apart: that is the benchmark's process, not the sender); no
// XOFF is followed by more than the 10 bytes the profile allows; vorn-dnc's
// CPU time stays below 10 % of the transfer time.
//
// bench_dnc [MEGABYTES]   (10 by default; the run takes about 91 s a megabyte)

#include "dnc/DncProfileStore.h"
#include "i18n/Catalogue.h"
#include "machines/TDataModule1.h"
#include "support/ScriptedMachine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

namespace {

double childCpuSeconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

const char *verdict(bool pass)
{
    return pass ? "PASS" : "FAIL";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    Catalogue::current().load(QStringLiteral("EN"));
    const qint64 megabytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const QString vornDnc = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(VORN_DNC_RELATIVE));

    QTemporaryDir dir;
    ScriptedMachine machine;
    if (!dir.isValid() || !machine.isOpen()) {
        std::fprintf(stderr, "bench_dnc: no temporary folder or pseudo-terminal\n");
        return 1;
    }
    const QString programs = dir.filePath(QStringLiteral("programs/"));
    QDir().mkpath(programs);
    const QByteArray text = ScriptedMachine::sampleProgram(megabytes * 1024 * 1024);
    const QString path = QDir(programs).filePath(QStringLiteral("O4711.nc"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size()) {
        return 1;
    }
    out.close();
    // The line sends CR LF for LF: that is what the machine receives.
    const qint64 lineBytes = text.size() + text.count('\n');

    TDataModule1 database;
    if (!database.createDatabase(dir.filePath(QStringLiteral("register.db")))) {
        std::fprintf(stderr, "bench_dnc: %s\n", qPrintable(database.errorString()));
        return 1;
    }
    qint64 id = 0;
    database.appendMachine(QStringLiteral("1"), QStringLiteral("Mill"), QStringLiteral("SERIAL232"), 1, programs, id);
    database.insertSerialParameters(id, {15, 4, 3, 2, 0, 4, QStringLiteral("COM1")}); // 256000 8N1, XON/XOFF
    DncProfile profile;
    profile.dripFeed = true;
    profile.bytesAfterXoff = 10;
    DncProfileStore(database).save(id, profile);
    const QString settings = dir.filePath(QStringLiteral("VORNTransfer.ini"));
    QFile ini(settings);
    ini.open(QIODevice::WriteOnly);
    ini.write("[DIRBD]\nVALUE=" + database.databasePath().toUtf8()
              + "\n[COMPORTS]\nCOM1=" + machine.devicePath().toUtf8() + "\n");
    ini.close();
    database.disconnectDatabase();

    ScriptedMachine::Flow flow;
    flow.capacity = 256;
    flow.highWater = 224;
    flow.lowWater = 128;
    flow.emptyRate = 11520;
    machine.start(flow, lineBytes, false);

    std::printf("bench_dnc: %lld MB drip-feed to a machine emptying 11,520 bytes/s, line 256,000 baud\n",
                static_cast<long long>(megabytes));
    std::fflush(stdout);
    const double cpuBefore = childCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    QProcess sender;
    sender.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sender.start(vornDnc,
                 {QStringLiteral("send"), QStringLiteral("--machine"), QStringLiteral("1"), path,
                  QStringLiteral("--settings"), settings});
    if (!sender.waitForStarted(10000) || !sender.waitForFinished(-1)) {
        std::fprintf(stderr, "bench_dnc: vorn-dnc did not run\n");
        return 1;
    }
    const double seconds = double(clock.elapsed()) / 1000.0;
    const double cpu = childCpuSeconds() - cpuBefore;
    ScriptedMachine::waitFor([&] { return machine.counts().received >= lineBytes; }, std::chrono::seconds(10));
    machine.stop();
    const ScriptedMachine::Counts counts = machine.counts();

    const bool complete = sender.exitCode() == 0 && counts.received == lineBytes;
    // Starving after an XON the machine itself sent late is this process's
    // lateness (it shares the workstation's cores), not the sender's.
    const int starved = counts.starvations - counts.starvationsAfterLateXon;
    const bool fed = starved == 0;
    const bool bounded = counts.maxOvershoot <= profile.bytesAfterXoff;
    const double cpuShare = 100.0 * cpu / seconds;
    std::printf("transfer          %.1f s, %lld bytes on the line, %.0f bytes/s, exit %d: %s\n", seconds,
                static_cast<long long>(counts.received), double(counts.received) / seconds, sender.exitCode(),
                verdict(complete));
    std::printf("starvation        %d times empty after the first second with the machine's XON on time"
                " (%d more after an XON the machine sent late, at most %.1f ms late; %.3f s empty in all): %s\n",
                starved, counts.starvationsAfterLateXon, counts.latestXonMs, counts.starvedSeconds, verdict(fed));
    std::printf("XOFF overshoot    at most %d bytes after %d XOFFs (limit %d): %s\n", counts.maxOvershoot, counts.xoffs,
                profile.bytesAfterXoff, verdict(bounded));
    std::printf("fullest buffer    %.0f of 256 bytes\n", counts.maxLevel);
    std::printf("vorn-dnc CPU      %.2f s = %.2f %% of the transfer time (target < 10 %%): %s\n", cpu, cpuShare,
                verdict(cpuShare < 10.0));
    return complete && fed && bounded && cpuShare < 10.0 ? 0 : 1;
}
