// bench_send_check: the serial send window checks a 200 MB program before
// the send (a profile with the ISO 840 character set and one lower-case
// letter near the program's end) while a 10 ms timer measures how long the
// window's event loop ever went without turning.
//
// Targets: the window never stands still for more than 100 ms while it
// checks; the check finds the letter. The check's own time is shown.
//
// bench_send_check [MEGABYTES]   (200 by default)

#include "dnc/ProgramCheck.h"
#include "i18n/Catalogue.h"
#include "machines/CurrentMachine.h"
#include "support/FakeWorkbench.h"
#include "support/ScriptedDialogs.h"
#include "support/ScriptedMachine.h"
#include "transfer/TForm_Transfer_SERIAL232.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    Catalogue::current().load(QStringLiteral("EN"));
    const qint64 megabytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench_send_check: no temporary folder\n");
        return 1;
    }
    const QString path = dir.filePath(QStringLiteral("BIG.nc"));
    {
        QByteArray program = ScriptedMachine::sampleProgram(megabytes * 1024 * 1024);
        const qsizetype at = program.lastIndexOf("G1");
        program[at] = 'g';
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(program) != program.size()) {
            std::fprintf(stderr, "bench_send_check: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }

    DncProfile profile;
    profile.characterSet = DncCharacterSet::Iso840;
    SerialPortSettings line;
    line.baudRate = 115200;
    QElapsedTimer alone;
    alone.start();
    const ProgramCheckReport direct = checkProgram(path, profile, line);
    const double aloneSeconds = double(alone.nsecsElapsed()) / 1e9;

    FakeWorkbench workbench;
    workbench.settingsValue.ProgramDir = dir.path() + QLatin1Char('/');
    ScriptedDialogs dialogs; // the question is answered No: nothing is sent
    TForm_Transfer_SERIAL232 window(workbench);
    window.setProfileLoader([&](const CurrentMachine &, DncProfile &out, QString *) {
        out = profile;
        return true;
    });
    CurrentMachine machine;
    machine.Id = QStringLiteral("1");
    machine.SerialPort = QStringLiteral("COM1");
    machine.SerialSpeed = QStringLiteral("13");
    window.prepareSend(machine, path);

    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    });
    clock.start();
    tick.start();
    window.findChild<QPushButton *>(QStringLiteral("BitBtn1"))->click();
    const qint64 clickTook = clock.elapsed();
    longestGap = std::max(longestGap, clickTook);
    lastTick = clickTook;
    while (dialogs.shown().isEmpty() && clock.elapsed() < 600000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    const double windowSeconds = double(clock.elapsed()) / 1000.0;
    tick.stop();

    const bool found = !dialogs.shown().isEmpty() && dialogs.shown().front().text.contains(QStringLiteral("lower-case"))
        && direct.findingCount == 1;
    const bool responsive = longestGap <= 100;
    std::printf("program: %lld MB\n", static_cast<long long>(megabytes));
    std::printf("check alone: %.2f s (%.0f MB/s)\n", aloneSeconds, double(megabytes) / aloneSeconds);
    std::printf("check from the window until the question: %.2f s\n", windowSeconds);
    std::printf("longest time the window's events stood still: %lld ms (target <= 100 ms): %s\n",
                static_cast<long long>(longestGap), responsive ? "PASS" : "FAIL");
    std::printf("the check found the lower-case letter: %s\n", found ? "PASS" : "FAIL");
    return responsive && found ? 0 : 1;
}
