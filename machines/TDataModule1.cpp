/*
 * Keeps the program's single connection to the machine register, a file or a server, and runs
 * every read and write of machines and their transfer parameters through execute(). Each public
 * call opens an Operation; the outermost one resets the lock-wait and reconnect state and fixes
 * whether the read or the write wait limit applies, and the busy handler calls waitForLock() with
 * that state. Failures land in m_error as a RegisterError: failed() sorts a layer error into a
 * lost connection, a lock or the layer's own text, and a lost connection is retried at most once
 * per operation. Writes that belong together run inside inTransaction(), which begins, commits or
 * rolls back.
 */
#include "machines/TDataModule1.h"

#include "base/Clock.h"
#include "base/IniFile.h"
#include "base/Messages.h"
#include "base/ProgramSettings.h"
#include "base/SettingsKeys.h"
#include "i18n/Catalogue.h"
#include "machines/MachineSchema.h"
#include "machines/NetworkFileSystem.h"
#include "machines/RegisterLocation.h"
#include "machines/SerialCodes.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <initializer_list>
#include <sys/stat.h>

using namespace MachineSchema;

namespace {

/// A text value that is stored as text, never as NULL.
QVariant text(const QString &value)
{
    // A null QString is bound as an empty text, so these columns get text rather than NULL.
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

QString nextConnectionName(QStringView role)
{
    // Shared by every module and atomic, so names such as "vorn-machines-main-1" and
    // "vorn-machines-probe-2" stay unique in QSqlDatabase's registry.
    static std::atomic<int> counter {0};
    return u"vorn-machines-" + role.toString() + u'-' + QString::number(++counter);
}

/// The named connection, made for \a backend's driver: a connection of
/// another driver is closed and made anew.
QSqlDatabase connectionFor(const QString &name, const RegisterBackend &backend)
{
    {
        // The inner block ends this handle's life before removeDatabase(), which expects no handle
        // to the connection to remain in use.
        QSqlDatabase existing = QSqlDatabase::database(name, false);
        if (existing.isValid() && existing.driverName() == backend.driverName()) {
            // The same driver keeps the connection under its name; it is only closed so that the
            // caller opens it with the new location's settings.
            existing.close();
            return existing;
        }
        existing.close();
    }
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase::removeDatabase(name);
    }
    return QSqlDatabase::addDatabase(backend.driverName(), name);
}

QString parameterSelect(const RegisterBackend &backend, QStringView table, QStringView key)
{
    Q_UNUSED(backend);
    // A machine may have several parameter rows; ordering by the row's key with LIMIT 1 reads the
    // same one every time.
    return MachineSchema::statement(
        {u"SELECT * FROM ", q(table), u" WHERE ", q(kIdMaquina), u" = ? ORDER BY ", q(key), u" LIMIT 1"});
}

/// A list position for a stored code: the code itself when it is in its list, else the blank entry.
int positionOf(int code, bool inList)
{
    // positionOf(3, true) gives 3; a code its list does not know gives 0.
    return inList ? code : 0;
}

/// Which file a path names, to tell the file a call made from one put in its place.
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity &) const = default;
};

// Device and inode identify the file itself, so a file that replaced the one made under the same
// path compares unequal to it while the two differ in these numbers.
std::optional<FileIdentity> identityOf(const QString &path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return std::nullopt;
    }
    return FileIdentity {info.st_dev, info.st_ino};
}

} // namespace

class TDataModule1::Operation
{
public:
    // Only the outermost Operation resets the state, so a nested call such as appendMachine()
    // inside inTransaction() shares one lock wait and one reconnect attempt; a nested write raises
    // the access to Write, a nested read never lowers it.
    Operation(TDataModule1 &module, Access access)
        : m_module(module)
    {
        if (m_module.m_operationDepth++ == 0) {
            m_module.m_access = access;
            m_module.m_waiting = false;
            m_module.m_gaveUp = false;
            m_module.m_reconnectTried = false;
        } else if (access == Access::Write) {
            m_module.m_access = Access::Write;
        }
    }

    ~Operation()
    {
        // The ended hook runs only at the outermost end and only after a wait began, pairing it
        // with the started hook in waitForLock().
        if (--m_module.m_operationDepth == 0 && m_module.m_waiting) {
            m_module.m_waiting = false;
            if (m_module.m_lockWaitHooks.ended) {
                m_module.m_lockWaitHooks.ended();
            }
        }
    }

    Operation(const Operation &) = delete;
    Operation &operator=(const Operation &) = delete;

private:
    TDataModule1 &m_module;
};

// Starts with the SQLite backend and registers the main connection at once; openRegister() later
// picks the backend per location. m_busyHandler captures this, so the module must outlive every
// connection it is installed on.
TDataModule1::TDataModule1()
    : m_connection(nextConnectionName(u"main"))
    , m_probeConnection(nextConnectionName(u"probe"))
    , m_backend(RegisterBackend::create(RegisterBackend::Kind::Sqlite))
    , m_busyHandler([this](int attempt) { return waitForLock(attempt); })
{
    QSqlDatabase::addDatabase(m_backend->driverName(), m_connection);
}

TDataModule1::~TDataModule1()
{
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::database(m_probeConnection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
    // The probe connection is added only by the first probe, so it may be absent.
    if (QSqlDatabase::contains(m_probeConnection)) {
        QSqlDatabase::removeDatabase(m_probeConnection);
    }
}

QString TDataModule1::defaultDatabasePath(const QString &settingsDir)
{
    QString dir = settingsDir;
    // An empty directory gives the bare "VORNMachines.db", relative to the working directory;
    // "/data" gives "/data/VORNMachines.db".
    if (!dir.isEmpty() && !dir.endsWith(u'/')) {
        dir += u'/';
    }
    return dir + u"VORNMachines.db";
}

bool TDataModule1::isServerLocation(QStringView location)
{
    return RegisterLocation::isServerAddress(location);
}

QSqlDatabase TDataModule1::database() const
{
    return QSqlDatabase::database(m_connection, false);
}

QSqlDatabase TDataModule1::connection() const
{
    return database();
}

QString TDataModule1::displayName() const
{
    return m_displayName;
}

bool TDataModule1::waitForLock(int attempt)
{
    Q_UNUSED(attempt);
    // The first look of a wait starts the clock; m_waiting is cleared only when the outermost
    // operation ends, so one limit covers all statements of the operation.
    if (!m_waiting) {
        m_waiting = true;
        m_waitClock.start();
        // Only an operation has an end at which the windows are told the wait is over.
        if (m_operationDepth > 0 && m_lockWaitHooks.started) {
            m_lockWaitHooks.started();
        }
    }
    const std::chrono::milliseconds limit = m_access == Access::Write ? m_lockWait.writes : m_lockWait.reads;
    // Each look sleeps one step but never past the limit: with a limit of 5000 ms and a step of
    // 250, at 1200 ms elapsed it sleeps 250, at 4900 it sleeps 100, and at 5000 it gives up, so
    // SQLite fails the statement as busy and failed() reports a lock.
    const qint64 left = qint64(limit.count()) - m_waitClock.elapsed();
    if (left <= 0) {
        m_gaveUp = true;
        return false;
    }
    QThread::msleep(ulong(qBound<qint64>(1, qint64(m_lockWait.step.count()), left)));
    if (m_operationDepth > 0 && m_lockWaitHooks.step) {
        // Marks that the hook runs while SQLite is still inside a statement; execute() refuses
        // statements until it returns.
        m_inWaitStep = true;
        m_lockWaitHooks.step();
        m_inWaitStep = false;
    }
    return true;
}

bool TDataModule1::openRegister(const QString &location, RegisterError &failure)
{
    // The backend follows the location, so switching between a file and a server changes the
    // driver, and connectionFor() remakes the connection for it.
    m_backend = RegisterBackend::forLocation(location);
    QSqlDatabase db = connectionFor(m_connection, *m_backend);
    if (!m_backend->open(db, location, false, failure)) {
        return false;
    }
    // The session gets the busy handler and the read wait; when preparing fails the connection is
    // closed again, so isConnected() stays false.
    if (!m_backend->prepareSession(db, location, {&m_busyHandler, m_lockWait.reads}, failure)) {
        db.close();
        return false;
    }
    // Path and display name are set only on success; a failed open leaves them as
    // disconnectDatabase() cleared them.
    m_path = location;
    m_displayName = m_backend->displayName(location);
    m_connectionLost = false;
    m_reconnectFailure = {};
    return true;
}

bool TDataModule1::connectionFailed(const RegisterError &failure)
{
    // A lock that outlasted the wait says more than the layer's text.
    m_connectionFailure = m_gaveUp && !failure.path().isEmpty() ? RegisterError::locked(failure.path()) : failure;
    m_error = m_connectionFailure;
    // Always false, so callers return it directly.
    return false;
}

bool TDataModule1::connectDatabase(const QString &path, bool makeEmptyServerRegister)
{
    // The whole connect is one write operation, so the schema upgrade waits as long as any write.
    Operation operation(*this, Access::Write);
    // The previous register is dropped first: a failed connect leaves none open.
    disconnectDatabase();
    m_error = {};
    if (isServerLocation(path)) {
        return connectServer(path.trimmed(), makeEmptyServerRegister);
    }
    // Checked before opening so each case gets its own catalogue reason; the open itself never
    // creates a missing file.
    if (path.trimmed().isEmpty()) {
        return connectionFailed(RegisterError::openFailedFor(path, u"Msg.Machine.DbNoPath"));
    }
    const QFileInfo info(path);
    if (!info.exists()) {
        return connectionFailed(RegisterError::openFailedFor(path, u"Msg.Machine.DbFileMissing"));
    }
    if (!info.isFile() || !info.isReadable()) {
        return connectionFailed(RegisterError::openFailedFor(path, u"Msg.Machine.DbFileUnreadable"));
    }
    if (RegisterError failure; !openRegister(path, failure)) {
        return connectionFailed(failure);
    }
    QSqlDatabase db = database();
    // upgrade() reads the file first, so a file that is no database fails here.
    if (QString reason; !MachineSchema::upgrade(db, *m_backend, &reason)) {
        disconnectDatabase();
        return connectionFailed(RegisterError::openFailed(path, reason));
    }
    m_networkFileSystem = NetworkFileSystem::of(path);
    return true;
}

bool TDataModule1::connectServer(const QString &url, bool makeRegister)
{
    if (RegisterError failure; !openRegister(url, failure)) {
        return connectionFailed(failure);
    }
    // Kept apart because disconnectDatabase() clears m_displayName, which the messages below still
    // need.
    const QString shown = m_displayName;
    QSqlDatabase db = database();
    QString reason;
    bool created = false;
    // An empty database becomes a register: the first workstation pointed at it makes the tables.
    if (makeRegister && !MachineSchema::createIfEmpty(db, *m_backend, created, &reason)) {
        disconnectDatabase();
        return connectionFailed(RegisterError::openFailed(shown, reason));
    }
    if (!created) {
        if (!MachineSchema::matches(db, *m_backend, &reason)) {
            disconnectDatabase();
            // An empty reason means the tables could be read but are not a register's.
            return connectionFailed(reason.isEmpty()
                                        ? RegisterError::openFailedFor(shown, u"Msg.Machine.DbNotARegister")
                                        : RegisterError::openFailed(shown, reason));
        }
        if (!MachineSchema::upgrade(db, *m_backend, &reason)) {
            disconnectDatabase();
            return connectionFailed(RegisterError::openFailed(shown, reason));
        }
    }
    return true;
}

bool TDataModule1::createDatabase(const QString &path)
{
    Operation operation(*this, Access::Write);
    disconnectDatabase();
    m_error = {};
    // The backend is made for the path, since the module's backend still belongs to the last
    // location.
    if (isServerLocation(path)) {
        // A server database is made by its administrator; connecting fills an empty one.
        return connectionFailed(RegisterError::openFailedFor(RegisterBackend::forLocation(path)->displayName(path),
                                                             u"Msg.Machine.DbFileExists"));
    }
    if (m_beforeCreate) {
        m_beforeCreate(path);
    }
    // Made exclusively: a file that exists, or another workstation made a
    // moment ago, is neither opened nor, on a failure, removed.
    QFile file(path);
    // NewOnly refuses an existing file; an OpenError with the file present reads as DbFileExists,
    // which connectAtStartup() takes as another workstation's file, and any other failure keeps
    // QFile's text.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        return connectionFailed(file.error() == QFileDevice::OpenError && QFileInfo::exists(path)
                                    ? RegisterError::openFailedFor(path, u"Msg.Machine.DbFileExists")
                                    : RegisterError::openFailed(path, file.errorString()));
    }
    file.close();
    // Taken right after making the file, to tell it from a file put at the same path later.
    const std::optional<FileIdentity> made = identityOf(path);

    RegisterError failure;
    if (openRegister(path, failure)) {
        QSqlDatabase db = database();
        QString reason;
        if (MachineSchema::create(db, *m_backend, &reason)) {
            m_networkFileSystem = NetworkFileSystem::of(path);
            return true;
        }
        disconnectDatabase();
        failure = RegisterError::openFailed(path, reason);
    }
    // Only the empty file made above goes: one another workstation has
    // written its register into since then stays.
    if (made && identityOf(path) == made && QFileInfo(path).size() == 0) {
        QFile::remove(path);
    }
    return connectionFailed(failure);
}

bool TDataModule1::connectAtStartup(ProgramSettings &settings)
{
    IniFile ini(settings.transferIniPath());
    // A value nobody types in a settings file tells a missing key from an empty one.
    const QString missing = QStringLiteral("\x01");
    // A key that is present, even empty, means a register was chosen: the path in the settings is
    // connected and no default file is made.
    if (ini.readString(SettingsKeys::kDatabaseSection, SettingsKeys::kValue, missing) != missing) {
        return connectDatabase(settings.DatabasePath);
    }

    const QString path = defaultDatabasePath(settings.settingsDir());
    // A file that appears between the exists() check and the creation fails with DbFileExists, and
    // connecting to it is tried next.
    bool connected = QFileInfo::exists(path) ? connectDatabase(path) : createDatabase(path);
    if (!connected && m_connectionFailure.reasonKey() == u"Msg.Machine.DbFileExists") {
        // Another workstation sharing this folder made it first: use theirs.
        connected = connectDatabase(path);
    }
    if (!connected) {
        return false;
    }
    // A separate write operation after the connect, so the emptiness check and the creation get
    // their own wait.
    Operation operation(*this, Access::Write);
    QSqlDatabase db = database();
    // isEmpty() false with a reason means the check itself failed; true means a file without the
    // register tables. Either case enters, and only the first creates.
    if (QString reason; MachineSchema::isEmpty(db, *m_backend, &reason) || !reason.isEmpty()) {
        // A file of that name without the register (made by hand, say) gets it now.
        if (reason.isEmpty()) {
            MachineSchema::create(db, *m_backend, &reason);
        }
        if (!reason.isEmpty()) {
            disconnectDatabase();
            return connectionFailed(RegisterError::openFailed(path, reason));
        }
    }

    // The settings learn the path only once the register is connected and holds its tables.
    settings.DatabasePath = path;
    // Failing to remember the path is harmless: the next start finds the same file again.
    ini.writeString(SettingsKeys::kDatabaseSection, SettingsKeys::kValue, path);
    return true;
}

void TDataModule1::disconnectDatabase()
{
    // Only closed: the connection stays registered under its name for the next openRegister().
    database().close();
    m_path.clear();
    m_displayName.clear();
    m_networkFileSystem.clear();
    m_connectionLost = false;
    m_reconnectFailure = {};
}

bool TDataModule1::isConnected() const
{
    return database().isOpen();
}

// A probe never touches the open register: it uses its own connection, and every failure ends as
// NotARegister for the path.
bool TDataModule1::probeDatabase(const QString &path)
{
    m_error = {};
    const std::unique_ptr<RegisterBackend> backend = RegisterBackend::forLocation(path);
    if (backend->kind() == RegisterBackend::Kind::Postgres) {
        return probeServer(path.trimmed(), *backend);
    }
    bool valid = false;
    if (QFileInfo(path).isFile()) {
        QSqlDatabase db = connectionFor(m_probeConnection, *backend);
        RegisterError failure;
        // The file backend opens read-only, so a probe neither creates nor changes the file; a
        // path that is no regular file is refused before any open.
        valid = backend->open(db, path, true, failure) && MachineSchema::matches(db, *backend, nullptr);
        db.close();
    }
    if (!valid) {
        m_error = RegisterError::notARegister(path);
    }
    return valid;
}

bool TDataModule1::probeServer(const QString &url, const RegisterBackend &backend)
{
    QSqlDatabase db = connectionFor(m_probeConnection, backend);
    RegisterError failure;
    QString reason;
    bool valid
        = backend.open(db, url, true, failure) && backend.prepareSession(db, url, {nullptr, m_lockWait.reads}, failure);
    if (valid) {
        // An empty database passes: switching to it makes the register there.
        valid = MachineSchema::isEmpty(db, backend, &reason) || MachineSchema::matches(db, backend, &reason);
        if (!valid && reason.isEmpty()) {
            reason = T(u"Msg.Machine.DbNotARegister");
        }
    } else {
        // The open's reason in the current language; it may be empty.
        reason = failure.reason();
    }
    db.close();
    if (!valid) {
        m_error = RegisterError::notARegisterServer(backend.displayName(url), reason);
    }
    return valid;
}

bool TDataModule1::switchDatabase(const QString &path, ProgramSettings &settings)
{
    m_error = {};
    if (isServerLocation(path)) {
        // Never a password in the settings file, whatever the caller checked.
        if (QString problem; !RegisterLocation::parse(path, &problem)) {
            m_error = RegisterError::openFailedFor(RegisterBackend::forLocation(path)->displayName(path), problem);
            return false;
        }
    }
    IniFile ini(settings.transferIniPath());
    // Written before connecting so the choice survives a failed connect; a failed write returns
    // with the current register still connected.
    if (!ini.writeString(SettingsKeys::kDatabaseSection, SettingsKeys::kValue, path)) {
        m_error = RegisterError::composed(Messages::unableToWrite(ini));
        return false;
    }
    settings.DatabasePath = path;
    return connectDatabase(path);
}

bool TDataModule1::failed(const QSqlError &error)
{
    // Always false, so callers return it directly. Setting m_reconnectTried keeps the rest of this
    // operation from connecting again.
    if (m_backend->isConnectionLost(database(), error)) {
        // Whatever the transaction had done is gone with the session. The
        // rest of this operation runs nothing; the next one connects again.
        database().close();
        m_connectionLost = true;
        m_reconnectTried = true;
        m_reconnectFailure = {};
        m_error = RegisterError::connectionLost(m_displayName);
        return false;
    }
    // A wait the busy handler gave up on, or a lock code the backend recognises, reads as Locked;
    // anything else keeps the layer's text.
    m_error = m_gaveUp || m_backend->isLockConflict(error) ? RegisterError::locked(m_displayName)
                                                           : RegisterError::layer(error.text());
    return false;
}

bool TDataModule1::reconnect()
{
    // Marked first, so a failed attempt is not repeated within the same operation; its failure is
    // kept for execute() to report instead of the bare ConnectionLost.
    m_reconnectTried = true;
    const QString location = m_path;
    RegisterError failure;
    if (!openRegister(location, failure)) {
        m_reconnectFailure = failure;
        return false;
    }
    return true;
}

bool TDataModule1::execute(QSqlQuery &query, const QString &statement, const QVariantList &values)
{
    // Cleared for each statement, so m_error describes only the last one.
    m_error = {};
    // Reconnects only after a loss and at most once per operation, since the outermost Operation
    // resets m_reconnectTried.
    if (!isConnected() && m_connectionLost && !m_reconnectTried) {
        reconnect();
    }
    if (!isConnected()) {
        if (m_connectionLost) {
            // The reconnect's own failure says more than the loss, so it is reported when there
            // was one.
            m_error = m_reconnectFailure.isNone() ? RegisterError::connectionLost(m_displayName) : m_reconnectFailure;
        } else {
            m_error = RegisterError::notConnected();
        }
        return false;
    }
    if (m_inWaitStep) {
        // Something the windows ran while this connection waits inside SQLite:
        // the connection cannot take another statement until the wait is over.
        m_error = RegisterError::locked(m_displayName);
        return false;
    }
    query.setForwardOnly(true);
    if (values.isEmpty()) {
        // Without values nothing is bound: run as it is. The server prepares
        // only queries and changes of rows, not BEGIN, SET or DDL.
        return query.exec(statement) || failed(query.lastError());
    }
    if (!query.prepare(statement)) {
        return failed(query.lastError());
    }
    // Values are bound by position, in the order of the statement's "?" marks.
    for (const QVariant &value : values) {
        query.addBindValue(value);
    }
    if (!query.exec()) {
        return failed(query.lastError());
    }
    return true;
}

bool TDataModule1::runStatement(QSqlQuery &query, const QString &statement, const QVariantList &values, bool write)
{
    Operation operation(*this, write ? Access::Write : Access::Read);
    return execute(query, statement, values);
}

QSqlQuery TDataModule1::newQuery() const
{
    return QSqlQuery(database());
}

bool TDataModule1::readMachines(const QString &statement, const QVariantList &values, QList<MachineRow> &rows)
{
    rows.clear();
    QSqlQuery query(database());
    if (!execute(query, statement, values)) {
        return false;
    }
    while (query.next()) {
        rows.append(MachineRow::fromQuery(query));
    }
    // next() also returns false when fetching fails, so the query's error tells a cut-short list
    // from the end.
    if (query.lastError().isValid()) {
        // A row that could not be fetched: a list cut short would pass for the whole one.
        rows.clear();
        return failed(query.lastError());
    }
    return true;
}

QString TDataModule1::likeFilter(QStringView column) const
{
    // The column contains the bound filter anywhere, whatever the case of its
    // letters; "%" and "_" typed in the filter keep their wildcard meaning.
    return MachineSchema::statement({u" AND ", m_backend->folded(q(column)), u" LIKE '%' || ", m_backend->folded(u"?"),
                                     u" || '%'", m_backend->likeEscape()});
}

QString TDataModule1::orderByNumber() const
{
    // By number as text without regard to case; numbers that differ only in
    // case, then equal numbers, keep a fixed order.
    return MachineSchema::statement({u" ORDER BY ", m_backend->codePointOrder(m_backend->folded(q(kNumMaquina))), u", ",
                                     m_backend->codePointOrder(q(kNumMaquina)), u", ", q(kIdMaquina)});
}

bool TDataModule1::selectMachines(const QString &descriptionFilter, const QString &numberFilter,
                                  QList<MachineRow> &rows)
{
    Operation operation(*this, Access::Read);
    // "WHERE 1=1" lets each filter append " AND ..." without knowing whether another came first.
    QString statement = MachineSchema::statement({u"SELECT * FROM ", q(kMachinesTable), u" WHERE 1=1"});
    QVariantList values;
    // Blank filters are left out; the values are appended in the order their placeholders join the
    // statement.
    if (const QString filter = descriptionFilter.trimmed(); !filter.isEmpty()) {
        statement += likeFilter(kDscMaquina);
        values.append(filter);
    }
    if (const QString filter = numberFilter.trimmed(); !filter.isEmpty()) {
        statement += likeFilter(kNumMaquina);
        values.append(filter);
    }
    return readMachines(statement + orderByNumber(), values, rows);
}

bool TDataModule1::selectAllMachines(QList<MachineRow> &rows)
{
    Operation operation(*this, Access::Read);
    return readMachines(MachineSchema::statement({u"SELECT * FROM ", q(kMachinesTable)}) + orderByNumber(), {}, rows);
}

bool TDataModule1::selectMachine(qint64 id, std::optional<MachineRow> &row)
{
    Operation operation(*this, Access::Read);
    row.reset();
    QSqlQuery query(database());
    if (!execute(query,
                 MachineSchema::statement({u"SELECT * FROM ", q(kMachinesTable), u" WHERE ", q(kIdMaquina), u" = ?"}),
                 {id})) {
        return false;
    }
    // A missing machine is a success with an empty row; only failures return false.
    if (query.next()) {
        row = MachineRow::fromQuery(query);
    }
    return true;
}

bool TDataModule1::deleteMachine(qint64 id)
{
    // A transaction of its own, so that it waits for other workstations as long as any write does.
    return inTransaction([&] {
        QSqlQuery query(database());
        if (!execute(query,
                     MachineSchema::statement({u"DELETE FROM ", q(kMachinesTable), u" WHERE ", q(kIdMaquina), u" = ?"}),
                     {id})) {
            return false;
        }
        // No row deleted: the false rolls the transaction back and the error is MachineGone, not a
        // layer text.
        if (query.numRowsAffected() == 0) {
            // Deleted on another workstation since the list was read.
            m_error = RegisterError::machineGone();
            return false;
        }
        return true;
    });
}

bool TDataModule1::selectPathParameters(qint64 id, std::optional<PathParameters> &row)
{
    Operation operation(*this, Access::Read);
    row.reset();
    QSqlQuery query(database());
    if (!execute(query, parameterSelect(*m_backend, kPathTable, kIdPath), {id})) {
        return false;
    }
    if (query.next()) {
        row = PathParameters {query.value(PathPos::Dir).toString()};
    }
    return true;
}

bool TDataModule1::selectFtpParameters(qint64 id, std::optional<FtpParameters> &row)
{
    Operation operation(*this, Access::Read);
    row.reset();
    QSqlQuery query(database());
    if (!execute(query, parameterSelect(*m_backend, kFtpTable, kIdFtp), {id})) {
        return false;
    }
    if (query.next()) {
        row = FtpParameters {query.value(FtpPos::Dir).toString(), query.value(FtpPos::Host).toString(),
                             query.value(FtpPos::User).toString(), query.value(FtpPos::Password).toString(),
                             query.value(FtpPos::Port).toString()};
    }
    return true;
}

bool TDataModule1::selectSerialParameters(qint64 id, std::optional<SerialParameters> &row)
{
    Operation operation(*this, Access::Read);
    row.reset();
    QSqlQuery query(database());
    if (!execute(query, parameterSelect(*m_backend, kSerialTable, kIdSerial), {id})) {
        return false;
    }
    if (query.next()) {
        row = SerialParameters {query.value(SerialPos::Speed).toInt(),  query.value(SerialPos::DataBits).toInt(),
                                query.value(SerialPos::Parity).toInt(), query.value(SerialPos::StopBits).toInt(),
                                query.value(SerialPos::CrLf).toInt(),   query.value(SerialPos::Flow).toInt(),
                                query.value(SerialPos::Port).toString()};
    }
    return true;
}

bool TDataModule1::appendMachine(const QString &number, const QString &description, const QString &transferType,
                                 int picture, const QString &programsDir, qint64 &newId)
{
    Operation operation(*this, Access::Write);
    // One instant for both dates, so a new machine's change date equals its creation date.
    const QDateTime now = Clock::now();
    QSqlQuery query(database());
    const QString statement = MachineSchema::statement(
        {u"INSERT INTO ", q(kMachinesTable), u" (", q(kNumMaquina), u", ", q(kDscMaquina), u", ", q(kTipoTransfer),
         u", ", q(kIdImagem), u", ", q(kDirProgramas), u", ", q(kDataCriacao), u", ", q(kDataAlteracao),
         u") VALUES (?, ?, ?, ?, ?, ?, ?)", m_backend->returningKey(kIdMaquina)});
    if (!execute(query, statement,
                 {text(number.trimmed()), text(description.trimmed()), text(transferType.trimmed()), picture,
                  text(programsDir.trimmed()), now, now})) {
        return false;
    }
    // The backend reads the key from a RETURNING row or from the driver's last insert id; without
    // one the insert counts as failed.
    const std::optional<qint64> key = m_backend->insertedKey(query);
    if (!key) {
        return failed(query.lastError());
    }
    newId = *key;
    return true;
}

bool TDataModule1::updateMachine(qint64 id, const QString &number, const QString &description,
                                 const QString &transferType, int picture, const QString &programsDir)
{
    Operation operation(*this, Access::Write);
    QSqlQuery query(database());
    const QString statement
        = MachineSchema::statement({u"UPDATE ", q(kMachinesTable), u" SET ", q(kNumMaquina), u" = ?, ", q(kDscMaquina),
                                    u" = ?, ", q(kTipoTransfer), u" = ?, ", q(kIdImagem), u" = ?, ", q(kDataAlteracao),
                                    u" = ?, ", q(kDirProgramas), u" = ? WHERE ", q(kIdMaquina), u" = ?"});
    // The new change date is what a later unchangedSince() compares against.
    if (!execute(query, statement,
                 {text(number), text(description), text(transferType), picture, Clock::now(), text(programsDir), id})) {
        return false;
    }
    if (query.numRowsAffected() == 0) {
        // Deleted on another workstation since it was read.
        m_error = RegisterError::machineGone();
        return false;
    }
    return true;
}

bool TDataModule1::insertPathParameters(qint64 id, const PathParameters &values)
{
    Operation operation(*this, Access::Write);
    QSqlQuery query(database());
    return execute(query,
                   MachineSchema::statement(
                       {u"INSERT INTO ", q(kPathTable), u" (", q(kIdMaquina), u", ", q(kPathDir), u") VALUES (?, ?)"}),
                   {id, text(values.Directory)});
}

bool TDataModule1::updatePathParameters(qint64 id, const PathParameters &values)
{
    Operation operation(*this, Access::Write);
    QSqlQuery query(database());
    // Changes every parameter row of the machine; updateMachineWithParameters() calls it only
    // after a row was found.
    return execute(query,
                   MachineSchema::statement(
                       {u"UPDATE ", q(kPathTable), u" SET ", q(kPathDir), u" = ? WHERE ", q(kIdMaquina), u" = ?"}),
                   {text(values.Directory), id});
}

bool TDataModule1::insertFtpParameters(qint64 id, const FtpParameters &values)
{
    Operation operation(*this, Access::Write);
    QSqlQuery query(database());
    const QString statement = MachineSchema::statement(
        {u"INSERT INTO ", q(kFtpTable), u" (", q(kIdMaquina), u", ", q(kFtpDir), u", ", q(kFtpHost), u", ", q(kFtpUser),
         u", ", q(kFtpPassword), u", ", q(kFtpPort), u") VALUES (?, ?, ?, ?, ?, ?)"});
    return execute(
        query, statement,
        {id, text(values.Directory), text(values.Host), text(values.User), text(values.Password), text(values.Port)});
}

bool TDataModule1::updateFtpParameters(qint64 id, const FtpParameters &values)
{
    Operation operation(*this, Access::Write);
    QSqlQuery query(database());
    const QString statement = MachineSchema::statement(
        {u"UPDATE ", q(kFtpTable), u" SET ", q(kFtpDir), u" = ?, ", q(kFtpHost), u" = ?, ", q(kFtpUser), u" = ?, ",
         q(kFtpPassword), u" = ?, ", q(kFtpPort), u" = ? WHERE ", q(kIdMaquina), u" = ?"});
    return execute(
        query, statement,
        {text(values.Directory), text(values.Host), text(values.User), text(values.Password), text(values.Port), id});
}

bool TDataModule1::insertSerialParameters(qint64 id, const SerialParameters &values)
{
    Operation operation(*this, Access::Write);
    QSqlQuery query(database());
    const QString statement = MachineSchema::statement(
        {u"INSERT INTO ", q(kSerialTable), u" (", q(kIdMaquina), u", ", q(kSerialVelocidade), u", ", q(kSerialBitDados),
         u", ", q(kSerialParidade), u", ", q(kSerialBitParada), u", ", q(kSerialCrLf), u", ", q(kSerialFluxo), u", ",
         q(kSerialPorta), u") VALUES (?, ?, ?, ?, ?, ?, ?, ?)"});
    return execute(query, statement,
                   {id, values.Speed, values.DataBits, values.Parity, values.StopBits, values.CrLf, values.Flow,
                    text(values.Port)});
}

bool TDataModule1::updateSerialParameters(qint64 id, const SerialParameters &values)
{
    Operation operation(*this, Access::Write);
    QSqlQuery query(database());
    const QString statement = MachineSchema::statement(
        {u"UPDATE ", q(kSerialTable), u" SET ", q(kSerialVelocidade), u" = ?, ", q(kSerialBitDados), u" = ?, ",
         q(kSerialParidade), u" = ?, ", q(kSerialBitParada), u" = ?, ", q(kSerialCrLf), u" = ?, ", q(kSerialFluxo),
         u" = ?, ", q(kSerialPorta), u" = ? WHERE ", q(kIdMaquina), u" = ?"});
    return execute(query, statement,
                   {values.Speed, values.DataBits, values.Parity, values.StopBits, values.CrLf, values.Flow,
                    text(values.Port), id});
}

bool TDataModule1::inTransaction(const std::function<bool()> &statements)
{
    Operation operation(*this, Access::Write);
    // Transaction control runs without values, so it is executed unprepared.
    const auto control = [this](const QString &statement) {
        QSqlQuery query(database());
        return execute(query, statement, {});
    };
    // A backend may need several statements to begin; SQLite gives only "BEGIN IMMEDIATE".
    const QStringList begin = m_backend->beginWrite(m_lockWait.writes);
    // A failed begin leaves nothing to roll back.
    if (!control(begin.first())) {
        return false;
    }
    bool ok = true;
    for (qsizetype i = 1; ok && i < begin.size(); ++i) {
        ok = control(begin[i]);
    }
    // Any false from the statements or from COMMIT leads to the rollback below.
    if (ok && statements() && control(QStringLiteral("COMMIT"))) {
        return true;
    }
    // execute() clears m_error for the ROLLBACK, so the first failure is saved and put back; after
    // a lost connection there is nothing to roll back.
    const RegisterError error = m_error;
    if (isConnected()) {
        control(QStringLiteral("ROLLBACK"));
    }
    m_error = error;
    return false;
}

bool TDataModule1::registerMachine(const MachineForm &form, qint64 &newId, const AlongsideRows &alongside)
{
    // The machine row and its parameter row go in together: a machine left
    // without its parameters would be registered again by the next attempt.
    const bool ok
        = inTransaction([&] { return appendMachineWithParameters(form, newId) && (!alongside || alongside(newId)); });
    if (!ok) {
        // A key of a rolled-back row is never handed out.
        newId = 0;
    }
    return ok;
}

bool TDataModule1::appendMachineWithParameters(const MachineForm &form, qint64 &newId)
{
    const TransferKind kind = form.transferKind();
    if (!appendMachine(form.Number, form.Description, transferCodeOf(kind), form.PictureIndex, form.ProgramsDir,
                       newId)) {
        return false;
    }
    // TransferKind::None adds the machine without any parameter row.
    switch (kind) {
    case TransferKind::LocalDirectory:
    case TransferKind::NetworkDirectory:
        return insertPathParameters(newId, form.pathParameters());
    case TransferKind::Ftp:
        return insertFtpParameters(newId, form.ftpParameters());
    case TransferKind::Serial:
        return insertSerialParameters(newId, form.serialParameters());
    case TransferKind::None:
        break;
    }
    return true;
}

bool TDataModule1::saveMachine(qint64 id, const MachineForm &form, const std::optional<QDateTime> &readChange,
                               const AlongsideRows &alongside)
{
    return inTransaction([&] {
        // Without a change date the check is skipped and the form overwrites whatever is stored.
        return (!readChange || unchangedSince(id, *readChange)) && updateMachineWithParameters(id, form)
            && (!alongside || alongside(id));
    });
}

bool TDataModule1::unchangedSince(qint64 id, const QDateTime &readChange)
{
    // Inside the write transaction, with the row locked: nobody can change it
    // between this look and the update.
    QSqlQuery query(database());
    if (!execute(query,
                 MachineSchema::statement({u"SELECT ", q(kDataAlteracao), u" FROM ", q(kMachinesTable), u" WHERE ",
                                           q(kIdMaquina), u" = ?", m_backend->lockRow()}),
                 {id})) {
        return false;
    }
    if (!query.next()) {
        // No row: a failed fetch keeps the layer's text, otherwise the machine was deleted.
        m_error = query.lastError().isValid() ? RegisterError::layer(query.lastError().text())
                                              : RegisterError::machineGone();
        return false;
    }
    const QDateTime current = query.value(0).toDateTime();
    // Finishing releases the SELECT before the update runs on the same connection.
    query.finish();
    // Any difference, however small, refuses the save and carries the date stored now.
    if (current != readChange) {
        m_error = RegisterError::changedElsewhere(current);
        return false;
    }
    return true;
}

bool TDataModule1::updateMachineWithParameters(qint64 id, const MachineForm &form)
{
    const TransferKind kind = form.transferKind();
    if (!updateMachine(id, form.Number, form.Description, transferCodeOf(kind), form.PictureIndex, form.ProgramsDir)) {
        return false;
    }
    switch (kind) {
    case TransferKind::LocalDirectory:
    case TransferKind::NetworkDirectory: {
        std::optional<PathParameters> existing;
        if (!selectPathParameters(id, existing)) {
            return false;
        }
        // A machine may lack a row of its kind, e.g. after its transfer type changed, so a missing
        // one is inserted.
        return existing ? updatePathParameters(id, form.pathParameters())
                        : insertPathParameters(id, form.pathParameters());
    }
    case TransferKind::Ftp: {
        std::optional<FtpParameters> existing;
        if (!selectFtpParameters(id, existing)) {
            return false;
        }
        return existing ? updateFtpParameters(id, form.ftpParameters()) : insertFtpParameters(id, form.ftpParameters());
    }
    case TransferKind::Serial: {
        std::optional<SerialParameters> existing;
        if (!selectSerialParameters(id, existing)) {
            return false;
        }
        return existing ? updateSerialParameters(id, form.serialParameters())
                        : insertSerialParameters(id, form.serialParameters());
    }
    case TransferKind::None:
        break;
    }
    return true;
}

bool TDataModule1::readMachineForm(qint64 id, MachineForm &form, QDateTime *changedAt)
{
    Operation operation(*this, Access::Read);
    using namespace SerialCodes;
    // Reset first: a missing machine returns true with a blank form and a null change date.
    form = MachineForm {};
    if (changedAt) {
        *changedAt = QDateTime();
    }
    std::optional<MachineRow> row;
    if (!selectMachine(id, row)) {
        return false;
    }
    if (!row) {
        return true;
    }
    if (changedAt) {
        *changedAt = row->Changed;
    }
    form.Number = row->Number;
    form.Description = row->Description;
    const TransferKind kind = transferKindOf(row->TransferType);
    form.TransferTypeIndex = transferListPosition(kind);
    switch (kind) {
    case TransferKind::LocalDirectory:
    case TransferKind::NetworkDirectory: {
        std::optional<PathParameters> path;
        if (!selectPathParameters(id, path)) {
            return false;
        }
        form.MachineDir = path ? path->Directory : QString();
        break;
    }
    case TransferKind::Ftp: {
        std::optional<FtpParameters> ftp;
        if (!selectFtpParameters(id, ftp)) {
            return false;
        }
        const FtpParameters values = ftp.value_or(FtpParameters {});
        form.FtpDirectory = values.Directory;
        form.FtpHost = values.Host;
        form.FtpUser = values.User;
        form.FtpPassword = values.Password;
        form.FtpPort = values.Port;
        break;
    }
    case TransferKind::Serial: {
        std::optional<SerialParameters> serial;
        if (!selectSerialParameters(id, serial)) {
            return false;
        }
        const SerialParameters values = serial.value_or(SerialParameters {});
        form.ComPortIndex = comPortPosition(values.Port);
        // A speed whose code the list knows becomes its own position; an unknown one shows the
        // blank entry.
        form.SpeedIndex = positionOf(values.Speed, baudRate(values.Speed) != 0);
        form.DataBitsIndex = positionOf(values.DataBits, dataBits(values.DataBits) != 0);
        form.ParityIndex = positionOf(values.Parity, isParityCode(values.Parity));
        form.StopBitsIndex = positionOf(values.StopBits, isStopBitsCode(values.StopBits));
        form.FlowIndex = positionOf(values.Flow, isFlowCode(values.Flow));
        form.CrLf = values.CrLf != 0;
        break;
    }
    case TransferKind::None:
        break;
    }
    const int picture = row->PictureCode.toInt();
    // Picture codes 1 to 7 are kept; "9" or a text that is no number gives 0.
    form.PictureIndex = picture >= 1 && picture <= 7 ? picture : 0;
    form.ProgramsDir = row->ProgramsDir;
    return true;
}

bool TDataModule1::readTransferParameters(CurrentMachine &machine)
{
    Operation operation(*this, Access::Read);
    bool isNumber = false;
    const qint64 id = machine.Id.toLongLong(&isNumber);
    // An identifier that is no number matches no row: the parameters read as empty.
    const qint64 key = isNumber ? id : -1;
    switch (transferKindOf(machine.TransferType)) {
    case TransferKind::LocalDirectory:
    case TransferKind::NetworkDirectory: {
        std::optional<PathParameters> path;
        if (!selectPathParameters(key, path)) {
            return false;
        }
        machine.MachineDir = path ? path->Directory : QString();
        return true;
    }
    case TransferKind::Ftp: {
        std::optional<FtpParameters> ftp;
        if (!selectFtpParameters(key, ftp)) {
            return false;
        }
        const FtpParameters values = ftp.value_or(FtpParameters {});
        machine.FtpHost = values.Host;
        machine.FtpDirectory = values.Directory;
        machine.FtpUser = values.User;
        machine.FtpPassword = values.Password;
        machine.FtpPort = values.Port;
        return true;
    }
    case TransferKind::Serial: {
        std::optional<SerialParameters> serial;
        if (!selectSerialParameters(key, serial)) {
            return false;
        }
        const auto code = [&](int value) {
            // Without a stored row the codes read as empty texts rather than "0".
            return serial ? QString::number(value) : QString();
        };
        machine.SerialPort = serial ? serial->Port : QString();
        machine.SerialSpeed = code(serial ? serial->Speed : 0);
        machine.SerialDataBits = code(serial ? serial->DataBits : 0);
        machine.SerialParity = code(serial ? serial->Parity : 0);
        machine.SerialStopBits = code(serial ? serial->StopBits : 0);
        machine.SerialFlow = code(serial ? serial->Flow : 0);
        return true;
    }
    case TransferKind::None:
        break;
    }
    return true;
}
