#pragma once

#include "machines/RegisterBackend.h"

/// The embedded register: an SQLite file, opened through Qt's QSQLITE driver,
/// with the folding function and busy handler of SqliteConnection. Writes take
/// the file's write lock at their start (BEGIN IMMEDIATE); a lock held by
/// another workstation is waited for in the steps of the session's busy handler.
class SqliteBackend final : public RegisterBackend
{
public:
    Kind kind() const override { return Kind::Sqlite; }
    QString driverName() const override;

    bool open(QSqlDatabase &db, const QString &location, bool readOnly, RegisterError &failure) const override;
    bool prepareSession(QSqlDatabase &db, const QString &location, const SessionSettings &settings,
                        RegisterError &failure) const override;
    QString displayName(const QString &location) const override { return location; }

    QString columnType(ColumnType type) const override;
    QString folded(QStringView expression) const override;
    QString likeEscape() const override { return QString(); }
    QString codePointOrder(QStringView expression) const override { return expression.toString(); }
    QStringList beginWrite(std::chrono::milliseconds lockWait) const override;
    QString beginSnapshot() const override;
    QString lockRow() const override { return QString(); }
    QString returningKey(QStringView keyColumn) const override;
    std::optional<qint64> insertedKey(QSqlQuery &query) const override;

    bool tableNames(QSqlDatabase &db, QStringList &names, QString *error) const override;
    bool columnNames(QSqlDatabase &db, QStringView table, QStringList &names, QString *error) const override;
    bool sameName(QStringView a, QStringView b) const override;
    bool nextKey(QSqlDatabase &db, QStringView table, QStringView keyColumn, qint64 &next,
                 QString *error) const override;
    bool setNextKey(QSqlDatabase &db, QStringView table, QStringView keyColumn, qint64 next,
                    QString *error) const override;
    bool serializeCreation(QSqlDatabase &db, QString *error) const override;

    bool isLockConflict(const QSqlError &error) const override;
    bool isConnectionLost(const QSqlDatabase &db, const QSqlError &error) const override;
};
