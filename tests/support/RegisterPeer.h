#pragma once

#include <QString>
#include <QStringList>

/// Another workstation's connection to a register file: a real second SQLite
/// connection that holds the file's locks for as long as a test needs.
class RegisterPeer
{
public:
    /// Opens \a path; the peer never waits for a lock itself.
    explicit RegisterPeer(const QString &path);
    /// Ends a held transaction without changes and closes the connection.
    ~RegisterPeer();
    RegisterPeer(const RegisterPeer &) = delete;
    RegisterPeer &operator=(const RegisterPeer &) = delete;

    /// True when the connection is open.
    bool isOpen() const;

    /// Runs \a statements (a BEGIN and what follows) and keeps the transaction
    /// open with its locks. False, with the reason in errorString(), when one fails.
    bool hold(const QStringList &statements);
    /// "BEGIN IMMEDIATE": a save in progress (the write lock).
    bool holdWriteLock() { return hold({QStringLiteral("BEGIN IMMEDIATE")}); }
    /// "BEGIN EXCLUSIVE": a save being written to the file (no one may even read).
    bool holdExclusiveLock() { return hold({QStringLiteral("BEGIN EXCLUSIVE")}); }

    /// Ends the held transaction without changing anything; true when there was none.
    bool release();

    QString errorString() const { return m_error; }

private:
    QString m_name;
    QString m_error;
    bool m_holding = false;
};
