#include "machines/TDataModule1.h"

#include "app/Clock.h"
#include "app/IniFile.h"
#include "app/Messages.h"
#include "app/ProgramSettings.h"
#include "app/SettingsKeys.h"
#include "machines/MachineSchema.h"
#include "machines/NetworkFileSystem.h"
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

/// A statement assembled from fixed text and the schema's names.
QString sql(std::initializer_list<QStringView> parts)
{
    QString text;
    for (const QStringView part : parts) {
        text += part;
    }
    return text;
}

/// A text value that is stored as text, never as NULL.
QVariant text(const QString &value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

QString nextConnectionName(QStringView role)
{
    static std::atomic<int> counter {0};
    return u"vorn-machines-" + role.toString() + u'-' + QString::number(++counter);
}

/// \a expression with the case of its letters folded, for comparing and ordering.
QString folded(QStringView expression)
{
    return sql({SqliteConnection::kFoldFunction, u"(", expression, u")"});
}

/// The column contains the bound filter anywhere, whatever the case of its
/// letters; "%" and "_" typed in the filter keep their wildcard meaning.
QString likeFilter(QStringView column)
{
    return sql({u" AND ", folded(column), u" LIKE '%' || ", folded(u"?"), u" || '%'"});
}

/// By number as text without regard to case; numbers that differ only in case,
/// then equal numbers, keep a fixed order.
QString orderByNumber()
{
    return sql({u" ORDER BY ", folded(kNumMaquina), u", ", kNumMaquina, u", ", kIdMaquina});
}

QString parameterSelect(QStringView table, QStringView key)
{
    return sql({u"SELECT * FROM ", table, u" WHERE ", kIdMaquina, u" = ? ORDER BY ", key, u" LIMIT 1"});
}

/// A list position for a stored code: the code itself when it is in its list, else the blank entry.
int positionOf(int code, bool inList)
{
    return inList ? code : 0;
}

/// Which file a path names, to tell the file a call made from one put in its place.
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity &) const = default;
};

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
    Operation(TDataModule1 &module, Access access)
        : m_module(module)
    {
        if (m_module.m_operationDepth++ == 0) {
            m_module.m_access = access;
            m_module.m_waiting = false;
            m_module.m_gaveUp = false;
        } else if (access == Access::Write) {
            m_module.m_access = Access::Write;
        }
    }

    ~Operation()
    {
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

TDataModule1::TDataModule1()
    : m_connection(nextConnectionName(u"main"))
    , m_probeConnection(nextConnectionName(u"probe"))
    , m_busyHandler([this](int attempt) { return waitForLock(attempt); })
{
    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_probeConnection);
}

TDataModule1::~TDataModule1()
{
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::database(m_probeConnection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
    QSqlDatabase::removeDatabase(m_probeConnection);
}

QString TDataModule1::defaultDatabasePath(const QString &settingsDir)
{
    QString dir = settingsDir;
    if (!dir.isEmpty() && !dir.endsWith(u'/')) {
        dir += u'/';
    }
    return dir + u"VORNMachines.db";
}

QSqlDatabase TDataModule1::database() const
{
    return QSqlDatabase::database(m_connection, false);
}

bool TDataModule1::waitForLock(int attempt)
{
    Q_UNUSED(attempt);
    if (!m_waiting) {
        m_waiting = true;
        m_waitClock.start();
        // Only an operation has an end at which the windows are told the wait is over.
        if (m_operationDepth > 0 && m_lockWaitHooks.started) {
            m_lockWaitHooks.started();
        }
    }
    const std::chrono::milliseconds limit = m_access == Access::Write ? m_lockWait.writes : m_lockWait.reads;
    const qint64 left = qint64(limit.count()) - m_waitClock.elapsed();
    if (left <= 0) {
        m_gaveUp = true;
        return false;
    }
    QThread::msleep(ulong(qBound<qint64>(1, qint64(m_lockWait.step.count()), left)));
    if (m_operationDepth > 0 && m_lockWaitHooks.step) {
        m_inWaitStep = true;
        m_lockWaitHooks.step();
        m_inWaitStep = false;
    }
    return true;
}

bool TDataModule1::open(QSqlDatabase &db, const QString &path, const QString &mode)
{
    // A URI with an explicit mode: "rw" and "ro" fail on a missing file instead of creating it.
    const QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    db.setDatabaseName(url.toString(QUrl::FullyEncoded) + u"?mode=" + mode);
    db.setConnectOptions(u"QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=" + QString::number(m_lockWait.reads.count()));
    return db.open();
}

bool TDataModule1::openRegister(const QString &path, const QString &mode, RegisterError &failure)
{
    QSqlDatabase db = database();
    if (!open(db, path, mode)) {
        failure = RegisterError::openFailed(path, db.lastError().text());
        return false;
    }
    if (QString reason; !SqliteConnection::install(db, &m_busyHandler, &reason)) {
        failure = reason.isEmpty() ? RegisterError::openFailedFor(path, u"Msg.Machine.DbDriverUnsupported")
                                   : RegisterError::openFailed(path, reason);
        db.close();
        return false;
    }
    m_path = path;
    return true;
}

bool TDataModule1::connectionFailed(const RegisterError &failure)
{
    // A lock that outlasted the wait says more than the layer's text.
    m_connectionFailure = m_gaveUp && !failure.path().isEmpty() ? RegisterError::locked(failure.path()) : failure;
    m_error = m_connectionFailure;
    return false;
}

bool TDataModule1::connectDatabase(const QString &path)
{
    Operation operation(*this, Access::Write);
    disconnectDatabase();
    m_error = {};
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
    if (RegisterError failure; !openRegister(path, QStringLiteral("rw"), failure)) {
        return connectionFailed(failure);
    }
    QSqlDatabase db = database();
    // upgrade() reads the file first, so a file that is no database fails here.
    if (QString reason; !MachineSchema::upgrade(db, &reason)) {
        disconnectDatabase();
        return connectionFailed(RegisterError::openFailed(path, reason));
    }
    m_networkFileSystem = NetworkFileSystem::of(path);
    return true;
}

bool TDataModule1::createDatabase(const QString &path)
{
    Operation operation(*this, Access::Write);
    disconnectDatabase();
    m_error = {};
    if (m_beforeCreate) {
        m_beforeCreate(path);
    }
    // Made exclusively: a file that exists, or another workstation made a
    // moment ago, is neither opened nor, on a failure, removed.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        return connectionFailed(file.error() == QFileDevice::OpenError && QFileInfo::exists(path)
                                    ? RegisterError::openFailedFor(path, u"Msg.Machine.DbFileExists")
                                    : RegisterError::openFailed(path, file.errorString()));
    }
    file.close();
    const std::optional<FileIdentity> made = identityOf(path);

    RegisterError failure;
    if (openRegister(path, QStringLiteral("rw"), failure)) {
        QSqlDatabase db = database();
        QString reason;
        if (MachineSchema::create(db, &reason)) {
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
    if (ini.readString(SettingsKeys::kDatabaseSection, SettingsKeys::kValue, missing) != missing) {
        return connectDatabase(settings.DatabasePath);
    }

    const QString path = defaultDatabasePath(settings.settingsDir());
    bool connected = QFileInfo::exists(path) ? connectDatabase(path) : createDatabase(path);
    if (!connected && m_connectionFailure.reasonKey() == u"Msg.Machine.DbFileExists") {
        // Another workstation sharing this folder made it first: use theirs.
        connected = connectDatabase(path);
    }
    if (!connected) {
        return false;
    }
    Operation operation(*this, Access::Write);
    QSqlDatabase db = database();
    if (QString reason; MachineSchema::isEmpty(db, &reason) || !reason.isEmpty()) {
        // A file of that name without the register (made by hand, say) gets it now.
        if (reason.isEmpty()) {
            MachineSchema::create(db, &reason);
        }
        if (!reason.isEmpty()) {
            disconnectDatabase();
            return connectionFailed(RegisterError::openFailed(path, reason));
        }
    }

    settings.DatabasePath = path;
    // Failing to remember the path is harmless: the next start finds the same file again.
    ini.writeString(SettingsKeys::kDatabaseSection, SettingsKeys::kValue, path);
    return true;
}

void TDataModule1::disconnectDatabase()
{
    database().close();
    m_path.clear();
    m_networkFileSystem.clear();
}

bool TDataModule1::isConnected() const
{
    return database().isOpen();
}

bool TDataModule1::probeDatabase(const QString &path)
{
    m_error = {};
    bool valid = false;
    if (QFileInfo(path).isFile()) {
        QSqlDatabase db = QSqlDatabase::database(m_probeConnection, false);
        valid = open(db, path, QStringLiteral("ro")) && MachineSchema::matches(db, nullptr);
        db.close();
    }
    if (!valid) {
        m_error = RegisterError::notARegister(path);
    }
    return valid;
}

bool TDataModule1::switchDatabase(const QString &path, ProgramSettings &settings)
{
    m_error = {};
    IniFile ini(settings.transferIniPath());
    if (!ini.writeString(SettingsKeys::kDatabaseSection, SettingsKeys::kValue, path)) {
        m_error = RegisterError::composed(Messages::unableToWrite(ini));
        return false;
    }
    settings.DatabasePath = path;
    return connectDatabase(path);
}

bool TDataModule1::failed(const QSqlError &error)
{
    m_error = m_gaveUp || SqliteConnection::isLockConflict(error) ? RegisterError::locked(m_path)
                                                                  : RegisterError::layer(error.text());
    return false;
}

bool TDataModule1::run(QSqlQuery &query, const QString &statement, const QVariantList &values)
{
    m_error = {};
    if (!isConnected()) {
        m_error = RegisterError::notConnected();
        return false;
    }
    if (m_inWaitStep) {
        // Something the windows ran while this connection waits inside SQLite:
        // the connection cannot take another statement until the wait is over.
        m_error = RegisterError::locked(m_path);
        return false;
    }
    query.setForwardOnly(true);
    if (!query.prepare(statement)) {
        return failed(query.lastError());
    }
    for (const QVariant &value : values) {
        query.addBindValue(value);
    }
    if (!query.exec()) {
        return failed(query.lastError());
    }
    return true;
}

bool TDataModule1::readMachines(const QString &statement, const QVariantList &values, QList<MachineRow> &rows)
{
    rows.clear();
    QSqlQuery query(database());
    if (!run(query, statement, values)) {
        return false;
    }
    while (query.next()) {
        rows.append(MachineRow::fromQuery(query));
    }
    if (query.lastError().isValid()) {
        // A row that could not be fetched: a list cut short would pass for the whole one.
        rows.clear();
        return failed(query.lastError());
    }
    return true;
}

bool TDataModule1::selectMachines(const QString &descriptionFilter, const QString &numberFilter,
                                  QList<MachineRow> &rows)
{
    Operation operation(*this, Access::Read);
    QString statement = sql({u"SELECT * FROM ", kMachinesTable, u" WHERE 1=1"});
    QVariantList values;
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
    return readMachines(sql({u"SELECT * FROM ", kMachinesTable}) + orderByNumber(), {}, rows);
}

bool TDataModule1::selectMachine(qint64 id, std::optional<MachineRow> &row)
{
    Operation operation(*this, Access::Read);
    row.reset();
    QSqlQuery query(database());
    if (!run(query, sql({u"SELECT * FROM ", kMachinesTable, u" WHERE ", kIdMaquina, u" = ?"}), {id})) {
        return false;
    }
    if (query.next()) {
        row = MachineRow::fromQuery(query);
    }
    return true;
}

bool TDataModule1::deleteMachine(qint64 id)
{
    Operation operation(*this, Access::Write);
    QSqlQuery query(database());
    return run(query, sql({u"DELETE FROM ", kMachinesTable, u" WHERE ", kIdMaquina, u" = ?"}), {id});
}

bool TDataModule1::selectPathParameters(qint64 id, std::optional<PathParameters> &row)
{
    Operation operation(*this, Access::Read);
    row.reset();
    QSqlQuery query(database());
    if (!run(query, parameterSelect(kPathTable, kIdPath), {id})) {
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
    if (!run(query, parameterSelect(kFtpTable, kIdFtp), {id})) {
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
    if (!run(query, parameterSelect(kSerialTable, kIdSerial), {id})) {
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
    const QDateTime now = Clock::now();
    QSqlQuery query(database());
    const QString statement = sql({u"INSERT INTO ", kMachinesTable, u" (", kNumMaquina, u", ", kDscMaquina, u", ",
                                   kTipoTransfer, u", ", kIdImagem, u", ", kDirProgramas, u", ", kDataCriacao, u", ",
                                   kDataAlteracao, u") VALUES (?, ?, ?, ?, ?, ?, ?)"});
    if (!run(query, statement,
             {text(number.trimmed()), text(description.trimmed()), text(transferType.trimmed()), picture,
              text(programsDir.trimmed()), now, now})) {
        return false;
    }
    newId = query.lastInsertId().toLongLong();
    return true;
}

bool TDataModule1::updateMachine(qint64 id, const QString &number, const QString &description,
                                 const QString &transferType, int picture, const QString &programsDir)
{
    Operation operation(*this, Access::Write);
    QSqlQuery query(database());
    const QString statement = sql({u"UPDATE ", kMachinesTable, u" SET ", kNumMaquina, u" = ?, ", kDscMaquina, u" = ?, ",
                                   kTipoTransfer, u" = ?, ", kIdImagem, u" = ?, ", kDataAlteracao, u" = ?, ",
                                   kDirProgramas, u" = ? WHERE ", kIdMaquina, u" = ?"});
    if (!run(query, statement,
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
    return run(query, sql({u"INSERT INTO ", kPathTable, u" (", kIdMaquina, u", ", kPathDir, u") VALUES (?, ?)"}),
               {id, text(values.Directory)});
}

bool TDataModule1::updatePathParameters(qint64 id, const PathParameters &values)
{
    Operation operation(*this, Access::Write);
    QSqlQuery query(database());
    return run(query, sql({u"UPDATE ", kPathTable, u" SET ", kPathDir, u" = ? WHERE ", kIdMaquina, u" = ?"}),
               {text(values.Directory), id});
}

bool TDataModule1::insertFtpParameters(qint64 id, const FtpParameters &values)
{
    Operation operation(*this, Access::Write);
    QSqlQuery query(database());
    const QString statement
        = sql({u"INSERT INTO ", kFtpTable, u" (", kIdMaquina, u", ", kFtpDir, u", ", kFtpHost, u", ", kFtpUser, u", ",
               kFtpPassword, u", ", kFtpPort, u") VALUES (?, ?, ?, ?, ?, ?)"});
    return run(
        query, statement,
        {id, text(values.Directory), text(values.Host), text(values.User), text(values.Password), text(values.Port)});
}

bool TDataModule1::updateFtpParameters(qint64 id, const FtpParameters &values)
{
    Operation operation(*this, Access::Write);
    QSqlQuery query(database());
    const QString statement = sql({u"UPDATE ", kFtpTable, u" SET ", kFtpDir, u" = ?, ", kFtpHost, u" = ?, ", kFtpUser,
                                   u" = ?, ", kFtpPassword, u" = ?, ", kFtpPort, u" = ? WHERE ", kIdMaquina, u" = ?"});
    return run(
        query, statement,
        {text(values.Directory), text(values.Host), text(values.User), text(values.Password), text(values.Port), id});
}

bool TDataModule1::insertSerialParameters(qint64 id, const SerialParameters &values)
{
    Operation operation(*this, Access::Write);
    QSqlQuery query(database());
    const QString statement = sql({u"INSERT INTO ", kSerialTable, u" (", kIdMaquina, u", ", kSerialVelocidade, u", ",
                                   kSerialBitDados, u", ", kSerialParidade, u", ", kSerialBitParada, u", ", kSerialCrLf,
                                   u", ", kSerialFluxo, u", ", kSerialPorta, u") VALUES (?, ?, ?, ?, ?, ?, ?, ?)"});
    return run(query, statement,
               {id, values.Speed, values.DataBits, values.Parity, values.StopBits, values.CrLf, values.Flow,
                text(values.Port)});
}

bool TDataModule1::updateSerialParameters(qint64 id, const SerialParameters &values)
{
    Operation operation(*this, Access::Write);
    QSqlQuery query(database());
    const QString statement
        = sql({u"UPDATE ", kSerialTable, u" SET ", kSerialVelocidade, u" = ?, ", kSerialBitDados, u" = ?, ",
               kSerialParidade, u" = ?, ", kSerialBitParada, u" = ?, ", kSerialCrLf, u" = ?, ", kSerialFluxo, u" = ?, ",
               kSerialPorta, u" = ? WHERE ", kIdMaquina, u" = ?"});
    return run(query, statement,
               {values.Speed, values.DataBits, values.Parity, values.StopBits, values.CrLf, values.Flow,
                text(values.Port), id});
}

bool TDataModule1::inTransaction(const std::function<bool()> &statements)
{
    Operation operation(*this, Access::Write);
    const auto control = [this](QStringView statement) {
        QSqlQuery query(database());
        return run(query, statement.toString(), {});
    };
    // IMMEDIATE takes the write lock before the first statement: a transaction
    // that began as a reader could find another writer ahead of it halfway and
    // could then neither wait nor go on.
    if (!control(u"BEGIN IMMEDIATE")) {
        return false;
    }
    if (statements() && control(u"COMMIT")) {
        return true;
    }
    const RegisterError error = m_error;
    control(u"ROLLBACK");
    m_error = error;
    return false;
}

bool TDataModule1::registerMachine(const MachineForm &form, qint64 &newId)
{
    // The machine row and its parameter row go in together: a machine left
    // without its parameters would be registered again by the next attempt.
    const bool ok = inTransaction([&] { return appendMachineWithParameters(form, newId); });
    if (!ok) {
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

bool TDataModule1::saveMachine(qint64 id, const MachineForm &form)
{
    return inTransaction([&] { return updateMachineWithParameters(id, form); });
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

bool TDataModule1::readMachineForm(qint64 id, MachineForm &form)
{
    Operation operation(*this, Access::Read);
    using namespace SerialCodes;
    form = MachineForm {};
    std::optional<MachineRow> row;
    if (!selectMachine(id, row)) {
        return false;
    }
    if (!row) {
        return true;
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
