#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QSqlDatabase;
class QSqlError;
class QSqlQuery;
class RegisterError;

/// Everything in which the machine register's two database engines differ,
/// in one place: an embedded SQLite file and a PostgreSQL server.
///
/// The register's statements are written once, in SQL both engines take:
/// identifiers in double quotes and upper case (quoted()), values as bound
/// parameters, and the few pieces that differ asked of the backend: column
/// types, the case-folding function, text ordering, LIKE escaping, how a write
/// transaction begins and locks a row, how a new key is read back, the
/// catalogue of tables and key counters, and what a lock conflict or a lost
/// connection looks like. Any store that keeps its tables in the register
/// uses the same pieces and runs on both engines.
class RegisterBackend
{
public:
    enum class Kind { Sqlite, Postgres };

    /// The logical column types of the register's tables.
    enum class ColumnType {
        Key, ///< automatically numbered 64-bit primary key; an explicit value may be given (copies)
        GivenKey, ///< 64-bit primary key whose value every row gives (a row per machine)
        Integer,
        Text,
        DateTime, ///< a point in time; read back as the same local date and time
    };

    /// How a session waits for other sessions' locks.
    struct SessionSettings
    {
        /// SQLite: asked each time a statement finds the file locked (see SqliteConnection).
        const std::function<bool(int attempt)> *onBusy = nullptr;
        /// PostgreSQL: how long a statement outside a write waits for a lock.
        std::chrono::milliseconds readWait {5000};
    };

    virtual ~RegisterBackend();

    /// The backend for a register location: a PostgreSQL URL or a file path.
    static std::unique_ptr<RegisterBackend> forLocation(QStringView location);
    static std::unique_ptr<RegisterBackend> create(Kind kind);

    /// \a identifier in double quotes, as both engines read it: upper case kept.
    static QString quoted(QStringView identifier);

    /// The folding every case-insensitive comparison of the register uses on
    /// both engines: Unicode canonical composition, then Unicode (simple) case
    /// folding. "PRECISÃO", "Precisão" and "precisão" fold alike.
    static QString foldCase(QStringView text);

    virtual Kind kind() const = 0;
    /// The Qt SQL driver ("QSQLITE", "QPSQL").
    virtual QString driverName() const = 0;

    // --- Connection ----------------------------------------------------

    /// Opens \a db (made with driverName()) on \a location; a file is never
    /// created, and is opened read-only with \a readOnly. On failure \a
    /// failure says why, naming displayName(location), and \a db is closed.
    virtual bool open(QSqlDatabase &db, const QString &location, bool readOnly, RegisterError &failure) const = 0;

    /// Prepares an open connection for the register's statements: the folding
    /// function, lock waits, the session's settings. On failure \a failure
    /// says why and the connection is left open for the caller to close.
    virtual bool prepareSession(QSqlDatabase &db, const QString &location, const SessionSettings &settings,
                                RegisterError &failure) const = 0;

    /// The location as messages name it (a URL never with a password).
    virtual QString displayName(const QString &location) const = 0;

    // --- Statement pieces ------------------------------------------------

    /// The declaration of a column of \a type in CREATE TABLE.
    virtual QString columnType(ColumnType type) const = 0;
    /// \a expression with the case of its letters folded (foldCase()).
    virtual QString folded(QStringView expression) const = 0;
    /// Follows "x LIKE pattern": no escape character on either engine, so a
    /// "\" in a filter is a plain character; "%" and "_" stay wildcards.
    virtual QString likeEscape() const = 0;
    /// \a expression ordered by code point, as SQLite's binary collation does.
    virtual QString codePointOrder(QStringView expression) const = 0;
    /// Begins a write transaction. SQLite takes the file's write lock at once;
    /// PostgreSQL begins and limits its lock waits to \a lockWait.
    virtual QStringList beginWrite(std::chrono::milliseconds lockWait) const = 0;
    /// Begins a reading transaction that sees one state of the register throughout.
    virtual QString beginSnapshot() const = 0;
    /// Follows a SELECT of one row in a write transaction: no one else may
    /// change that row until the transaction ends.
    virtual QString lockRow() const = 0;
    /// Follows an INSERT to read back the key the database assigned to \a keyColumn.
    virtual QString returningKey(QStringView keyColumn) const = 0;
    /// The key an INSERT (with returningKey()) assigned; nothing when unknown.
    virtual std::optional<qint64> insertedKey(QSqlQuery &query) const = 0;

    // --- Catalogue -------------------------------------------------------

    /// The tables of the register's schema (SQLite: the file; PostgreSQL: the
    /// connection's current schema), in no particular order.
    virtual bool tableNames(QSqlDatabase &db, QStringList &names, QString *error) const = 0;
    /// The columns of \a table in their order.
    virtual bool columnNames(QSqlDatabase &db, QStringView table, QStringList &names, QString *error) const = 0;
    /// True when two table or column names are the same for this engine.
    virtual bool sameName(QStringView a, QStringView b) const = 0;
    /// The next key \a table would assign to \a keyColumn: above every key it
    /// ever gave, including those of deleted rows.
    virtual bool nextKey(QSqlDatabase &db, QStringView table, QStringView keyColumn, qint64 &next,
                         QString *error) const = 0;
    /// Makes \a table assign keys from \a next on (never lower than a key it holds).
    virtual bool setNextKey(QSqlDatabase &db, QStringView table, QStringView keyColumn, qint64 next,
                            QString *error) const = 0;
    /// Inside a transaction: waits until no other session is creating the
    /// register's tables in the same database (two workstations starting on an
    /// empty server database at once).
    virtual bool serializeCreation(QSqlDatabase &db, QString *error) const = 0;

    // --- Errors ----------------------------------------------------------

    /// True when \a error means another session held a lock the statement needed.
    virtual bool isLockConflict(const QSqlError &error) const = 0;
    /// True when \a error means the connection itself is gone (a server that
    /// stopped or a network that broke); the connection must be opened again.
    virtual bool isConnectionLost(const QSqlDatabase &db, const QSqlError &error) const = 0;
};
