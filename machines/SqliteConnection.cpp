#include "machines/SqliteConnection.h"

#include "machines/RegisterBackend.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>

#include <sqlite3.h>

namespace SqliteConnection {

namespace {

void foldFunction(sqlite3_context *context, int argc, sqlite3_value **argv)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto *text = static_cast<const char16_t *>(sqlite3_value_text16(argv[0]));
    const int bytes = sqlite3_value_bytes16(argv[0]);
    if (!text) {
        sqlite3_result_error_nomem(context);
        return;
    }
    const QString folded = foldCase(QStringView(text, bytes / qsizetype(sizeof(char16_t))));
    sqlite3_result_text16(context, folded.utf16(), int(folded.size() * qsizetype(sizeof(char16_t))), SQLITE_TRANSIENT);
}

int busyCallback(void *handler, int attempt)
{
    const auto *onBusy = static_cast<const BusyHandler *>(handler);
    return (*onBusy && (*onBusy)(attempt)) ? 1 : 0;
}

} // namespace

QString foldCase(QStringView text)
{
    return RegisterBackend::foldCase(text);
}

bool install(QSqlDatabase &db, const BusyHandler *onBusy, QString *error)
{
    // The driver and this file must use the same SQLite library: Debian's Qt
    // driver links the system's libsqlite3, as this target does.
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    sqlite3 *connection = nullptr;
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0) {
        connection = *static_cast<sqlite3 *const *>(handle.constData());
    }
    if (!connection) {
        return false;
    }
    const QByteArray name = kFoldFunction.toLatin1();
    const int folded = sqlite3_create_function_v2(connection, name.constData(), 1,
                                                  SQLITE_UTF16 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                                  foldFunction, nullptr, nullptr, nullptr);
    if (folded != SQLITE_OK) {
        if (error) {
            *error = QString::fromUtf8(sqlite3_errmsg(connection));
        }
        return false;
    }
    // Replaces the driver's fixed busy timeout: the register decides how long
    // and in which steps it waits.
    sqlite3_busy_handler(connection, onBusy ? busyCallback : nullptr, const_cast<BusyHandler *>(onBusy));
    return true;
}

bool isLockConflict(const QSqlError &error)
{
    bool isNumber = false;
    const int code = error.nativeErrorCode().toInt(&isNumber);
    // The primary code sits in the low byte of an extended one.
    return isNumber && ((code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED);
}

} // namespace SqliteConnection
