/*
 * Gives each peer its own named SQLite connection to the register file; hold runs the given
 * statements on it and leaves the transaction open, release rolls it back, and the destructor
 * releases, closes and removes the connection.
 */
#include "support/RegisterPeer.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

QString nextName()
{
    static int count = 0;
    return QStringLiteral("register-peer-") + QString::number(++count);
}

} // namespace

RegisterPeer::RegisterPeer(const QString &path)
    : m_name(nextName())
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    db.setDatabaseName(path);
    // A zero busy timeout makes a lock request fail at once instead of waiting for the program's
    // connection.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
    if (!db.open()) {
        m_error = db.lastError().text();
    }
}

RegisterPeer::~RegisterPeer()
{
    release();
    QSqlDatabase::database(m_name, false).close();
    QSqlDatabase::removeDatabase(m_name);
}

bool RegisterPeer::isOpen() const
{
    return QSqlDatabase::database(m_name, false).isOpen();
}

bool RegisterPeer::hold(const QStringList &statements)
{
    QSqlQuery query(QSqlDatabase::database(m_name, false));
    for (const QString &statement : statements) {
        if (!query.exec(statement)) {
            m_error = statement + QStringLiteral(": ") + query.lastError().text();
            return false;
        }
        // Set once any statement succeeds, so release rolls back a BEGIN even when a later
        // statement fails.
        m_holding = true;
    }
    return true;
}

bool RegisterPeer::release()
{
    if (!m_holding) {
        return true;
    }
    m_holding = false;
    QSqlQuery query(QSqlDatabase::database(m_name, false));
    if (!query.exec(QStringLiteral("ROLLBACK"))) {
        m_error = query.lastError().text();
        return false;
    }
    return true;
}
