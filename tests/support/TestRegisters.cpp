/*
 * Hands a test a new place for a register on either engine: a numbered SQLite file name in a
 * folder, or a new database on the process's shared PostgreSQL server. makeRegister goes on to
 * fill that place with an empty register through TDataModule1, and an empty location tells the
 * caller that the engine could not be had.
 */
#include "support/TestRegisters.h"

#include "machines/TDataModule1.h"
#include "support/PostgresServer.h"

#include <QDir>

namespace TestRegisters {

const char *name(Engine engine)
{
    return engine == Engine::Sqlite ? "Sqlite" : "Postgres";
}

Location make(Engine engine, const QString &folder)
{
    // Counts across every call in the process, so each SQLite path is new even in the same folder:
    // register-1.db, then register-2.db.
    static int files = 0;
    Location made;
    if (engine == Engine::Sqlite) {
        made.location = QDir(folder).filePath(u"register-" + QString::number(++files) + u".db");
        return made;
    }
    PostgresServer::Status status = PostgresServer::Status::Missing;
    PostgresServer *server = PostgresServer::shared(status, &made.why);
    if (!server) {
        // Only a missing installation skips; any other failure leaves skip false so the test fails
        // and reports why.
        made.skip = status == PostgresServer::Status::Missing;
        return made;
    }
    made.location = server->createDatabase();
    if (made.location.isEmpty()) {
        made.why = server->lastError();
    }
    return made;
}

Location makeRegister(Engine engine, const QString &folder)
{
    Location made = make(engine, folder);
    if (made.location.isEmpty()) {
        return made;
    }
    TDataModule1 module;
    const bool ok
        = engine == Engine::Sqlite ? module.createDatabase(made.location) : module.connectDatabase(made.location);
    if (!ok) {
        made.why = module.errorString();
        // Clearing the location signals failure to the caller in the same way as make does.
        made.location.clear();
    }
    return made;
}

} // namespace TestRegisters
