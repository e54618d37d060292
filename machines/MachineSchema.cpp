/*
 * Describes the register's tables as constant column lists and turns them into CREATE TABLE
 * statements through the backend's column types. create() and createIfEmpty() build everything in
 * one transaction through createTables(). upgrade() reads version() and then either adds the added
 * tables to a register that has no meta table, or runs upgradeStep() once per version and rewrites
 * the version row, all in one transaction. matches() checks the four base tables' column names
 * position by position against the same lists. The static_asserts tie the header's position enums
 * to these lists at compile time.
 */
#include "machines/MachineSchema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>

namespace MachineSchema {

namespace {

using Type = RegisterBackend::ColumnType;
constexpr Type kKey = Type::Key;
constexpr Type kText = Type::Text;
constexpr Type kInteger = Type::Integer;
constexpr Type kDateTime = Type::DateTime;
/// VORN_DNC holds one row per machine: the machine's identifier is its key.
constexpr Type kMachineKey = Type::GivenKey;

// Order is the file format: MachinesPos indexes into it. A Key column gets its value from the
// engine (on PostgreSQL "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"), whereas a GivenKey
// column is "BIGINT PRIMARY KEY" and the caller supplies the value.
constexpr std::array<Column, 8> kMachinesColumns = {{
    {kIdMaquina, kKey},
    {kNumMaquina, kText},
    {kDscMaquina, kText},
    {kTipoTransfer, kText},
    {kIdImagem, kInteger},
    {kDirProgramas, kText},
    {kDataCriacao, kDateTime},
    {kDataAlteracao, kDateTime},
}};

// ID_MAQUINA is a plain Integer column: createStatement() writes only names and types, so no
// foreign key links it to VORN_MAQUINAS.
constexpr std::array<Column, 3> kPathColumns = {{
    {kIdPath, kKey},
    {kIdMaquina, kInteger},
    {kPathDir, kText},
}};

constexpr std::array<Column, 7> kFtpColumns = {{
    {kIdFtp, kKey},
    {kIdMaquina, kInteger},
    {kFtpDir, kText},
    {kFtpHost, kText},
    {kFtpUser, kText},
    {kFtpPassword, kText},
    {kFtpPort, kText},
}};

constexpr std::array<Column, 9> kSerialColumns = {{
    {kIdSerial, kKey},
    {kIdMaquina, kInteger},
    {kSerialVelocidade, kInteger},
    {kSerialBitDados, kInteger},
    {kSerialParidade, kInteger},
    {kSerialBitParada, kInteger},
    {kSerialCrLf, kInteger},
    {kSerialFluxo, kInteger},
    {kSerialPorta, kText},
}};

// Keyed by the machine's own identifier (GivenKey), so rows are written with the machine's ID
// instead of a generated one.
constexpr std::array<Column, 16> kDncColumns = {{
    {kIdMaquina, kMachineKey},
    {kDncNulosInicio, kInteger},
    {kDncTextoInicio, kText},
    {kDncTextoFim, kText},
    {kDncFimBloco, kInteger},
    {kDncAtrasoLinha, kInteger},
    {kDncBytesAposXoff, kInteger},
    {kDncGotejamento, kInteger},
    {kDncCaracteres, kInteger},
    {kDncComprimentoMax, kInteger},
    {kDncSilencioMs, kInteger},
    {kDncPadraoFim, kText},
    {kDncPadraoPedido, kText},
    {kDncTextoReinicio, kText},
    {kDncNomeRecebido, kInteger},
    {kDncExtensao, kText},
}};

// Integer is 64 bits on both engines: byte counts of files beyond 2 GiB fit.
constexpr std::array<Column, 13> kTransferLogColumns = {{
    {kIdTransfer, kKey},
    {kDataHoraUtc, kText},
    {kEstacao, kText},
    {kUsuario, kText},
    {kIdMaquina, kInteger},
    {kNumMaquina, kText},
    {kTipoTransfer, kText},
    {kDirecao, kText},
    {kArquivo, kText},
    {kBytes, kInteger},
    {kSha256, kText},
    {kResultado, kText},
    {kMensagem, kText},
}};

// Version 2's tables: createTables() makes them for new files and upgrade() adds them to older
// ones, but matches() never checks them.
constexpr std::array<Table, 2> kAddedTables = {{
    {kDncTable, kDncColumns},
    {kTransferLogTable, kTransferLogColumns},
}};

// The version 1 tables, machines first; matches() checks only these.
constexpr std::array<Table, 4> kTables = {{
    {kMachinesTable, kMachinesColumns},
    {kPathTable, kPathColumns},
    {kFtpTable, kFtpColumns},
    {kSerialTable, kSerialColumns},
}};

// Compares UTF-16 units one by one, exact and case-sensitive, so it can run inside the
// static_asserts below.
constexpr bool sameName(QStringView a, QStringView b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.utf16()[i] != b.utf16()[i]) {
            return false;
        }
    }
    return true;
}

// The position constants and the column lists must tell the same story.
static_assert(sameName(kMachinesColumns[MachinesPos::ProgramsDir].name, kDirProgramas));
// Changed is 7, the last index of the eight-column list; a column inserted or removed before it
// moves DATA_ALTERACAO off index 7 and the build stops here.
static_assert(sameName(kMachinesColumns[MachinesPos::Changed].name, kDataAlteracao));
static_assert(sameName(kPathColumns[PathPos::Dir].name, kPathDir));
static_assert(sameName(kFtpColumns[FtpPos::Port].name, kFtpPort));
static_assert(sameName(kSerialColumns[SerialPos::Flow].name, kSerialFluxo));
static_assert(sameName(kSerialColumns[SerialPos::Port].name, kSerialPorta));
static_assert(sameName(kDncColumns[DncPos::Extension].name, kDncExtensao));
static_assert(sameName(kDncColumns[DncPos::RequestPattern].name, kDncPadraoPedido));
static_assert(sameName(kTransferLogColumns[LogPos::Message].name, kMensagem));
static_assert(sameName(kTransferLogColumns[LogPos::Sha256].name, kSha256));

// Always returns false, so callers can write "return fail(...)" or "exec() || fail(...)"; the text
// is stored only when the caller passed a pointer.
bool fail(QString *error, const QSqlQuery &query)
{
    if (error) {
        *error = query.lastError().text();
    }
    return false;
}

bool failDb(QString *error, const QSqlDatabase &db)
{
    if (error) {
        *error = db.lastError().text();
    }
    return false;
}

// Returns false only when the table list cannot be read; the answer goes to exists, with names
// compared by the backend's rules, so an engine that folds case finds the table in any case.
bool tableExists(QSqlDatabase &db, const RegisterBackend &backend, QStringView name, bool &exists, QString *error)
{
    QStringList names;
    if (!backend.tableNames(db, names, error)) {
        return false;
    }
    exists = std::any_of(names.cbegin(), names.cend(),
                         [&](const QString &table) { return backend.sameName(table, name); });
    return true;
}

// Index over (ID_MAQUINA, DATA_HORA_UTC) on the transfer log.
QString indexStatement()
{
    return u"CREATE INDEX " + q(kTransferLogIndex) + u" ON " + q(kTransferLogTable) + u" (" + q(kIdMaquina) + u", "
        + q(kDataHoraUtc) + u')';
}

/// Creates those of the added tables that \a db lacks, with the log's index.
bool createAddedTables(QSqlDatabase &db, const RegisterBackend &backend, QString *error)
{
    QSqlQuery query(db);
    for (const Table &table : kAddedTables) {
        bool exists = false;
        if (!tableExists(db, backend, table.name, exists, error)) {
            return false;
        }
        // Skipping existing tables lets this run again on a file that already has some of them.
        if (exists) {
            continue;
        }
        if (!query.exec(createStatement(table, backend))) {
            return fail(error, query);
        }
        // The index is made only together with a log table created in this call.
        if (table.name == kTransferLogTable && !query.exec(indexStatement())) {
            return fail(error, query);
        }
    }
    return true;
}

/// The upgrade from \a fromVersion to the next one. New versions add a case.
bool upgradeStep(QSqlDatabase &db, const RegisterBackend &backend, int fromVersion, QString *error)
{
    // Each case takes the file from fromVersion to fromVersion + 1; a version without a case
    // passes unchanged.
    switch (fromVersion) {
    case 1:
        // Only new tables: a workstation of version 1 reads the register as before.
        return createAddedTables(db, backend, error);
    default:
        return true;
    }
}

// The version is stored as decimal text in VALOR; version() reads it back with toInt().
bool writeVersion(QSqlDatabase &db, int value, QString *error)
{
    // Delete and insert: both engines take it, where their upserts differ.
    QSqlQuery remove(db);
    // Deleting first means the insert below never meets an existing key; when no row exists the
    // delete changes nothing.
    remove.prepare(u"DELETE FROM " + q(kMetaTable) + u" WHERE " + q(kMetaKey) + u" = ?");
    remove.addBindValue(kSchemaVersionKey.toString());
    if (!remove.exec()) {
        return fail(error, remove);
    }
    QSqlQuery query(db);
    query.prepare(u"INSERT INTO " + q(kMetaTable) + u" (" + q(kMetaKey) + u", " + q(kMetaValue) + u") VALUES (?, ?)");
    query.addBindValue(kSchemaVersionKey.toString());
    query.addBindValue(QString::number(value));
    return query.exec() || fail(error, query);
}

/// The tables and the version row, inside a transaction the caller holds.
bool createTables(QSqlDatabase &db, const RegisterBackend &backend, QString *error)
{
    // Order matters: the log table must exist before its index, and the meta table before
    // writeVersion() inserts into it.
    QSqlQuery query(db);
    for (const Table &table : kTables) {
        if (!query.exec(createStatement(table, backend))) {
            return fail(error, query);
        }
    }
    for (const Table &table : kAddedTables) {
        if (!query.exec(createStatement(table, backend))) {
            return fail(error, query);
        }
    }
    if (!query.exec(indexStatement())) {
        return fail(error, query);
    }
    if (!query.exec(u"CREATE TABLE " + q(kMetaTable) + u" (" + q(kMetaKey) + u' ' + backend.columnType(Type::Text)
                    + u" PRIMARY KEY, " + q(kMetaValue) + u' ' + backend.columnType(Type::Text) + u')')) {
        return fail(error, query);
    }
    return writeVersion(db, kCurrentVersion, error);
}

} // namespace

// The span points at a constexpr array, so it stays valid for the whole program.
std::span<const Table> tables()
{
    return kTables;
}

std::span<const Table> addedTables()
{
    return kAddedTables;
}

// Example: for VORN_PATH on PostgreSQL the statement lists ID_PATH with the identity key type,
// then ID_MAQUINA as BIGINT and PATH_DIR as TEXT, separated by ", ".
QString createStatement(const Table &table, const RegisterBackend &backend)
{
    QString sql = u"CREATE TABLE " + q(table.name) + u" (";
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
        if (i > 0) {
            sql += u", ";
        }
        sql += q(table.columns[i].name) + u' ' + backend.columnType(table.columns[i].type);
    }
    return sql + u')';
}

bool create(QSqlDatabase &db, const RegisterBackend &backend, QString *error)
{
    // All statements run in one transaction, so a failure rolls back every table made so far.
    if (!db.transaction()) {
        return failDb(error, db);
    }
    if (!createTables(db, backend, error)) {
        db.rollback();
        return false;
    }
    // On a failed commit the driver's error is kept before rolling back.
    if (!db.commit()) {
        failDb(error, db);
        db.rollback();
        return false;
    }
    return true;
}

bool createIfEmpty(QSqlDatabase &db, const RegisterBackend &backend, bool &created, QString *error)
{
    created = false;
    // serializeCreation() runs inside this transaction, so whatever it waits on is held until the
    // commit or rollback below.
    if (!db.transaction()) {
        return failDb(error, db);
    }
    // Another workstation starting on the same empty database waits here and
    // then finds the tables made.
    QStringList names;
    if (!backend.serializeCreation(db, error) || !backend.tableNames(db, names, error)) {
        db.rollback();
        return false;
    }
    // Any table at all, even one unrelated to the register, leaves the database untouched: the
    // call succeeds with created still false.
    if (!names.isEmpty()) {
        db.rollback();
        return true;
    }
    if (!createTables(db, backend, error)) {
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        failDb(error, db);
        db.rollback();
        return false;
    }
    created = true;
    return true;
}

// Returns false both when tables exist and when listing fails; only the error text, set when a
// pointer is given, tells the second case apart.
bool isEmpty(QSqlDatabase &db, const RegisterBackend &backend, QString *error)
{
    QStringList names;
    if (!backend.tableNames(db, names, error)) {
        return false;
    }
    return names.isEmpty();
}

// Example: VALOR "2" gives 2. A meta table without the version row, or with text that is not a
// number, gives 0, the same as no meta table.
int version(QSqlDatabase &db, const RegisterBackend &backend, QString *error)
{
    bool exists = false;
    if (!tableExists(db, backend, kMetaTable, exists, error)) {
        return -1;
    }
    if (!exists) {
        return 0;
    }
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(u"SELECT " + q(kMetaValue) + u" FROM " + q(kMetaTable) + u" WHERE " + q(kMetaKey) + u" = ?");
    query.addBindValue(kSchemaVersionKey.toString());
    if (!query.exec()) {
        fail(error, query);
        return -1;
    }
    return query.next() ? query.value(0).toInt() : 0;
}

bool upgrade(QSqlDatabase &db, const RegisterBackend &backend, QString *error)
{
    const int found = version(db, backend, error);
    if (found < 0) {
        return false;
    }
    // A file from a newer program is left alone rather than downgraded.
    if (found >= kCurrentVersion) {
        return true;
    }
    if (found == 0) {
        // A register made without a meta table (by hand, or by a tool of its
        // own): its tables stay as they are, the added ones are put beside
        // them. A database without the machines table is no register (yet): untouched.
        bool isRegister = false;
        if (!tableExists(db, backend, kMachinesTable, isRegister, error)) {
            return false;
        }
        if (!isRegister) {
            return true;
        }
        if (!db.transaction()) {
            return failDb(error, db);
        }
        // If createAddedTables() failed it has already set the error; a failed commit has not, so
        // the driver's text is taken only when the error is still empty.
        if (!createAddedTables(db, backend, error) || !db.commit()) {
            if (error && error->isEmpty()) {
                *error = db.lastError().text();
            }
            db.rollback();
            return false;
        }
        return true;
    }
    if (!db.transaction()) {
        return failDb(error, db);
    }
    // Example: found 1, kCurrentVersion 2: one step, upgradeStep(1), then version 2 is written;
    // every step and the version row share one transaction.
    for (int v = found; v < kCurrentVersion; ++v) {
        if (!upgradeStep(db, backend, v, error)) {
            db.rollback();
            return false;
        }
    }
    if (!writeVersion(db, kCurrentVersion, error) || !db.commit()) {
        if (error && error->isEmpty()) {
            *error = db.lastError().text();
        }
        db.rollback();
        return false;
    }
    return true;
}

// Returns false both for a mismatch and for a read error; only the error text tells them apart.
bool matches(QSqlDatabase &db, const RegisterBackend &backend, QString *error)
{
    for (const Table &table : kTables) {
        bool exists = false;
        if (!tableExists(db, backend, table.name, exists, error)) {
            return false;
        }
        if (!exists) {
            return false;
        }
        QStringList names;
        if (!backend.columnNames(db, table.name, names, error)) {
            return false;
        }
        // Checking the count first keeps names[position] in range below; a table with extra
        // trailing columns passes, one with swapped columns fails at the first swapped position.
        if (names.size() < qsizetype(table.columns.size())) {
            return false;
        }
        for (std::size_t position = 0; position < table.columns.size(); ++position) {
            if (!backend.sameName(names[qsizetype(position)], table.columns[position].name)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace MachineSchema
