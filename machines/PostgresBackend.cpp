#include "machines/PostgresBackend.h"

#include "machines/RegisterError.h"
#include "machines/RegisterLocation.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <vector>

namespace {

/// How long a connection attempt may take before it fails, in seconds, unless the URL says otherwise.
constexpr int kConnectTimeoutSeconds = 10;

/// The function is temporary: each session makes its own, so every
/// workstation folds as its own program does and the database holds no
/// object of ours besides the tables.
constexpr QStringView kFoldFunction = u"pg_temp.\"VORN_FOLD\"";

/// Any number the register's sessions agree on, for the advisory lock that
/// serialises creating the tables.
constexpr qint64 kCreationLock = 0x564F524E; // "VORN"

bool fail(QString *error, const QSqlQuery &query)
{
    if (error) {
        *error = query.lastError().text();
    }
    return false;
}

/// The driver's text of a connection failure: libpq's own, which names the server.
QString connectionReason(const QSqlError &error)
{
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.text().trimmed() : text;
}

/// \a text as an SQL string literal.
QString literal(const QString &text)
{
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}

QString sequenceOf(QStringView table, QStringView keyColumn)
{
    return u"pg_get_serial_sequence(" + literal(RegisterBackend::quoted(table)) + u", " + literal(keyColumn.toString())
        + u')';
}

} // namespace

QString PostgresBackend::driverName() const
{
    return QStringLiteral("QPSQL");
}

QString PostgresBackend::displayName(const QString &location) const
{
    const std::optional<RegisterLocation> parsed = RegisterLocation::parse(location);
    return parsed ? parsed->display() : location.trimmed().section(u'@', -1);
}

bool PostgresBackend::open(QSqlDatabase &db, const QString &location, bool readOnly, RegisterError &failure) const
{
    Q_UNUSED(readOnly); // a probe only reads
    QString problem;
    const std::optional<RegisterLocation> parsed = RegisterLocation::parse(location, &problem);
    if (!parsed) {
        failure = RegisterError::openFailedFor(displayName(location), problem);
        return false;
    }
    if (!QSqlDatabase::isDriverAvailable(driverName()) || !db.isValid()) {
        failure = RegisterError::openFailedFor(parsed->display(), u"Msg.Machine.DbServerDriverMissing");
        return false;
    }
    db.setHostName(parsed->host);
    db.setPort(parsed->port);
    db.setUserName(parsed->user);
    db.setPassword(QString());
    db.setDatabaseName(parsed->database);
    QStringList options = parsed->options;
    if (!std::any_of(options.cbegin(), options.cend(),
                     [](const QString &option) { return option.startsWith(u"connect_timeout="); })) {
        options.append(u"connect_timeout=" + QString::number(kConnectTimeoutSeconds));
    }
    db.setConnectOptions(options.join(u';'));
    if (!db.open()) {
        failure = RegisterError::openFailed(parsed->display(), connectionReason(db.lastError()));
        db.close();
        return false;
    }
    return true;
}

bool PostgresBackend::prepareSession(QSqlDatabase &db, const QString &location, const SessionSettings &settings,
                                     RegisterError &failure) const
{
    const QString shown = displayName(location);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SHOW server_encoding")) || !query.next()) {
        failure = RegisterError::openFailed(shown, query.lastError().text());
        return false;
    }
    if (query.value(0).toString().compare(u"UTF8", Qt::CaseInsensitive) != 0) {
        failure = RegisterError::openFailedFor(shown, u"Msg.Machine.DbServerEncoding");
        return false;
    }
    const QStringList statements = {
        QStringLiteral("SET client_min_messages = warning"),
        u"SET lock_timeout = " + QString::number(std::max<qint64>(1, qint64(settings.readWait.count()))),
        u"CREATE OR REPLACE FUNCTION " + kFoldFunction
            + u"(text) RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $vorn$SELECT " + foldExpression()
            + u"$vorn$",
    };
    for (const QString &statement : statements) {
        if (!query.exec(statement)) {
            failure = RegisterError::openFailed(shown, query.lastError().text());
            return false;
        }
    }
    return true;
}

QString PostgresBackend::foldExpression()
{
    static const QString expression = []() -> QString {
        // translate() looks each character up from the start of its list: the
        // characters shop data is made of come first, so that the common case
        // costs little; then every other character that foldCase() changes.
        std::vector<char32_t> order;
        for (char32_t c = 0x20; c < 0x7F; ++c) {
            if (c < u'A' || c > u'Z') { // ASCII letters are lowered before the lookup
                order.push_back(c);
            }
        }
        for (char32_t c = 0xA0; c < 0x250; ++c) {
            order.push_back(c);
        }
        for (char32_t c = 0x250; c < 0x110000; ++c) {
            if (c >= 0xD800 && c < 0xE000) {
                continue;
            }
            const QString single = QString::fromUcs4(&c, 1);
            if (RegisterBackend::foldCase(single) != single) {
                order.push_back(c);
            }
        }
        QString from;
        QString to;
        for (const char32_t c : order) {
            const QString single = QString::fromUcs4(&c, 1);
            const QString folded = RegisterBackend::foldCase(single);
            // Simple case folding maps one character to one; a character that
            // would become several (none in the Unicode data Qt has) stays.
            from += single;
            to += folded.toUcs4().size() == 1 ? folded : single;
        }
        // ASCII is folded by lower() under the "C" collation alone; other text
        // is first composed, as foldCase() does.
        return u"CASE WHEN octet_length($1) = char_length($1) THEN lower($1 COLLATE \"C\") ELSE "
               u"translate(lower(normalize($1, NFC) COLLATE \"C\"), "
            + literal(from) + u", " + literal(to) + u") END";
    }();
    return expression;
}

QString PostgresBackend::columnType(ColumnType type) const
{
    switch (type) {
    case ColumnType::Key:
        return QStringLiteral("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
    case ColumnType::GivenKey:
        return QStringLiteral("BIGINT PRIMARY KEY");
    case ColumnType::Integer:
        return QStringLiteral("BIGINT");
    case ColumnType::Text:
        return QStringLiteral("TEXT");
    case ColumnType::DateTime:
        return QStringLiteral("TIMESTAMP(3) WITH TIME ZONE");
    }
    return QString();
}

QString PostgresBackend::folded(QStringView expression) const
{
    return kFoldFunction + u'(' + expression + u')';
}

QString PostgresBackend::likeEscape() const
{
    // PostgreSQL's LIKE takes "\" as its escape character unless told otherwise.
    return QStringLiteral(" ESCAPE ''");
}

QString PostgresBackend::codePointOrder(QStringView expression) const
{
    // The "C" collation orders UTF-8 text by bytes, which is code point order,
    // as SQLite's binary collation does; the database's own may be a language's.
    return u'(' + expression + u") COLLATE \"C\"";
}

QStringList PostgresBackend::beginWrite(std::chrono::milliseconds lockWait) const
{
    return {QStringLiteral("BEGIN"),
            u"SET LOCAL lock_timeout = " + QString::number(std::max<qint64>(1, qint64(lockWait.count())))};
}

QString PostgresBackend::beginSnapshot() const
{
    return QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ");
}

QString PostgresBackend::lockRow() const
{
    return QStringLiteral(" FOR UPDATE");
}

QString PostgresBackend::returningKey(QStringView keyColumn) const
{
    return u" RETURNING " + quoted(keyColumn);
}

std::optional<qint64> PostgresBackend::insertedKey(QSqlQuery &query) const
{
    if (!query.next()) {
        return std::nullopt;
    }
    const qint64 key = query.value(0).toLongLong();
    query.finish();
    return key;
}

bool PostgresBackend::tableNames(QSqlDatabase &db, QStringList &names, QString *error) const
{
    names.clear();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT table_name FROM information_schema.tables "
                                   "WHERE table_schema = current_schema() AND table_type = 'BASE TABLE'"))) {
        return fail(error, query);
    }
    while (query.next()) {
        names.append(query.value(0).toString());
    }
    return true;
}

bool PostgresBackend::columnNames(QSqlDatabase &db, QStringView table, QStringList &names, QString *error) const
{
    names.clear();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT column_name FROM information_schema.columns "
                                 "WHERE table_schema = current_schema() AND table_name = ? ORDER BY ordinal_position"));
    query.addBindValue(table.toString());
    if (!query.exec()) {
        return fail(error, query);
    }
    while (query.next()) {
        names.append(query.value(0).toString());
    }
    return true;
}

bool PostgresBackend::nextKey(QSqlDatabase &db, QStringView table, QStringView keyColumn, qint64 &next,
                              QString *error) const
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(u"SELECT COALESCE(MAX(" + quoted(keyColumn) + u"), 0), " + sequenceOf(table, keyColumn) + u" FROM "
                    + quoted(table))
        || !query.next()) {
        return fail(error, query);
    }
    qint64 highest = query.value(0).toLongLong();
    const QString sequence = query.value(1).toString();
    query.finish();
    if (!sequence.isEmpty()) {
        // The sequence's name comes from the server, already quoted where it needs to be.
        QSqlQuery state(db);
        state.setForwardOnly(true);
        if (!state.exec(u"SELECT last_value, is_called FROM " + sequence) || !state.next()) {
            return fail(error, state);
        }
        const qint64 last = state.value(0).toLongLong();
        highest = std::max(highest, state.value(1).toBool() ? last : last - 1);
    }
    next = highest + 1;
    return true;
}

bool PostgresBackend::setNextKey(QSqlDatabase &db, QStringView table, QStringView keyColumn, qint64 next,
                                 QString *error) const
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    const QString statement = u"SELECT setval(" + sequenceOf(table, keyColumn) + u", GREATEST(?, (SELECT COALESCE(MAX("
        + quoted(keyColumn) + u"), 0) + 1 FROM " + quoted(table) + u")), false)";
    query.prepare(statement);
    query.addBindValue(next);
    return query.exec() || fail(error, query);
}

bool PostgresBackend::serializeCreation(QSqlDatabase &db, QString *error) const
{
    QSqlQuery query(db);
    return query.exec(u"SELECT pg_advisory_xact_lock(" + QString::number(kCreationLock) + u')') || fail(error, query);
}

bool PostgresBackend::isLockConflict(const QSqlError &error) const
{
    const QString code = error.nativeErrorCode();
    // lock_not_available (lock_timeout), deadlock_detected, serialization_failure.
    return code == u"55P03" || code == u"40P01" || code == u"40001";
}

bool PostgresBackend::isConnectionLost(const QSqlDatabase &db, const QSqlError &error) const
{
    const QString code = error.nativeErrorCode();
    // The driver closes a connection that libpq found broken; class 08 is a
    // connection exception, 57P01–57P03 a server shutting down or restarting.
    return !db.isOpen() || code.startsWith(u"08") || code == u"57P01" || code == u"57P02" || code == u"57P03";
}
