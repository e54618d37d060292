#pragma once

#include "machines/CurrentMachine.h"
#include "machines/MachineForm.h"
#include "machines/MachineRow.h"
#include "machines/RegisterBackend.h"
#include "machines/RegisterError.h"
#include "machines/SqliteConnection.h"
#include "machines/TransferParameters.h"

#include <QElapsedTimer>
#include <QList>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QSqlDatabase;
class QSqlError;

struct ProgramSettings;

/// The machine register's database access: owns the connection to the
/// machine database and runs every statement of the register. The database is
/// an SQLite file that several workstations may share, or a PostgreSQL
/// database on a server (the location is then a postgresql:// URL); the
/// statements are the same on both, the differences live in RegisterBackend.
/// The program creates one, named DataModule1, right after the main window;
/// each instance has connections of its own, so several can be open at once.
///
/// Every value reaches a statement as a bound parameter. Each operation
/// returns false on failure and describes it in error() (errorString() in the
/// current language). An operation that finds the register locked by another
/// workstation waits for it (SQLite in steps, see LockWait; PostgreSQL in the
/// server up to the same limits) and then fails as Locked. The register
/// window's writes run in one transaction each: all or nothing. A server
/// connection that breaks fails the operation as ConnectionLost; the next
/// operation connects again.
class TDataModule1
{
public:
    TDataModule1();
    ~TDataModule1();
    TDataModule1(const TDataModule1 &) = delete;
    TDataModule1 &operator=(const TDataModule1 &) = delete;

    /// How long an operation waits for another workstation's lock on the
    /// register before it fails as Locked, and how often it looks again.
    struct LockWait
    {
        std::chrono::milliseconds reads {5000};
        std::chrono::milliseconds writes {15000};
        std::chrono::milliseconds step {100};
    };
    void setLockWait(const LockWait &wait) { m_lockWait = wait; }
    const LockWait &lockWait() const { return m_lockWait; }

    /// What the windows do while an operation waits for a lock: \a started
    /// when it first finds the register locked, \a step after each further
    /// step of the wait, \a ended when that operation is over. Each may be empty.
    struct LockWaitHooks
    {
        std::function<void()> started;
        std::function<void()> step;
        std::function<void()> ended;
    };
    void setLockWaitHooks(LockWaitHooks hooks) { m_lockWaitHooks = std::move(hooks); }

    /// Runs \a hook right before createDatabase() makes its file: the moment at
    /// which another workstation may make the same file. Tests stand a peer in there.
    void setBeforeCreateHook(std::function<void(const QString &path)> hook) { m_beforeCreate = std::move(hook); }

    /// The file a fresh installation uses: "VORNMachines.db" in \a settingsDir,
    /// the folder of the settings files (ProgramSettings::settingsDir()).
    static QString defaultDatabasePath(const QString &settingsDir);
    /// True when \a location is a server URL ("postgresql://…") rather than a file.
    static bool isServerLocation(QStringView location);

    // --- Connection ----------------------------------------------------

    /// Connects at start-up. With a DIRBD key in the settings file, opens
    /// settings.DatabasePath (never creating it). Without one (a fresh
    /// installation), uses defaultDatabasePath(), creates it with an empty
    /// register when it does not exist, writes its path to DIRBD/VALUE and
    /// into settings.DatabasePath.
    bool connectAtStartup(ProgramSettings &settings);

    /// Opens an existing database file; never creates one. A missing or
    /// unreadable file fails with a text naming the path and the reason, and
    /// the connection stays closed. A server URL connects to that database:
    /// an empty one gets the register's tables when \a makeEmptyServerRegister
    /// (two workstations doing so at once make them once) and is refused
    /// otherwise; one holding other tables is refused.
    bool connectDatabase(const QString &path, bool makeEmptyServerRegister = true);

    /// Creates a new database file holding the empty register. The file is
    /// made exclusively: when it exists, or appears meanwhile, nothing is
    /// opened and the failure's reason is DbFileExists. On a later failure only
    /// the still empty file this call made is removed.
    bool createDatabase(const QString &path);

    void disconnectDatabase();
    bool isConnected() const;
    /// The path or URL of the open database, empty when closed.
    QString databasePath() const { return m_path; }
    /// The open database as messages name it (a URL without a password).
    QString displayName() const;
    /// The network file system the open database lies on ("NFS", "CIFS/SMB", …),
    /// empty when it is local or none is open.
    QString networkFileSystem() const { return m_networkFileSystem; }

    /// Checks a candidate file on a connection of its own: true only for an
    /// SQLite database holding the four tables with their columns. Otherwise
    /// errorString() is the invalid-database message naming \a path. The
    /// file is opened read-only and never created. A server URL passes when
    /// its database holds the register or nothing at all; otherwise the
    /// message names the database and why (unreachable, refused, other tables).
    bool probeDatabase(const QString &path);

    /// Switches to another database file (probe it first): writes \a path to
    /// DIRBD/VALUE of the settings file and settings.DatabasePath, then
    /// reconnects. When the settings file cannot be written nothing changes.
    bool switchDatabase(const QString &path, ProgramSettings &settings);

    /// The last operation's failure, and its text in the current language.
    const RegisterError &error() const { return m_error; }
    QString errorString() const { return m_error.text(); }

    /// The report of the last failed connection, composed from the current
    /// text table: a connection made before the table was loaded can be
    /// reported in the chosen language later.
    QString connectionFailure() const { return m_connectionFailure.text(); }

    // --- Statements ----------------------------------------------------

    /// The machine list: machines whose description and number contain the
    /// trimmed filters without regard to the case of any letter ("%" and "_"
    /// are wildcards; an empty filter imposes nothing), ordered by number as
    /// text, again without regard to case.
    bool selectMachines(const QString &descriptionFilter, const QString &numberFilter, QList<MachineRow> &rows);
    /// Every machine, ordered by number as text (the chooser list).
    bool selectAllMachines(QList<MachineRow> &rows);
    /// One machine by identifier; \a row is empty when there is none.
    bool selectMachine(qint64 id, std::optional<MachineRow> &row);
    /// Deletes a machine's row; its parameter rows stay. Fails as MachineGone
    /// when the machine is no longer there (deleted on another workstation).
    bool deleteMachine(qint64 id);

    /// The machine's parameter row in one table; empty when there is none.
    bool selectPathParameters(qint64 id, std::optional<PathParameters> &row);
    bool selectFtpParameters(qint64 id, std::optional<FtpParameters> &row);
    bool selectSerialParameters(qint64 id, std::optional<SerialParameters> &row);

    /// Appends a machine row from the trimmed texts, both dates now, and gives
    /// back the identifier the database assigned.
    bool appendMachine(const QString &number, const QString &description, const QString &transferType, int picture,
                       const QString &programsDir, qint64 &newId);
    /// Updates a machine row with the texts as given and the change date now;
    /// fails when the machine is no longer in the register.
    bool updateMachine(qint64 id, const QString &number, const QString &description, const QString &transferType,
                       int picture, const QString &programsDir);

    bool insertPathParameters(qint64 id, const PathParameters &values);
    bool updatePathParameters(qint64 id, const PathParameters &values);
    bool insertFtpParameters(qint64 id, const FtpParameters &values);
    bool updateFtpParameters(qint64 id, const FtpParameters &values);
    bool insertSerialParameters(qint64 id, const SerialParameters &values);
    bool updateSerialParameters(qint64 id, const SerialParameters &values);

    // --- Operations of the register window and the transfers -------------

    /// The rows of another table that go with a machine's save, written by
    /// the caller's statements inside the save's transaction, given the
    /// machine's identifier; false undoes the whole save.
    using AlongsideRows = std::function<bool(qint64 id)>;

    /// Registers the machine of a validated form: its row with trimmed texts,
    /// then the parameter row of its type, values as typed, then \a alongside
    /// when given. All rows are written or none is (\a newId is then 0).
    bool registerMachine(const MachineForm &form, qint64 &newId, const AlongsideRows &alongside = {});

    /// Saves a validated form over machine \a id: the row with the texts as
    /// typed, then the parameter row of its type, updated when the machine has
    /// one in that table and inserted otherwise. Rows in the other parameter
    /// tables stay as they are. The rows are written together or not at all.
    /// With \a readChange (the DATA_ALTERACAO read when the machine was
    /// opened), a machine whose change date differs now was changed on another
    /// workstation meanwhile: nothing is written and the failure is
    /// ChangedElsewhere, carrying the date it has now (save with that one to
    /// replace it after all). \a alongside, when given, runs last in the same
    /// transaction.
    bool saveMachine(qint64 id, const MachineForm &form, const std::optional<QDateTime> &readChange = std::nullopt,
                     const AlongsideRows &alongside = {});

    /// Fills a form from machine \a id and its parameter row: the type list
    /// from the code ("DIRREDE" shows as network directory, an unknown code as
    /// blank), list positions from the codes (a code outside its list, or a
    /// port name not in it, leaves the blank entry). A missing row gives an
    /// empty form, a missing parameter row empty parameters. \a changedAt, when
    /// given, receives the machine's DATA_ALTERACAO (invalid when it has none).
    bool readMachineForm(qint64 id, MachineForm &form, QDateTime *changedAt = nullptr);

    /// Reads the parameters of the machine's transfer type into \a machine
    /// (MachineDir, the FTP fields or the serial fields, codes as decimal
    /// text); a missing parameter row gives empty texts. Other types read
    /// nothing.
    bool readTransferParameters(CurrentMachine &machine);

    // --- For stores that keep their tables in the register ----------------

    /// The engine of the open register: DDL types, quoting and the statement
    /// pieces that differ between SQLite and PostgreSQL.
    const RegisterBackend &backend() const { return *m_backend; }
    /// The register's connection; run statements through execute().
    QSqlDatabase connection() const;
    /// Prepares and runs \a statement on \a query (made on connection()) with
    /// \a values bound in order. On failure error() says why: Locked,
    /// ConnectionLost (the next operation reconnects) or the layer's text.
    bool execute(QSqlQuery &query, const QString &statement, const QVariantList &values);
    /// Runs \a statements as one write transaction: all of their changes or
    /// none. The write lock is taken first, waiting for other workstations; a
    /// transaction that cannot begin runs nothing.
    bool inTransaction(const std::function<bool()> &statements);
    /// Runs one statement of a store of the register's other tables (the DNC
    /// line profiles, the transfer log) as an operation of its own, with the
    /// same lock waits and failure reports as the register's own statements:
    /// false on failure, described in error(). \a write marks a statement that
    /// changes the register (it may wait longer for a lock).
    bool runStatement(QSqlQuery &query, const QString &statement, const QVariantList &values, bool write);
    /// A query object on this connection, for runStatement() and execute().
    QSqlQuery newQuery() const;

private:
    enum class Access { Read, Write };
    /// One operation of the register, from its first statement to its end:
    /// how long it may wait for a lock, and where that wait ends.
    class Operation;

    QSqlDatabase database() const;
    /// Opens the main connection to \a location and prepares it for the register's statements.
    bool openRegister(const QString &location, RegisterError &failure);
    bool connectServer(const QString &url, bool makeRegister);
    bool probeServer(const QString &url, const RegisterBackend &backend);
    /// Opens the lost connection again, once per operation.
    bool reconnect();
    /// Describes the failure of a statement: a lost connection, a lock conflict or the layer's text.
    bool failed(const QSqlError &error);
    QString likeFilter(QStringView column) const;
    QString orderByNumber() const;
    /// Inside a write transaction: false (ChangedElsewhere, MachineGone) unless
    /// machine \a id still has the change date \a readChange; its row stays locked.
    bool unchangedSince(qint64 id, const QDateTime &readChange);
    /// Fails a connection with \a failure.
    bool connectionFailed(const RegisterError &failure);
    /// Asked by SQLite while a statement finds the register locked.
    bool waitForLock(int attempt);
    bool readMachines(const QString &sql, const QVariantList &values, QList<MachineRow> &rows);
    bool appendMachineWithParameters(const MachineForm &form, qint64 &newId);
    bool updateMachineWithParameters(qint64 id, const MachineForm &form);

    QString m_connection;
    QString m_probeConnection;
    std::unique_ptr<RegisterBackend> m_backend;
    QString m_path;
    QString m_displayName;
    QString m_networkFileSystem;
    RegisterError m_error;
    RegisterError m_connectionFailure;

    LockWait m_lockWait;
    LockWaitHooks m_lockWaitHooks;
    SqliteConnection::BusyHandler m_busyHandler;
    int m_operationDepth = 0;
    Access m_access = Access::Read;
    bool m_waiting = false; ///< the current operation has found the register locked
    bool m_gaveUp = false; ///< and has waited as long as it may
    bool m_inWaitStep = false; ///< the windows are running their step of a wait
    bool m_connectionLost = false; ///< the server connection broke; the next operation reconnects
    bool m_reconnectTried = false; ///< this operation already tried (or must not try) to reconnect
    RegisterError m_reconnectFailure;
    QElapsedTimer m_waitClock;
    std::function<void(const QString &)> m_beforeCreate;
};
