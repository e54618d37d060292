/*
 * Runs the transfer log table's statements through the database module. append inserts one row
 * with all twelve values bound; select builds its WHERE and ORDER BY clauses from the filter and
 * reads the rows back by column position; exportCsv turns select's rows into CSV text. A failure
 * of a fetch or of the output device is kept in m_ioError, which error() returns ahead of the
 * database module's own error. append and select clear it first, so error() describes the latest
 * call.
 */
#include "transfer/TransferLogStore.h"

#include "machines/MachineSchema.h"
#include "machines/TDataModule1.h"

#include <QIODevice>
#include <QSqlError>

#include <span>

using namespace MachineSchema;

namespace {

// The field is converted to UTF-8. A field holding a comma, a quote, CR or LF is wrapped in quotes
// with each inner quote doubled, so say "hi", ok becomes "say ""hi"", ok". Any other field, an
// empty one included, is written as it is.
QByteArray csvField(const QString &value)
{
    QByteArray bytes = value.toUtf8();
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\n') || bytes.contains('\r')) {
        bytes.replace("\"", "\"\"");
        bytes = '"' + bytes + '"';
    }
    return bytes;
}

} // namespace

bool TransferLogStore::append(const TransferRecord &record)
{
    // Cleared first so an earlier CSV failure does not hide the database module's report of this
    // insert.
    m_ioError = {};
    QSqlQuery query = m_database.newQuery();
    // The column list, the twelve placeholders and the bound values below must stay in the same
    // order; csvRow lists the fields in that order too.
    const QString sql = statement({u"INSERT INTO ",
                                   q(kTransferLogTable),
                                   u" (",
                                   q(kDataHoraUtc),
                                   u", ",
                                   q(kEstacao),
                                   u", ",
                                   q(kUsuario),
                                   u", ",
                                   q(kIdMaquina),
                                   u", ",
                                   q(kNumMaquina),
                                   u", ",
                                   q(kTipoTransfer),
                                   u", ",
                                   q(kDirecao),
                                   u", ",
                                   q(kArquivo),
                                   u", ",
                                   q(kBytes),
                                   u", ",
                                   q(kSha256),
                                   u", ",
                                   q(kResultado),
                                   u", ",
                                   q(kMensagem),
                                   u") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"});
    return m_database.runStatement(query, sql,
                                   {TransferRecord::timeText(record.timeUtc), textValue(record.workstation),
                                    textValue(record.user), record.machineId, textValue(record.machineNumber),
                                    textValue(record.transferType), TransferRecord::directionCode(record.direction),
                                    textValue(record.file), record.bytes, textValue(record.sha256),
                                    TransferRecord::resultCode(record.result), textValue(record.message)},
                                   true);
}

bool TransferLogStore::select(const TransferLogFilter &filter, QList<TransferRecord> &rows)
{
    m_ioError = {};
    rows.clear();
    // "WHERE 1=1" lets each optional condition below be added in the same way, as " AND ...".
    QString sql = statement({u"SELECT * FROM ", q(kTransferLogTable), u" WHERE 1=1"});
    QVariantList values;
    if (filter.machineId) {
        sql += statement({u" AND ", q(kIdMaquina), u" = ?"});
        values.append(*filter.machineId);
    }
    // The bounds are compared as timeText strings. Stored times are fixed-width UTC text, so
    // string order matches time order: fromUtc is inclusive and toUtc exclusive, so a filter from
    // one midnight to the next covers one day and does not overlap the next one.
    if (filter.fromUtc.isValid()) {
        sql += statement({u" AND ", q(kDataHoraUtc), u" >= ?"});
        values.append(TransferRecord::timeText(filter.fromUtc));
    }
    if (filter.toUtc.isValid()) {
        sql += statement({u" AND ", q(kDataHoraUtc), u" < ?"});
        values.append(TransferRecord::timeText(filter.toUtc));
    }
    // Both sort keys use the same direction, so ties within one millisecond follow the ID in that
    // direction.
    const QStringView order = filter.newestFirst ? u" DESC" : u" ASC";
    // Rows of one millisecond keep the order in which they were written.
    sql += statement({u" ORDER BY ", q(kDataHoraUtc), order, u", ", q(kIdTransfer), order});
    // A limit of 0 or less adds no LIMIT clause. The number is written into the SQL text rather
    // than bound.
    if (filter.limit > 0) {
        sql += u" LIMIT " + QString::number(filter.limit);
    }
    QSqlQuery query = m_database.newQuery();
    if (!m_database.runStatement(query, sql, values, false)) {
        return false;
    }
    while (query.next()) {
        TransferRecord row;
        // Columns are read by LogPos position, so SELECT * must return the columns in that order.
        // An unknown direction code is read as Send, and an unknown result code as Failed.
        row.timeUtc = TransferRecord::timeOf(query.value(LogPos::TimeUtc).toString());
        row.workstation = query.value(LogPos::Workstation).toString();
        row.user = query.value(LogPos::User).toString();
        row.machineId = query.value(LogPos::MachineId).toLongLong();
        row.machineNumber = query.value(LogPos::MachineNumber).toString();
        row.transferType = query.value(LogPos::TransferType).toString();
        row.direction
            = TransferRecord::directionOf(query.value(LogPos::Direction).toString()).value_or(TransferDirection::Send);
        row.file = query.value(LogPos::File).toString();
        row.bytes = query.value(LogPos::Bytes).toLongLong();
        row.sha256 = query.value(LogPos::Sha256).toString();
        row.result = TransferRecord::resultOf(query.value(LogPos::Result).toString()).value_or(TransferResult::Failed);
        row.message = query.value(LogPos::Message).toString();
        rows.append(row);
    }
    if (query.lastError().isValid()) {
        // A row that could not be fetched: a list cut short would pass for the whole log.
        rows.clear();
        // The fetch error goes into m_ioError so that error() reports it instead of the database
        // module's last state.
        m_ioError = RegisterError::layer(query.lastError().text());
        return false;
    }
    return true;
}

bool TransferLogStore::exportCsv(const TransferLogFilter &filter, QIODevice &out)
{
    QList<TransferRecord> rows;
    if (!select(filter, rows)) {
        return false;
    }
    // The whole CSV is built in memory and written with one call. A short write counts as a
    // failure, and the device's error text is recorded.
    QByteArray bytes = csvHeader();
    for (const TransferRecord &row : rows) {
        bytes += csvRow(row);
    }
    if (out.write(bytes) != bytes.size()) {
        m_ioError = RegisterError::layer(out.errorString());
        return false;
    }
    return true;
}

// Takes the column names of the transfer log table from the schema's added tables, skipping the
// table's first column. When no table has that name, the header is only CR LF.
QByteArray TransferLogStore::csvHeader()
{
    QByteArray line;
    const std::span<const Table> added = addedTables();
    for (const Table &table : added) {
        if (table.name != kTransferLogTable) {
            continue;
        }
        for (std::size_t i = 1; i < table.columns.size(); ++i) {
            if (i > 1) {
                line += ',';
            }
            line += table.columns[i].name.toString().toUtf8();
        }
    }
    return line + "\r\n";
}

QByteArray TransferLogStore::csvRow(const TransferRecord &record)
{
    // The same order as the columns in append, so each CSV line matches one stored row.
    const QString fields[] = {TransferRecord::timeText(record.timeUtc),
                              record.workstation,
                              record.user,
                              QString::number(record.machineId),
                              record.machineNumber,
                              record.transferType,
                              TransferRecord::directionCode(record.direction),
                              record.file,
                              QString::number(record.bytes),
                              record.sha256,
                              TransferRecord::resultCode(record.result),
                              record.message};
    QByteArray line;
    bool first = true;
    for (const QString &field : fields) {
        if (!first) {
            line += ',';
        }
        first = false;
        line += csvField(field);
    }
    return line + "\r\n";
}

const RegisterError &TransferLogStore::error() const
{
    // A CSV or fetch failure from the latest call comes first; otherwise the database module's
    // error is returned.
    return m_ioError.isNone() ? m_database.error() : m_ioError;
}

QString TransferLogStore::errorString() const
{
    return error().text();
}
