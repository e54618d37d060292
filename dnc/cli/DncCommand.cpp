/*
 * Runs the vorn-dnc command line. parse turns the arguments into Options, and Context loads the
 * catalogue language, opens the machine register and routes the transfer log into it. runSend,
 * runReceive or a Server then drives one or more DncSession objects inside a local QEventLoop
 * until they finish. Output prints events and errors one line at a time, flushed at once. The
 * shared stopHook is set only while a loop runs, so stopDncCommand reaches whichever session or
 * server is active and lets it end through its finished signal.
 */
#include "dnc/cli/DncCommand.h"

#include "base/Clock.h"
#include "base/IniFile.h"
#include "base/ProgramSettings.h"
#include "base/SettingsKeys.h"
#include "dnc/DncMachines.h"
#include "dnc/DncSession.h"
#include "dnc/ProgramCheck.h"
#include "i18n/Catalogue.h"
#include "machines/TDataModule1.h"
#include "transfer/TransferLog.h"
#include "transfer/TransferLogStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

const char kDncHelp[] = R"(Usage: vorn-dnc COMMAND [OPTIONS]

Serves the serial machines of the machine register: programs sent at the
machine's pace (drip-feed), programs a machine asks for from its own keyboard,
programs a machine punches out saved without anyone at the workstation. Each
machine's line profile (DNC page of the register) says how.

Commands:
  serve   [--machines N,N]
          listens on the line of every serial machine of the register (or of
          the machines numbered N): a remote request is answered with the
          program it names from the machine's program directory; any other
          program is saved there under its program number, first comment or
          the date and time, never over an existing file. One line per event
          on standard output. SIGTERM or SIGINT ends it: a transfer under way
          is cleanly ended and logged, and the exit status is 0.
  send    --machine N FILE [--from-line L] [--check-only] [--force]
          checks FILE against the machine's character set and line length,
          then sends it (from line L: the lines before the first block, the
          restart text, then line L on). With findings it sends only with
          --force; --check-only stops after the check.
  receive --machine N [--out FILE] [--wait SECONDS]
          waits for one program from the machine and saves it as FILE
          (replacing it) or under an automatic name in the program directory;
          --wait gives up when nothing came in that time.

Options of every command:
  --db FILE        the machine register to use instead of [DIRBD] of the settings
  --settings FILE  the settings file instead of VORNTransfer.ini next to vorn-dnc
                   ([DIRBD] for the register, [COMPORTS] for the port devices)
  --help           show this text

Every transfer adds a row to the register's transfer log.

Exit status:
  0  done (serve: stopped by SIGTERM or SIGINT)
  1  a transfer failed, the check found problems, or the register, a machine,
     a line or a file could not be used; the message says which
  2  the command line is wrong
)";

namespace {

// A function-local static shared by every command. It is empty outside a running loop, and
// stopDncCommand calls it only when it is set.
std::function<void()> &stopHook()
{
    static std::function<void()> hook;
    return hook;
}

/// The parsed command line.
struct Options
{
    QString command;
    QString db;
    QString settings;
    QString machine;
    // Empty means every serial machine of the register; parse never stores an empty list from
    // --machines.
    QStringList machines;
    QString file;
    QString out;
    // The default of 1 means the whole file is sent. parse uses the difference from 1 to reject
    // --from-line outside send.
    qint64 fromLine = 1;
    // Stays 0 unless --wait gave a value, and parse only accepts values above 0. runReceive turns
    // it into milliseconds.
    int waitSeconds = 0;
    bool checkOnly = false;
    bool force = false;
};

class Output
{
public:
    Output(std::FILE *out, std::FILE *err)
        : m_out(out)
        , m_err(err)
    { }

    // Each line is flushed at once so that a reader on a pipe sees events as they happen.
    void line(const QString &text) const
    {
        CommandLine::printLine(m_out, text);
        std::fflush(m_out);
    }

    /// An event with its time (UTC) and machine.
    void event(const QString &machine, const QString &text) const
    {
        // Keeps the first 19 characters of the record time text, adds "Z", then the machine label
        // and number.
        line(TransferRecord::timeText(Clock::now()).left(19) + u"Z " + T(u"Msg.Dnc.CliMachine") + machine + u": "
             + text);
    }

    void error(const QString &text) const
    {
        CommandLine::printLine(m_err, u"vorn-dnc: " + text);
        std::fflush(m_err);
    }

private:
    std::FILE *m_out;
    std::FILE *m_err;
};

/// Parses \a arguments; nothing (after saying why) for a wrong command line.
std::optional<Options> parse(const QStringList &arguments, const Output &output)
{
    Options options;
    // Prints the reason with the hint to --help and yields nothing, which runDncCommand turns into
    // kUsageError.
    const auto usage = [&](const QString &text) -> std::optional<Options> {
        output.error(text + T(u"Msg.Dnc.CliSeeHelp"));
        return std::nullopt;
    };
    if (arguments.isEmpty()) {
        return usage(T(u"Msg.Dnc.CliNoCommand"));
    }
    options.command = arguments.front();
    if (options.command != u"serve" && options.command != u"send" && options.command != u"receive") {
        return usage(T(u"Msg.Dnc.CliUnknownCommand") + options.command);
    }
    QStringList files;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // Takes the next argument as the value and moves i past it, so the value is not read again
        // as an option. Any text is accepted, even one starting with "--".
        const auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= arguments.size()) {
                return std::nullopt;
            }
            return arguments.at(++i);
        };
        const auto needs = [&](const QString &name) {
            return usage(T(u"Msg.Dnc.CliNeedsValue") + name);
        };
        if (argument == u"--db" || argument == u"--settings" || argument == u"--machine" || argument == u"--machines"
            || argument == u"--out" || argument == u"--from-line" || argument == u"--wait") {
            const std::optional<QString> given = value();
            if (!given) {
                return needs(argument);
            }
            bool ok = true;
            if (argument == u"--db") {
                options.db = *given;
            } else if (argument == u"--settings") {
                options.settings = *given;
            } else if (argument == u"--machine") {
                options.machine = *given;
            } else if (argument == u"--machines") {
                // Empty pieces are dropped: "3,,7" gives 3 and 7, while "," leaves the list empty
                // and is refused as a bad value.
                options.machines = given->split(u',', Qt::SkipEmptyParts);
                ok = !options.machines.isEmpty();
            } else if (argument == u"--out") {
                options.out = *given;
            } else if (argument == u"--from-line") {
                options.fromLine = given->toLongLong(&ok);
                ok = ok && options.fromLine >= 1;
            } else {
                options.waitSeconds = given->toInt(&ok);
                ok = ok && options.waitSeconds > 0;
            }
            if (!ok) {
                return usage(T(u"Msg.Dnc.CliBadValuePrefix") + argument + u' ' + *given
                             + T(u"Msg.Dnc.CliBadValueSuffix"));
            }
        } else if (argument == u"--check-only") {
            options.checkOnly = true;
        } else if (argument == u"--force") {
            options.force = true;
        } else if (argument.startsWith(u"--")) {
            return usage(T(u"Msg.Dnc.CliUnknownOption") + argument);
        } else {
            files.append(argument);
        }
    }
    // Cross-checks run only after all arguments are read, so each command refuses the options of
    // the others whatever their order. For example, "serve --machine 3" is refused.
    const bool send = options.command == u"send";
    const bool serve = options.command == u"serve";
    if (!serve && options.machine.isEmpty()) {
        return usage(T(u"Msg.Dnc.CliNeedsMachine"));
    }
    if (serve && !options.machine.isEmpty()) {
        return usage(T(u"Msg.Dnc.CliUnknownOption") + u"--machine");
    }
    if (!serve && !options.machines.isEmpty()) {
        return usage(T(u"Msg.Dnc.CliUnknownOption") + u"--machines");
    }
    // send takes exactly one file and the other commands take none.
    if (send ? files.size() != 1 : !files.isEmpty()) {
        return usage(send ? T(u"Msg.Dnc.CliNeedsFile") : T(u"Msg.Dnc.CliUnexpected") + files.join(u' '));
    }
    if (send) {
        options.file = files.front();
    }
    if (!send && (options.checkOnly || options.force || options.fromLine != 1)) {
        return usage(T(u"Msg.Dnc.CliSendOnly"));
    }
    if (options.command != u"receive" && (!options.out.isEmpty() || options.waitSeconds > 0)) {
        return usage(T(u"Msg.Dnc.CliReceiveOnly"));
    }
    return options;
}

/// Everything a command works with: the settings, the register and its log.
class Context
{
public:
    // m_log is built on m_database, which is declared before it and therefore constructed first.
    // The Options and Output held by reference must outlive the context.
    Context(const Options &options, const QString &programDir, const Output &output)
        : m_options(options)
        , m_output(output)
        , m_settingsPath(options.settings.isEmpty() ? settingsPathFor(programDir) : options.settings)
        , m_log(m_database)
    {
        // Events and messages in the language the workstation's program is set to.
        QString language = IniFile(m_settingsPath)
                               .readString(SettingsKeys::kLanguageSection, SettingsKeys::kValue, QStringLiteral("EN"));
        // The settings spell the language "PTBR" while the catalogue knows it as "PT-BR". A
        // language that fails to load falls back to English.
        if (language == u"PTBR") {
            language = QStringLiteral("PT-BR");
        }
        if (!Catalogue::current().load(language)) {
            Catalogue::current().load(QStringLiteral("EN"));
        }
    }

    /// The settings file the program in \a programDir uses: next to it, or in
    /// the user's folder when the program is installed where users cannot write.
    static QString settingsPathFor(const QString &programDir)
    {
        // Joins the transfer settings file name to the directory that settingsDirFor gives for the
        // absolute program directory, passed with a trailing slash.
        const QString dir = settingsDirFor(QDir(programDir).absolutePath() + u'/');
        return QDir(dir).filePath(SettingsKeys::kTransferFile.toString());
    }

    ~Context()
    {
        // Detaches the log store and the failure reporter that open installed, since both point
        // into this object.
        TransferLog::setStore(nullptr);
        TransferLog::setFailureReporter({});
    }

    bool open()
    {
        // --db wins over [DIRBD]. When both are empty, the error names the settings file that was
        // read.
        QString path = m_options.db;
        if (path.isEmpty()) {
            path = IniFile(m_settingsPath).readString(SettingsKeys::kDatabaseSection, SettingsKeys::kValue, QString());
        }
        if (path.isEmpty()) {
            m_output.error(T(u"Msg.Dnc.CliNoRegisterPrefix") + m_settingsPath + T(u"Msg.Dnc.CliNoRegisterSuffix"));
            return false;
        }
        if (!m_database.connectDatabase(path)) {
            m_output.error(m_database.errorString());
            return false;
        }
        // The log is routed here only after the register connected; from then on every transfer
        // writes its row into m_log and logging failures go to standard error.
        TransferLog::setStore(&m_log);
        TransferLog::setFailureReporter([this](const QString &text) { m_output.error(text); });
        // When the serial machines cannot be read, fail() prints m_error and the result is false.
        return DncMachines::serialMachines(m_database, m_machines, &m_error) || fail();
    }

    std::optional<DncLineSetup> setupOf(const QString &number)
    {
        // Both overloads print the reason themselves; callers only turn nothing into kRefused.
        const std::optional<MachineRow> row = DncMachines::findByNumber(m_machines, number, &m_error);
        if (!row) {
            fail();
            return std::nullopt;
        }
        return setupOf(*row);
    }

    std::optional<DncLineSetup> setupOf(const MachineRow &row)
    {
        std::optional<DncLineSetup> setup = DncMachines::lineSetup(m_database, row, m_settingsPath, &m_error);
        if (!setup) {
            fail();
        }
        return setup;
    }

    const QList<MachineRow> &machines() const { return m_machines; }

private:
    bool fail()
    {
        m_output.error(m_error);
        return false;
    }

    const Options &m_options;
    const Output &m_output;
    QString m_settingsPath;
    TDataModule1 m_database;
    TransferLogStore m_log;
    QList<MachineRow> m_machines;
    QString m_error;
};

void connectEvents(DncSession &session, const QString &machine, const Output &output)
{
    // The session is the connection's context, so the lambda goes with the session. The Output it
    // refers to must live longer.
    QObject::connect(&session, &DncSession::event, &session,
                     [&output, machine](const QString &text) { output.event(machine, text); });
}

/// Starts \a session with \a start and runs until it has finished (a signal
/// stops it). Nothing when it did not start; else how it ended.
std::optional<bool> runSession(DncSession &session, const QString &machine, const Output &output,
                               const std::function<bool()> &start)
{
    connectEvents(session, machine, output);
    bool ok = false;
    QEventLoop loop;
    // finished is connected before start is called so an early finish is caught. The hook is set
    // only after a successful start and cleared once the loop returns, because it refers to this
    // local session.
    QObject::connect(&session, &DncSession::finished, &loop, [&](bool done, const QString &) {
        ok = done;
        loop.quit();
    });
    if (!start()) {
        output.error(session.errorString());
        return std::nullopt;
    }
    stopHook() = [&session] {
        session.stop();
    };
    loop.exec();
    stopHook() = nullptr;
    return ok;
}

int runSend(const Options &options, Context &context, const Output &output)
{
    const std::optional<DncLineSetup> setup = context.setupOf(options.machine);
    if (!setup) {
        return CommandLine::kRefused;
    }
    // A report error, such as a file that cannot be read, refuses before any findings are printed.
    // Findings and warnings go to standard output prefixed with the file name.
    const ProgramCheckReport report = checkProgram(options.file, setup->profile, setup->port);
    if (!report.error.isEmpty()) {
        output.error(report.error);
        return CommandLine::kRefused;
    }
    for (const QString &text : report.findingTexts()) {
        output.line(options.file + u": " + text);
    }
    for (const QString &text : report.warnings) {
        output.line(options.file + u": " + T(u"Msg.Dnc.CliWarning") + text);
    }
    if (!report.ok()) {
        output.line(report.summary());
    }
    if (options.checkOnly) {
        // --check-only returns on the report alone and never opens a session.
        return report.ok() ? CommandLine::kSuccess : CommandLine::kRefused;
    }
    if (!report.ok() && !options.force) {
        output.error(T(u"Msg.Dnc.CliRefusedAfterCheck"));
        return CommandLine::kRefused;
    }
    DncSession session;
    const std::optional<bool> ok = runSession(session, setup->machine.Number, output, [&] {
        return session.startSend(*setup, options.file, options.fromLine);
    });
    // A session that did not start and one that ended without success both give kRefused.
    return ok.value_or(false) ? CommandLine::kSuccess : CommandLine::kRefused;
}

int runReceive(const Options &options, Context &context, const Output &output)
{
    const std::optional<DncLineSetup> setup = context.setupOf(options.machine);
    if (!setup) {
        return CommandLine::kRefused;
    }
    DncListenOptions listen;
    // receive never answers requests and stops after one program. A relative --out is taken
    // against the current directory; no --out leaves the naming to the session.
    listen.answerRequests = false;
    listen.once = true;
    listen.outputPath = options.out.isEmpty() ? QString() : QFileInfo(options.out).absoluteFilePath();
    listen.firstByteTimeoutMs = options.waitSeconds * 1000;
    DncSession session;
    bool saved = false;
    // Success is judged by programSaved, not by the flag finished carries, so runSession's result
    // is not used.
    QObject::connect(&session, &DncSession::programSaved, &session, [&saved] { saved = true; });
    runSession(session, setup->machine.Number, output, [&] { return session.startListen(*setup, listen); });
    return saved ? CommandLine::kSuccess : CommandLine::kRefused;
}

/// Listen mode on many lines; a line that fails is opened again a while later.
class Server
{
public:
    Server(Context &context, const Output &output)
        : m_context(context)
        , m_output(output)
    { }

    bool start(const QStringList &numbers)
    {
        QList<MachineRow> rows;
        // With no numbers every serial machine is served. One unknown number ends start before any
        // line is opened.
        if (numbers.isEmpty()) {
            rows = m_context.machines();
        } else {
            for (const QString &number : numbers) {
                QString error;
                const std::optional<MachineRow> row = DncMachines::findByNumber(m_context.machines(), number, &error);
                if (!row) {
                    m_output.error(error);
                    return false;
                }
                rows.append(*row);
            }
        }
        if (rows.isEmpty()) {
            m_output.error(T(u"Msg.Dnc.CliNoSerialMachines"));
            return false;
        }
        for (const MachineRow &row : rows) {
            const std::optional<DncLineSetup> setup = m_context.setupOf(row);
            if (!setup) {
                // A machine whose setup fails is skipped after its reason is printed. start fails
                // only when no session could be started.
                continue; // said why; the other lines are served
            }
            startLine(*setup);
        }
        if (m_sessions.empty()) {
            return false;
        }
        stopHook() = [this] {
            stop();
        };
        return true;
    }

    void stop()
    {
        // The flag is set first so that finished handlers stop scheduling retries. finishIfDone
        // quits at once if nothing is running.
        m_stopping = true;
        for (auto &[number, session] : m_sessions) {
            session->stop();
        }
        finishIfDone();
    }

    int exec()
    {
        // The loop ends only through finishIfDone, which is reached once stop has set m_stopping,
        // so the result is always kSuccess.
        m_loop.exec();
        stopHook() = nullptr;
        return CommandLine::kSuccess;
    }

private:
    void startLine(const DncLineSetup &setup)
    {
        const QString number = setup.machine.Number;
        auto session = std::make_unique<DncSession>();
        DncSession *raw = session.get();
        connectEvents(*raw, number, m_output);
        // The setup is captured by value because the caller's copy does not outlive start. The
        // session itself is the context, so the lambda goes when its session is erased.
        QObject::connect(raw, &DncSession::finished, raw, [this, raw, setup](bool, const QString &) {
            if (m_stopping) {
                finishIfDone();
                return;
            }
            // A line that failed (an adapter pulled out, a port in use) is tried again.
            m_output.event(setup.machine.Number, T(u"Msg.Dnc.EventRetry"));
            // The retry runs after kRetryMs (10 s). It checks again that no stop came and that the
            // line was not restarted meanwhile; with raw as context, the timer dies with the
            // session.
            QTimer::singleShot(kRetryMs, raw, [this, raw, setup] {
                if (!m_stopping && !raw->isRunning()) {
                    raw->startListen(setup);
                }
            });
        });
        // The map owns the session before startListen runs, so handlers that fire meanwhile find
        // it. A failed start erases it, which destroys the session.
        m_sessions[number] = std::move(session);
        if (!raw->startListen(setup)) {
            m_output.error(T(u"Msg.Dnc.MachinePrefix") + number + u": " + raw->errorString());
            m_sessions.erase(number);
        }
    }

    void finishIfDone()
    {
        // An empty map also counts as done and quits the loop.
        for (const auto &[number, session] : m_sessions) {
            if (session->isRunning()) {
                return;
            }
        }
        m_loop.quit();
    }

    static constexpr int kRetryMs = 10000;

    Context &m_context;
    const Output &m_output;
    std::map<QString, std::unique_ptr<DncSession>> m_sessions;
    bool m_stopping = false;
    QEventLoop m_loop;
};

} // namespace

void stopDncCommand()
{
    if (stopHook()) {
        stopHook()();
    }
}

int runDncCommand(const QStringList &arguments, const QString &programDir, std::FILE *out, std::FILE *err)
{
    // parse admits only serve, send and receive, so any command left after send and receive is
    // serve.
    const Output output(out, err);
    const std::optional<Options> options = parse(arguments, output);
    if (!options) {
        return CommandLine::kUsageError;
    }
    Context context(*options, programDir, output);
    if (!context.open()) {
        return CommandLine::kRefused;
    }
    if (options->command == u"send") {
        return runSend(*options, context, output);
    }
    if (options->command == u"receive") {
        return runReceive(*options, context, output);
    }
    Server server(context, output);
    if (!server.start(options->machines)) {
        return CommandLine::kRefused;
    }
    return server.exec();
}
