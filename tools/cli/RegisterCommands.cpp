/*
 * Handles the "register" subcommand of vorn-tools. runRegisterCommand claims only arguments whose
 * first entry is "register". It prints the help on --help or -h anywhere; otherwise it loads the
 * English catalogue, parses a Command and dispatches to list or copy. parse() throws UsageError
 * for a wrong command line, which becomes a message, a hint and exit status 2. list and copy write
 * their output to out and their failures to err, and return 0 or 1 themselves.
 */
#include "tools/cli/RegisterCommands.h"

#include "base/CommandLine.h"
#include "i18n/Catalogue.h"
#include "machines/RegisterCopy.h"
#include "machines/TDataModule1.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using CommandLine::UsageError;

// These values are the exit statuses promised at the end of the help text.
enum ExitStatus {
    kSuccess = 0,
    kFailed = 1,
    kUsageError = 2,
};

const char kHelp[] = R"(Usage: vorn-tools register list --db SOURCE [--json]
       vorn-tools register copy --from SOURCE --to TARGET [--replace]

A register is an SQLite file (a path) or a PostgreSQL database, written as
postgresql://user@host:port/database (the password comes from ~/.pgpass or
PGPASSWORD; a URL that holds one is refused).

list   prints the machines of SOURCE ordered by number, one a line: number,
       description, transfer type and program directory separated by tabs
       (a tab, line break or "\" inside a value is written \t, \n, \\).
       --json prints one JSON array of objects with id, number, description,
       type and programsDir.
copy   copies every machine with its parameter rows from SOURCE to TARGET,
       keys and values as stored (an old "DIRREDE" stays "DIRREDE"). A missing
       TARGET file is created; an empty server database gets the register's
       tables. A TARGET that holds machines or parameter rows is refused unless
       --replace, which replaces them. The copy is one transaction: a row that
       cannot be copied is reported with its table and key and nothing is
       written.

Exit status: 0 done; 1 a register could not be read or written, or the copy
was refused; 2 the command line is wrong.
)";

struct Command
{
    QString verb;
    QString db;
    QString from;
    QString to;
    bool json = false;
    bool replace = false;
};

Command parse(const QStringList &arguments)
{
    // Entry 0 is "register" and entry 1 the verb.
    if (arguments.size() < 2) {
        throw UsageError {QStringLiteral("a command is missing: list or copy")};
    }
    Command command;
    command.verb = arguments.at(1);
    if (command.verb != u"list" && command.verb != u"copy") {
        throw UsageError {u"unknown command \"" + command.verb + u"\": list or copy"};
    }
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        // value() consumes the next argument by advancing i, so the loop skips it. A missing or
        // empty next entry is a usage error, but "--db --json" takes "--json" as the database.
        const auto value = [&]() {
            if (i + 1 >= arguments.size() || arguments.at(i + 1).isEmpty()) {
                throw UsageError {arg + u" needs a value"};
            }
            return arguments.at(++i);
        };
        // Each option is accepted only with its own verb, so "--json" given to copy is reported as
        // unexpected. A repeated option keeps its last value.
        if (arg == u"--db" && command.verb == u"list") {
            command.db = value();
        } else if (arg == u"--json" && command.verb == u"list") {
            command.json = true;
        } else if (arg == u"--from" && command.verb == u"copy") {
            command.from = value();
        } else if (arg == u"--to" && command.verb == u"copy") {
            command.to = value();
        } else if (arg == u"--replace" && command.verb == u"copy") {
            command.replace = true;
        } else {
            throw UsageError {u"unexpected argument \"" + arg + u'"'};
        }
    }
    // Required options are checked only after every argument has been read.
    if (command.verb == u"list" && command.db.isEmpty()) {
        throw UsageError {QStringLiteral("--db SOURCE is missing")};
    }
    if (command.verb == u"copy" && (command.from.isEmpty() || command.to.isEmpty())) {
        throw UsageError {QStringLiteral("--from SOURCE and --to TARGET are both needed")};
    }
    return command;
}

QString escaped(QString value)
{
    // Backslashes are doubled first so that the backslashes added by the later replacements are
    // not doubled again: a tab becomes "\t", not "\\t".
    value.replace(u'\\', QStringLiteral("\\\\"));
    value.replace(u'\t', QStringLiteral("\\t"));
    value.replace(u'\n', QStringLiteral("\\n"));
    value.replace(u'\r', QStringLiteral("\\r"));
    return value;
}

int list(const Command &command, std::FILE *out, std::FILE *err)
{
    TDataModule1 module;
    QList<MachineRow> rows;
    // A probe first: an empty server database is no register to list, and is left untouched.
    if (!module.probeDatabase(command.db) || !module.connectDatabase(command.db, false)
        || !module.selectAllMachines(rows)) {
        CommandLine::printLine(err, u"vorn-tools register list: " + module.errorString());
        return kFailed;
    }
    if (command.json) {
        QJsonArray machines;
        for (const MachineRow &row : rows) {
            // The JSON form also carries the Id, which the text form leaves out.
            machines.append(QJsonObject {{QStringLiteral("id"), row.Id},
                                         {QStringLiteral("number"), row.Number},
                                         {QStringLiteral("description"), row.Description},
                                         {QStringLiteral("type"), row.TransferType},
                                         {QStringLiteral("programsDir"), row.ProgramsDir}});
        }
        // An empty register still prints an array, whereas the text form prints nothing.
        std::fputs(QJsonDocument(machines).toJson(QJsonDocument::Indented).constData(), out);
        return kSuccess;
    }
    for (const MachineRow &row : rows) {
        CommandLine::printLine(out,
                               escaped(row.Number) + u'\t' + escaped(row.Description) + u'\t'
                                   + escaped(row.TransferType) + u'\t' + escaped(row.ProgramsDir));
    }
    return kSuccess;
}

QString shown(const QVariant &value)
{
    // A NULL is written without quotes, so it cannot be mistaken for the text "NULL", which is
    // quoted.
    return value.isNull() ? QStringLiteral("NULL") : u'"' + value.toString() + u'"';
}

int copy(const Command &command, std::FILE *out, std::FILE *err)
{
    RegisterCopy::Counts counts;
    RegisterCopy::Problem problem;
    // On success, the counts of copied machines and of each kind of parameter row are printed to
    // out.
    if (RegisterCopy::copy(command.from, command.to, command.replace, counts, problem)) {
        CommandLine::printLine(out,
                               u"Copied " + QString::number(counts.machines) + u" machines, "
                                   + QString::number(counts.pathRows) + u" directory, "
                                   + QString::number(counts.ftpRows) + u" FTP and " + QString::number(counts.serialRows)
                                   + u" serial parameter rows.");
        return kSuccess;
    }
    const QString prefix = QStringLiteral("vorn-tools register copy: ");
    using Kind = RegisterCopy::Problem::Kind;
    switch (problem.kind) {
    case Kind::SameRegister:
        CommandLine::printLine(err, prefix + u"SOURCE and TARGET are the same register.");
        break;
    case Kind::Source:
        CommandLine::printLine(err, prefix + u"SOURCE: " + problem.error.text());
        break;
    case Kind::Target:
        CommandLine::printLine(err, prefix + u"TARGET: " + problem.error.text());
        break;
    case Kind::TargetNotEmpty:
        CommandLine::printLine(
            err,
            prefix + u"TARGET already holds " + QString::number(problem.targetRows)
                + u" rows of machines and parameters; nothing was copied. Add --replace to replace them.");
        break;
    case Kind::Row:
        CommandLine::printLine(
            err,
            prefix + u"cannot copy " + problem.table + u" row " + problem.keyColumn + u'=' + shown(problem.key)
                + (problem.column.isEmpty() ? QString() : u", column " + problem.column + u' ' + shown(problem.value))
                + u": " + problem.detail + u". Nothing was copied.");
        break;
    case Kind::Write:
    // Write errors and a problem with no kind share the generic message.
    case Kind::None:
        CommandLine::printLine(err, prefix + problem.error.text() + u"\nNothing was copied.");
        break;
    }
    return kFailed;
}

} // namespace

std::optional<int> runRegisterCommand(const QStringList &arguments, std::FILE *out, std::FILE *err)
{
    if (arguments.isEmpty() || arguments.first() != u"register") {
        return std::nullopt;
    }
    // Help is checked before parsing, so "-h" anywhere, even as an option value, prints the help
    // and succeeds.
    if (arguments.contains(u"--help") || arguments.contains(u"-h")) {
        std::fputs(kHelp, out);
        return kSuccess;
    }
    // Loaded before parsing and running, so any catalogue text printed during the command is
    // English.
    Catalogue::current().load(QStringLiteral("EN"));
    try {
        const Command command = parse(arguments);
        // parse() has already limited the verb to list or copy.
        return command.verb == u"list" ? list(command, out, err) : copy(command, out, err);
    } catch (const UsageError &usage) {
        CommandLine::printLine(err, u"vorn-tools register: " + usage.message);
        CommandLine::printLine(err, QStringLiteral("Try 'vorn-tools register --help'."));
        return kUsageError;
    }
}
