#pragma once

#include <QString>
#include <QStringList>

/// A PostgreSQL server of this test process, started by the tests themselves:
/// a cluster made with initdb in a temporary folder of its own and started
/// with pg_ctl, listening only on a Unix socket in that folder (no system
/// service, no TCP port). Each test takes a fresh database from it.
///
/// The server refuses to run as root, so under root (as CI runs) initdb and
/// the server run as the "postgres" user that Debian's package creates, in a
/// folder owned by that user; the test process connects over the socket.
/// Several test processes may run at once: each has its own folder and port.
/// The server stops when the process ends, and a watchdog started with it
/// stops it and removes the folder should the process die first.
class PostgresServer
{
public:
    enum class Status {
        Running,
        Missing, ///< the server programs (or the postgres user under root) are not there: tests skip
        Failed, ///< they are there but the server did not start: tests fail
    };

    /// The process's server, made and started on first use. \a why says what
    /// is missing or what failed when the result is not Running.
    static PostgresServer *shared(Status &status, QString *why);

    /// A new empty UTF8 database; its URL ("postgresql://…", no password), or
    /// empty with the reason in lastError().
    QString createDatabase();
    /// The URL of database \a name on this server.
    QString url(const QString &name) const;

    /// Stops the server at once, as a crash or a shutdown of the machine would.
    bool stop();
    /// Starts it again with its data.
    bool start();
    bool isRunning() const { return m_running; }

    /// The folder of the socket (the host of a connection) and the port.
    QString socketDirectory() const { return m_folder; }
    int port() const { return m_port; }
    /// The role the tests connect as (a superuser; local connections are trusted).
    static QString user();
    /// A role that must give its password (scram-sha-256) when it exists; tests create it.
    static QString passwordUser();
    QString lastError() const { return m_error; }

    ~PostgresServer();
    PostgresServer(const PostgresServer &) = delete;
    PostgresServer &operator=(const PostgresServer &) = delete;

private:
    PostgresServer() = default;
    /// Runs one of the server programs, as the postgres user under root.
    bool runTool(const QString &tool, const QStringList &arguments, int timeoutSeconds);
    bool setUp(QString *why);
    void startWatchdog();

    QString m_binaries;
    QString m_folder;
    QString m_runAs; ///< "postgres" under root, else empty
    int m_port = 0;
    bool m_running = false;
    int m_databases = 0;
    QString m_error;
};
