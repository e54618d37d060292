/*
 * Starts a private PostgreSQL cluster for the test process and hands out fresh databases on it.
 * shared() finds the server programs and, under root, checks for a postgres account. It then calls
 * setUp, which makes a temporary folder, starts the watchdog, runs initdb, adds a password rule to
 * pg_hba.conf and calls start; statics keep the result, so only the first call does this work.
 * Every server program goes through runTool, which wraps it in runuser when m_runAs is set and
 * records failures in m_error. createDatabase connects as the trusted superuser over the folder's
 * socket and returns a URL built by url.
 */
#include "support/PostgresServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QUrl>
#include <QVersionNumber>

#include <memory>
#include <pwd.h>
#include <unistd.h>

namespace {

/// The folder holding initdb, pg_ctl and postgres: on the PATH, or Debian's
/// versioned folder (the newest when there are several).
QString serverBinaries()
{
    // A copy of initdb on the PATH counts only if pg_ctl sits beside it; otherwise the versioned
    // folders are searched.
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("initdb"));
    if (!onPath.isEmpty() && QFileInfo::exists(QFileInfo(onPath).dir().filePath(QStringLiteral("pg_ctl")))) {
        return QFileInfo(onPath).absolutePath();
    }
    QString best;
    QVersionNumber bestVersion;
    const QDir root(QStringLiteral("/usr/lib/postgresql"));
    // Numeric comparison picks the newest: with folders 9.6 and 16 both holding all three
    // programs, 16 wins; an empty result means none qualified.
    for (const QString &version : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString bin = root.filePath(version + u"/bin");
        const QVersionNumber number = QVersionNumber::fromString(version);
        if (QFileInfo::exists(bin + u"/initdb") && QFileInfo::exists(bin + u"/pg_ctl")
            && QFileInfo::exists(bin + u"/postgres") && number > bestVersion) {
            best = bin;
            bestVersion = number;
        }
    }
    return best;
}

/// Where ctest's generous per-test timeout meets a loaded two-core machine.
constexpr int kStartSeconds = 180;

std::unique_ptr<PostgresServer> &instance()
{
    static std::unique_ptr<PostgresServer> server;
    return server;
}

// The socket folder serves as the URL host, so its slashes must be encoded, /tmp/x becoming
// %2Ftmp%2Fx.
QString percentEncoded(const QString &text)
{
    return QString::fromUtf8(QUrl::toPercentEncoding(text));
}

} // namespace

QString PostgresServer::user()
{
    return QStringLiteral("vorn_test");
}

QString PostgresServer::passwordUser()
{
    return QStringLiteral("vorn_password");
}

PostgresServer *PostgresServer::shared(Status &status, QString *why)
{
    // These statics make the first call's outcome final: a Missing or Failed result is reported
    // again on later calls without a new attempt.
    static Status outcome = Status::Missing;
    static QString reason;
    static bool tried = false;
    if (!tried) {
        tried = true;
        std::unique_ptr<PostgresServer> server(new PostgresServer);
        const QString binaries = serverBinaries();
        if (binaries.isEmpty()) {
            outcome = Status::Missing;
            reason = QStringLiteral("PostgreSQL server programs (initdb, pg_ctl, postgres) are not installed; "
                                    "scripts/setup.sh installs Debian's postgresql package");
        } else if (::geteuid() == 0 && !::getpwnam("postgres")) {
            outcome = Status::Missing;
            reason = QStringLiteral("running as root, and there is no \"postgres\" user to run the server as "
                                    "(Debian's postgresql package creates it)");
        } else {
            server->m_binaries = binaries;
            if (server->setUp(&reason)) {
                outcome = Status::Running;
                // Ownership moves to instance() only on success; on failure the local pointer's
                // destructor removes whatever folder setUp made.
                instance() = std::move(server);
                // Stopped before the process ends, even after a failed test.
                std::atexit([] { instance().reset(); });
            } else {
                outcome = Status::Failed;
            }
        }
    }
    status = outcome;
    if (why) {
        *why = reason;
    }
    return outcome == Status::Running ? instance().get() : nullptr;
}

bool PostgresServer::runTool(const QString &tool, const QStringList &arguments, int timeoutSeconds)
{
    QString program = m_binaries + u'/' + tool;
    QStringList args = arguments;
    // Under root the call becomes runuser -u postgres -- <binaries>/<tool> <arguments>.
    if (!m_runAs.isEmpty()) {
        args.prepend(program);
        args = QStringList {QStringLiteral("-u"), m_runAs, QStringLiteral("--")} + args;
        program = QStandardPaths::findExecutable(
            QStringLiteral("runuser"),
            {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
        if (program.isEmpty()) {
            m_error = QStringLiteral("runuser is not installed");
            return false;
        }
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The server's own messages in English, whatever the machine's locale.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_MESSAGES"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    process.start(program, args);
    // A timeout, a crash and a nonzero exit all count as failure; the merged output goes into
    // m_error, and the process is killed and briefly awaited so none is left running.
    if (!process.waitForFinished(timeoutSeconds * 1000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        m_error = tool + u" failed (" + QString::number(process.exitCode()) + u"): "
            + QString::fromLocal8Bit(process.readAll()).trimmed();
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    return true;
}

bool PostgresServer::setUp(QString *why)
{
    // mkdtemp replaces the XXXXXX in place, so pattern afterwards holds the folder's real name.
    QByteArray pattern = QByteArrayLiteral("/tmp/vorn-pg-XXXXXX");
    if (!::mkdtemp(pattern.data())) {
        *why = QStringLiteral("cannot make a temporary folder");
        return false;
    }
    m_folder = QString::fromLocal8Bit(pattern);
    if (::geteuid() == 0) {
        m_runAs = QStringLiteral("postgres");
        const passwd *account = ::getpwnam("postgres");
        // initdb runs as postgres and makes the data folder inside this one, so this folder must
        // belong to that account first.
        if (::chown(pattern.constData(), account->pw_uid, account->pw_gid) != 0) {
            *why = u"cannot give " + m_folder + u" to the postgres user";
            return false;
        }
    }
    // Each process its own port as well as its own folder.
    m_port = 20000 + int(::getpid() % 40000);
    // Started before initdb, so even a crash during setup leaves no folder or server behind; the
    // port just chosen lies in 20000 to 59999, a pid of 12345 giving 32345.
    startWatchdog();
    if (!runTool(QStringLiteral("initdb"),
                 {QStringLiteral("-D"), m_folder + u"/data", QStringLiteral("-U"), user(), QStringLiteral("-A"),
                  QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                  QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync")},
                 kStartSeconds)) {
        *why = m_error;
        return false;
    }
    // One role must give a password, as a shop's server asks of the program:
    // the first matching line of pg_hba.conf decides.
    QFile hba(m_folder + u"/data/pg_hba.conf");
    if (!hba.open(QIODevice::ReadOnly)) {
        *why = u"cannot read " + hba.fileName();
        return false;
    }
    // The whole file is read and then rewritten with the new rule as its first line, ahead of the
    // trust rules initdb wrote.
    const QByteArray rules = hba.readAll();
    hba.close();
    if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || hba.write("local all " + passwordUser().toUtf8() + " scram-sha-256\n" + rules) < 0) {
        *why = u"cannot write " + hba.fileName();
        return false;
    }
    hba.close();
    if (!start()) {
        *why = m_error;
        return false;
    }
    return true;
}

void PostgresServer::startWatchdog()
{
    // Stops the server and removes the folder once this process is gone, however it ended.
    const QString pgCtl = m_binaries + u"/pg_ctl";
    const QString asUser = m_runAs.isEmpty() ? QString() : u"runuser -u " + m_runAs + u" -- ";
    // The loop checks every 2 seconds with kill -0 until this pid is gone; paths are single-quoted
    // for the shell and, under root, pg_ctl runs through runuser.
    const QString script = u"while kill -0 " + QString::number(::getpid()) + u" 2>/dev/null; do sleep 2; done; "
        + asUser + u"'" + pgCtl + u"' -D '" + m_folder + u"/data' stop -m immediate >/dev/null 2>&1; rm -rf '"
        + m_folder + u"'";
    QProcess::startDetached(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
}

bool PostgresServer::start()
{
    // An empty listen_addresses leaves only the socket in the folder; fsync, synchronous commit
    // and full-page writes are off for speed, as the data is thrown away.
    const QString options = u"-k " + m_folder + u" -p " + QString::number(m_port)
        + u" -c listen_addresses= -c fsync=off -c synchronous_commit=off -c full_page_writes=off"
          u" -c shared_buffers=16MB -c dynamic_shared_memory_type=mmap -c max_connections=60";
    // pg_ctl waits up to kStartSeconds itself; runTool allows 30 more, so pg_ctl's own timeout
    // message is the one reported.
    m_running = runTool(QStringLiteral("pg_ctl"),
                        {QStringLiteral("-D"), m_folder + u"/data", QStringLiteral("-l"), m_folder + u"/server.log",
                         QStringLiteral("-w"), QStringLiteral("-t"), QString::number(kStartSeconds),
                         QStringLiteral("-o"), options, QStringLiteral("start")},
                        kStartSeconds + 30);
    if (!m_running) {
        QFile log(m_folder + u"/server.log");
        if (log.open(QIODevice::ReadOnly)) {
            m_error += u"\nserver log:\n" + QString::fromLocal8Bit(log.readAll().right(4000));
        }
    }
    return m_running;
}

bool PostgresServer::stop()
{
    if (!m_running) {
        return true;
    }
    // A failed pg_ctl leaves m_running true, so a later stop() tries again; the result is true
    // once the server is known to be down.
    m_running
        = !runTool(QStringLiteral("pg_ctl"),
                   {QStringLiteral("-D"), m_folder + u"/data", QStringLiteral("-m"), QStringLiteral("fast"),
                    QStringLiteral("-w"), QStringLiteral("-t"), QString::number(kStartSeconds), QStringLiteral("stop")},
                   kStartSeconds + 30);
    return !m_running;
}

PostgresServer::~PostgresServer()
{
    if (m_running) {
        // Immediate mode with a 60-second cap ends the server quickly at process exit; the folder
        // is removed whether or not the server ran.
        runTool(QStringLiteral("pg_ctl"),
                {QStringLiteral("-D"), m_folder + u"/data", QStringLiteral("-m"), QStringLiteral("immediate"),
                 QStringLiteral("-w"), QStringLiteral("stop")},
                60);
    }
    if (!m_folder.isEmpty()) {
        QDir(m_folder).removeRecursively();
    }
}

QString PostgresServer::url(const QString &name) const
{
    return u"postgresql://" + user() + u'@' + percentEncoded(m_folder) + u':' + QString::number(m_port) + u'/' + name;
}

QString PostgresServer::createDatabase()
{
    const QString name = u"vorn_" + QString::number(++m_databases);
    const QString connection = u"vorn-test-admin-" + QString::number(m_databases);
    bool ok = false;
    {
        // The admin connection goes to the built-in postgres database, since the new one does not
        // exist yet.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        db.setHostName(m_folder);
        db.setPort(m_port);
        db.setUserName(user());
        db.setDatabaseName(QStringLiteral("postgres"));
        if (!db.open()) {
            m_error = u"cannot connect to the test server: " + db.lastError().text();
        } else {
            QSqlQuery query(db);
            ok = query.exec(u"CREATE DATABASE " + name + u" TEMPLATE template0 ENCODING 'UTF8'");
            if (!ok) {
                m_error = query.lastError().text();
            }
        }
        db.close();
    }
    // The block above has already destroyed the QSqlDatabase handle, which must be out of use
    // before removeDatabase.
    QSqlDatabase::removeDatabase(connection);
    return ok ? url(name) : QString();
}
