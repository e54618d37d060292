// vorn-dnc: the serial machines of the register served without a window:
// listen mode on every line (remote requests answered, punched programs
// saved), and one-shot sends and receptions for scripts.

#include "dnc/cli/DncCommand.h"
#include "i18n/Catalogue.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        std::fputs(kDncHelp, stdout);
        return CommandLine::kSuccess;
    }
    Catalogue::current().load(QStringLiteral("EN"));

    // SIGTERM and SIGINT reach the event loop through a pipe: the command
    // then ends its transfers cleanly instead of dying in the middle of one.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) {
        std::perror("vorn-dnc");
        return CommandLine::kRefused;
    }
    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &notifier, [] {
        char byte = 0;
        [[maybe_unused]] const auto read = ::read(g_signalPipe[0], &byte, 1);
        stopDncCommand();
    });
    struct sigaction action
    {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);

    return runDncCommand(arguments, QCoreApplication::applicationDirPath(), stdout, stderr);
}
