#pragma once

#include <QString>
#include <QStringView>

#include <functional>

class QSqlDatabase;
class QSqlError;

/// What the machine register needs from SQLite beyond Qt's driver: one
/// case folding for every letter, the wait for another workstation's lock in
/// steps the program controls, and telling a lock conflict from any other
/// failure. Everything that is particular to SQLite in the register's
/// connection lives here.
namespace SqliteConnection {

/// The SQL function, registered on every register connection, that gives its
/// text argument with the case of every letter folded (and composed accents,
/// so "a" + combining tilde equals "ã"). Statements compare and order text
/// without regard to case through it.
inline constexpr QStringView kFoldFunction = u"VORN_FOLD";

/// The folding kFoldFunction applies: RegisterBackend::foldCase(), the same
/// on every engine. "PRECISÃO", "Precisão" and "precisão" fold alike.
QString foldCase(QStringView text);

/// Asked each time a statement finds the file locked by another connection;
/// \a attempt counts the looks for this statement from 0. Returns true to look
/// again, false to give up (the statement then fails as a lock conflict).
using BusyHandler = std::function<bool(int attempt)>;

/// Registers kFoldFunction and \a onBusy on the open connection \a db; \a
/// onBusy must outlive the connection. False when the driver offers no SQLite
/// handle (\a error stays empty) or SQLite refuses (\a error holds its text).
bool install(QSqlDatabase &db, const BusyHandler *onBusy, QString *error);

/// True when \a error is SQLite's "busy" or "locked": another connection held
/// a lock the statement needed.
bool isLockConflict(const QSqlError &error);

} // namespace SqliteConnection
