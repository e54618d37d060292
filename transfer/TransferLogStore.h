#pragma once

#include "machines/RegisterError.h"
#include "transfer/TransferRecord.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>

#include <optional>

class QIODevice;
class TDataModule1;

/// Which rows of the transfer log to read.
struct TransferLogFilter
{
    std::optional<qint64> machineId; ///< one machine, or all
    QDateTime fromUtc; ///< rows at or after this instant; invalid: no lower bound
    QDateTime toUtc; ///< rows before this instant; invalid: no upper bound
    bool newestFirst = true;
    int limit = 0; ///< at most this many rows; 0: all
};

/// The statements of the transfer log (VORN_TRANSFER_LOG), run on the
/// register's connection with its lock waits and failure reports. Times are
/// stored as UTC text (TransferRecord::timeText), values always bound, so the
/// same statements serve any database engine of the register.
class TransferLogStore
{
public:
    explicit TransferLogStore(TDataModule1 &database)
        : m_database(database)
    { }

    /// Adds \a record as a new row.
    bool append(const TransferRecord &record);
    /// The rows \a filter selects, in its order.
    bool select(const TransferLogFilter &filter, QList<TransferRecord> &rows);
    /// Writes the rows \a filter selects to \a out as CSV (csvHeader(), then one csvRow() each).
    bool exportCsv(const TransferLogFilter &filter, QIODevice &out);

    /// The CSV header line: the column names, comma-separated, CR LF at the end.
    static QByteArray csvHeader();
    /// One CSV line of \a record in UTF-8: fields with a comma, a quote or a
    /// line break are quoted, quotes doubled (RFC 4180); CR LF at the end.
    static QByteArray csvRow(const TransferRecord &record);

    /// The last failure, and its text in the current language.
    const RegisterError &error() const;
    QString errorString() const;

private:
    TDataModule1 &m_database;
    RegisterError m_ioError; ///< a failure to write the CSV file
};
