#include "machines/SqliteBackend.h"

#include "machines/RegisterError.h"
#include "machines/SqliteConnection.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

namespace {

bool fail(QString *error, const QSqlQuery &query)
{
    if (error) {
        *error = query.lastError().text();
    }
    return false;
}

} // namespace

QString SqliteBackend::driverName() const
{
    return QStringLiteral("QSQLITE");
}

bool SqliteBackend::open(QSqlDatabase &db, const QString &location, bool readOnly, RegisterError &failure) const
{
    // A URI with an explicit mode: "rw" and "ro" fail on a missing file instead of creating it.
    const QUrl url = QUrl::fromLocalFile(QFileInfo(location).absoluteFilePath());
    db.setDatabaseName(url.toString(QUrl::FullyEncoded) + (readOnly ? u"?mode=ro" : u"?mode=rw"));
    // The register's own connection replaces this wait with its busy handler.
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        failure = RegisterError::openFailed(location, db.lastError().text());
        return false;
    }
    return true;
}

bool SqliteBackend::prepareSession(QSqlDatabase &db, const QString &location, const SessionSettings &settings,
                                   RegisterError &failure) const
{
    if (QString reason; !SqliteConnection::install(db, settings.onBusy, &reason)) {
        failure = reason.isEmpty() ? RegisterError::openFailedFor(location, u"Msg.Machine.DbDriverUnsupported")
                                   : RegisterError::openFailed(location, reason);
        return false;
    }
    return true;
}

QString SqliteBackend::columnType(ColumnType type) const
{
    switch (type) {
    case ColumnType::Key:
        // AUTOINCREMENT: a deleted machine's number is never given again, because
        // its parameter rows stay behind and would otherwise attach to the new machine.
        return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    case ColumnType::GivenKey:
        return QStringLiteral("INTEGER PRIMARY KEY");
    case ColumnType::Integer:
        return QStringLiteral("INTEGER");
    case ColumnType::Text:
        return QStringLiteral("TEXT");
    case ColumnType::DateTime:
        return QStringLiteral("DATETIME");
    }
    return QString();
}

QString SqliteBackend::folded(QStringView expression) const
{
    return SqliteConnection::kFoldFunction + u'(' + expression + u')';
}

QStringList SqliteBackend::beginWrite(std::chrono::milliseconds lockWait) const
{
    Q_UNUSED(lockWait); // the busy handler waits
    // IMMEDIATE takes the write lock before the first statement: a transaction
    // that began as a reader could find another writer ahead of it halfway and
    // could then neither wait nor go on.
    return {QStringLiteral("BEGIN IMMEDIATE")};
}

QString SqliteBackend::beginSnapshot() const
{
    return QStringLiteral("BEGIN");
}

QString SqliteBackend::returningKey(QStringView keyColumn) const
{
    // A RETURNING row keeps SQLite's statement open until the commit would fail.
    Q_UNUSED(keyColumn);
    return QString();
}

std::optional<qint64> SqliteBackend::insertedKey(QSqlQuery &query) const
{
    const QVariant key = query.lastInsertId();
    if (!key.isValid()) {
        return std::nullopt;
    }
    return key.toLongLong();
}

bool SqliteBackend::tableNames(QSqlDatabase &db, QStringList &names, QString *error) const
{
    names.clear();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))) {
        return fail(error, query);
    }
    while (query.next()) {
        names.append(query.value(0).toString());
    }
    return true;
}

bool SqliteBackend::columnNames(QSqlDatabase &db, QStringView table, QStringList &names, QString *error) const
{
    names.clear();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // PRAGMA takes no bound values; the name is quoted like any identifier.
    if (!query.exec(u"PRAGMA table_info(" + quoted(table) + u')')) {
        return fail(error, query);
    }
    while (query.next()) {
        names.append(query.value(1).toString());
    }
    return true;
}

bool SqliteBackend::sameName(QStringView a, QStringView b) const
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool SqliteBackend::nextKey(QSqlDatabase &db, QStringView table, QStringView keyColumn, qint64 &next,
                            QString *error) const
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(u"SELECT MAX(" + quoted(keyColumn) + u") FROM " + quoted(table)) || !query.next()) {
        return fail(error, query);
    }
    qint64 highest = query.value(0).toLongLong();
    query.finish();
    // AUTOINCREMENT remembers the highest key ever given in sqlite_sequence.
    QSqlQuery sequence(db);
    sequence.setForwardOnly(true);
    sequence.prepare(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ? COLLATE NOCASE"));
    sequence.addBindValue(table.toString());
    if (sequence.exec() && sequence.next()) {
        highest = std::max(highest, sequence.value(0).toLongLong());
    }
    next = highest + 1;
    return true;
}

bool SqliteBackend::setNextKey(QSqlDatabase &db, QStringView table, QStringView keyColumn, qint64 next,
                               QString *error) const
{
    Q_UNUSED(keyColumn);
    // sqlite_sequence has a row for every AUTOINCREMENT table that gave a key;
    // SQLite itself never goes below the highest key in the table.
    QSqlQuery remove(db);
    remove.prepare(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ? COLLATE NOCASE"));
    remove.addBindValue(table.toString());
    if (!remove.exec()) {
        return fail(error, remove);
    }
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"));
    insert.addBindValue(table.toString());
    insert.addBindValue(next - 1);
    return insert.exec() || fail(error, insert);
}

bool SqliteBackend::serializeCreation(QSqlDatabase &db, QString *error) const
{
    // A new register file is made exclusively; nobody else creates in it.
    Q_UNUSED(db);
    Q_UNUSED(error);
    return true;
}

bool SqliteBackend::isLockConflict(const QSqlError &error) const
{
    return SqliteConnection::isLockConflict(error);
}

bool SqliteBackend::isConnectionLost(const QSqlDatabase &db, const QSqlError &error) const
{
    // A file has no connection to lose: a share that went away fails each statement instead.
    Q_UNUSED(db);
    Q_UNUSED(error);
    return false;
}
