/*
 * Copies a register between locations. copy() first refuses a source and target that resolve to
 * one register. It then opens the source and rejects an empty one. readSource loads every wanted
 * table into memory, with its key counter, inside one snapshot transaction. copy() then opens the
 * target, creating the file or the tables where it may. writeTarget checks or clears the target
 * and inserts every row, converting each value to its column's type, then sets the key counters,
 * all inside one target transaction. The order of the table list built by readSource is the order
 * writeTarget inserts in and the order the counts are taken from.
 */
#include "machines/RegisterCopy.h"

#include "machines/MachineSchema.h"
#include "machines/RegisterLocation.h"
#include "machines/TDataModule1.h"

#include <QDateTime>
#include <QFileInfo>
#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>

using namespace MachineSchema;
using Type = RegisterBackend::ColumnType;

namespace RegisterCopy {

namespace {

/// One table as read from the source: its rows, values in column order.
struct TableRows
{
    const Table *table = nullptr;
    QList<QVariantList> rows;
    // Stays 1 for tables whose first column is not Type::Key: readSource asks for a counter only
    // for those tables, and writeTarget sets one only for them.
    qint64 nextKey = 1;
};

/// The same register, whatever way it was written.
QString identity(const QString &location)
{
    // Server locations compare by their parsed display form, or by the trimmed text when parsing
    // fails. Files compare by canonical path when they exist and by absolute path otherwise, so
    // "./a.db" and "a.db" resolve alike.
    if (TDataModule1::isServerLocation(location)) {
        const std::optional<RegisterLocation> parsed = RegisterLocation::parse(location);
        return parsed ? parsed->display() : location.trimmed();
    }
    const QFileInfo info(location);
    return info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
}

// Quoted column names joined with ", " in schema order. The SELECT and the INSERT both use this
// list, so value i of a read row lands in column i on insert.
QString columnList(const Table &table)
{
    QString list;
    for (const Column &column : table.columns) {
        if (!list.isEmpty()) {
            list += u", ";
        }
        list += RegisterBackend::quoted(column.name);
    }
    return list;
}

/// \a value as the target stores a column of \a type; false, with \a detail, when it cannot be.
bool convert(const QVariant &value, Type type, QVariant &converted, QString &detail)
{
    // A null stays null for every column type, so NULL columns copy unchanged.
    if (value.isNull()) {
        converted = QVariant();
        return true;
    }
    switch (type) {
    case Type::Key:
    case Type::GivenKey:
    case Type::Integer: {
        bool isNumber = false;
        // Goes through text, so a number stored as text also passes, and surrounding spaces are
        // ignored: " 42 " becomes 42, while "4.2" fails as not a whole number.
        const qlonglong number = value.toString().trimmed().toLongLong(&isNumber);
        if (!isNumber) {
            detail = QStringLiteral("not a whole number");
            return false;
        }
        converted = number;
        return true;
    }
    case Type::Text:
        // Binary values are refused rather than turned into text.
        if (value.typeId() == QMetaType::QByteArray) {
            detail = QStringLiteral("binary data where text belongs");
            return false;
        }
        converted = value.toString();
        return true;
    case Type::DateTime: {
        // A stored date-time passes unchanged. Text is tried first in ISO form with a T separator
        // and optional milliseconds, then with a space separator and whole seconds.
        if (value.typeId() == QMetaType::QDateTime) {
            converted = value;
            return true;
        }
        const QString text = value.toString().trimmed();
        QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!date.isValid()) {
            date = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        }
        if (!date.isValid()) {
            detail = QStringLiteral("not a date and time");
            return false;
        }
        converted = date;
        return true;
    }
    }
    // Reached only for a type value outside the enumerators, since every case above returns; the
    // value is passed on as it is.
    converted = value;
    return true;
}

bool readSource(TDataModule1 &source, QList<TableRows> &tables, Problem &problem)
{
    const RegisterBackend &backend = source.backend();
    QSqlDatabase db = source.connection();
    // Marks the problem as a Write failure and returns false, so both `return failed(...)` and `ok
    // = failed(...)` read naturally.
    const auto failed = [&](const QString &text) {
        problem.kind = Problem::Kind::Write;
        problem.error = RegisterError::layer(text);
        return false;
    };
    QSqlQuery begin(db);
    // One state of the register throughout, while other workstations go on working.
    if (!source.execute(begin, backend.beginSnapshot(), {})) {
        return failed(source.errorString());
    }
    // The line profiles and the transfer log go along where the source has them.
    QList<const Table *> wanted;
    // Every core table is always read, in tables() order, ahead of any added table; writeTarget's
    // counts depend on these first positions.
    for (const Table &table : MachineSchema::tables()) {
        wanted.append(&table);
    }
    QStringList present;
    QString namesError;
    if (!backend.tableNames(db, present, &namesError)) {
        return failed(namesError);
    }
    for (const Table &table : MachineSchema::addedTables()) {
        // Names are matched by the engine's own rule, so a table is found whatever case the
        // catalogue reports it in.
        if (std::any_of(present.cbegin(), present.cend(),
                        [&](const QString &name) { return backend.sameName(name, table.name); })) {
            wanted.append(&table);
        }
    }
    bool ok = true;
    for (const Table *wantedTable : wanted) {
        const Table &table = *wantedTable;
        TableRows rows;
        rows.table = &table;
        QSqlQuery query(db);
        // Ordering by the first column, the key, reads and later inserts the rows in key order.
        if (!source.execute(query,
                            u"SELECT " + columnList(table) + u" FROM " + RegisterBackend::quoted(table.name)
                                + u" ORDER BY " + RegisterBackend::quoted(table.columns[0].name),
                            {})) {
            ok = failed(source.errorString());
            break;
        }
        while (query.next()) {
            QVariantList row;
            row.reserve(qsizetype(table.columns.size()));
            for (int i = 0; i < int(table.columns.size()); ++i) {
                row.append(query.value(i));
            }
            rows.rows.append(row);
        }
        // next() returns false both at the end and on an error; only lastError tells them apart.
        if (query.lastError().isValid()) {
            ok = failed(query.lastError().text());
            break;
        }
        // Releases the result set before nextKey runs its own statement on the same connection.
        query.finish();
        QString error;
        if (table.columns[0].type == Type::Key
            && !backend.nextKey(db, table.name, table.columns[0].name, rows.nextKey, &error)) {
            ok = failed(error);
            break;
        }
        tables.append(rows);
    }
    // Ends the snapshot on success and on failure alike; nothing was written, so rolling back
    // loses nothing, and its result is not checked.
    QSqlQuery end(db);
    end.exec(QStringLiteral("ROLLBACK"));
    return ok;
}

bool writeTarget(TDataModule1 &target, const QList<TableRows> &tables, bool replace, Counts &counts, Problem &problem)
{
    const RegisterBackend &backend = target.backend();
    QSqlDatabase db = target.connection();
    // Every step runs inside one target transaction, and the lambda returns false at the first
    // failure.
    return target.inTransaction([&] {
        int held = 0;
        for (const TableRows &rows : tables) {
            QSqlQuery query(db);
            // With replace, each copied table is emptied and not counted, so held stays 0 and the
            // check below passes. Target tables the source did not have are neither emptied nor
            // counted.
            if (replace) {
                if (!target.execute(query, u"DELETE FROM " + RegisterBackend::quoted(rows.table->name), {})) {
                    return false;
                }
                continue;
            }
            if (!target.execute(query, u"SELECT COUNT(*) FROM " + RegisterBackend::quoted(rows.table->name), {})
                || !query.next()) {
                return false;
            }
            // Rows are summed over all tables: 3 machines and 10 path rows give targetRows 13.
            held += query.value(0).toInt();
        }
        if (held > 0) {
            problem.kind = Problem::Kind::TargetNotEmpty;
            problem.targetRows = held;
            return false;
        }
        for (const TableRows &rows : tables) {
            const Table &table = *rows.table;
            QString placeholders;
            // One placeholder per column: three columns give "?, ?, ?".
            for (std::size_t i = 0; i < table.columns.size(); ++i) {
                placeholders += i == 0 ? u"?" : u", ?";
            }
            const QString statement = u"INSERT INTO " + RegisterBackend::quoted(table.name) + u" (" + columnList(table)
                + u") VALUES (" + placeholders + u')';
            for (const QVariantList &row : rows.rows) {
                const auto rowProblem = [&](const QString &column, const QVariant &value, const QString &detail) {
                    problem.kind = Problem::Kind::Row;
                    problem.table = table.name.toString();
                    problem.keyColumn = table.columns[0].name.toString();
                    // The row's first value, its key, is reported even when the row failed as a
                    // whole.
                    problem.key = row.value(0);
                    problem.column = column;
                    problem.value = value;
                    problem.detail = detail;
                    return false;
                };
                QVariantList values;
                for (std::size_t i = 0; i < table.columns.size(); ++i) {
                    QVariant converted;
                    QString detail;
                    if (!convert(row.value(qsizetype(i)), table.columns[i].type, converted, detail)) {
                        return rowProblem(table.columns[i].name.toString(), row.value(qsizetype(i)), detail);
                    }
                    values.append(converted);
                }
                QSqlQuery insert(db);
                if (!target.execute(insert, statement, values)) {
                    // The database refused the row, so column and value stay empty and detail
                    // carries the target's error text.
                    return rowProblem(QString(), QVariant(), target.errorString());
                }
            }
            QString error;
            // Set after the table's rows are in, to the counter read from the source. That counter
            // may lie above the highest copied key because of deleted rows.
            if (table.columns[0].type == Type::Key
                && !backend.setNextKey(db, table.name, table.columns[0].name, rows.nextKey, &error)) {
                problem.kind = Problem::Kind::Write;
                problem.error = RegisterError::layer(error);
                return false;
            }
        }
        // value() yields an empty TableRows where the list is shorter, so a missing position
        // counts 0; positions follow MachineSchema::tables() order.
        counts.machines = int(tables.value(0).rows.size());
        counts.pathRows = int(tables.value(1).rows.size());
        counts.ftpRows = int(tables.value(2).rows.size());
        counts.serialRows = int(tables.value(3).rows.size());
        return true;
    });
}

} // namespace

bool copy(const QString &source, const QString &target, bool replace, Counts &counts, Problem &problem)
{
    counts = {};
    problem = {};
    // Checked before anything is opened, so copying a register onto itself touches neither side.
    if (identity(source) == identity(target)) {
        problem.kind = Problem::Kind::SameRegister;
        return false;
    }

    TDataModule1 from;
    if (!from.probeDatabase(source) || !from.connectDatabase(source, false)) {
        problem.kind = Problem::Kind::Source;
        problem.error = from.error();
        return false;
    }
    if (QSqlDatabase db = from.connection(); MachineSchema::isEmpty(db, from.backend(), nullptr)) {
        // A probe lets an empty server database pass; there is nothing to copy from it.
        problem.kind = Problem::Kind::Source;
        problem.error = RegisterError::openFailedFor(from.displayName(), u"Msg.Machine.DbNotARegister");
        return false;
    }
    QList<TableRows> tables;
    if (!readSource(from, tables, problem)) {
        return false;
    }

    TDataModule1 to;
    // Only file targets get the schema check below; server targets rely on connectDatabase alone
    // here.
    const bool isFile = !TDataModule1::isServerLocation(target);
    bool opened = false;
    // A missing file is made by createDatabase rather than opened.
    if (isFile && !QFileInfo::exists(target)) {
        opened = to.createDatabase(target);
    } else {
        opened = to.connectDatabase(target);
        QSqlDatabase db = to.connection();
        if (opened && isFile && !MachineSchema::matches(db, to.backend(), nullptr)) {
            // A file that holds something else is never written into.
            QString reason;
            // Only a file that is empty, with no reason reported, gets the register's tables. A
            // file with foreign tables, or one where isEmpty gave a reason, is refused as not a
            // register.
            if (MachineSchema::isEmpty(db, to.backend(), &reason) && reason.isEmpty()) {
                opened = MachineSchema::create(db, to.backend(), &reason);
                if (!opened) {
                    to.disconnectDatabase();
                    problem.kind = Problem::Kind::Target;
                    problem.error = RegisterError::openFailed(target, reason);
                    return false;
                }
            } else {
                to.disconnectDatabase();
                problem.kind = Problem::Kind::Target;
                problem.error = RegisterError::notARegister(target);
                return false;
            }
        }
    }
    if (!opened) {
        problem.kind = Problem::Kind::Target;
        problem.error = to.error();
        return false;
    }
    if (!writeTarget(to, tables, replace, counts, problem)) {
        // Failures that did not fill in the problem themselves, such as a failed statement or
        // transaction, are reported as Write with the target's error.
        if (problem.kind == Problem::Kind::None) {
            problem.kind = Problem::Kind::Write;
            problem.error = to.error();
        }
        // A failed copy reports zero rows, even where some were inserted before the failure.
        counts = {};
        return false;
    }
    return true;
}

} // namespace RegisterCopy
