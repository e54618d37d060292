#pragma once

#include <QString>

/// Registers for tests that run on both engines: an SQLite file, or a fresh
/// database on the process's PostgreSQL server (PostgresServer).
namespace TestRegisters {

enum class Engine { Sqlite, Postgres };

/// "Sqlite" or "Postgres", for test names.
const char *name(Engine engine);

/// A new register location with no register in it yet: a file path in \a
/// folder that does not exist, or the URL of a new empty server database.
struct Location
{
    QString location; ///< empty when the engine cannot be had
    bool skip = false; ///< the server programs are not installed: the test skips
    QString why; ///< what is missing or what failed
};
Location make(Engine engine, const QString &folder);

/// A new location holding an empty register (the file created, the server
/// database given its tables).
Location makeRegister(Engine engine, const QString &folder);

} // namespace TestRegisters
