#pragma once

#include "base/ShellCopy.h"
#include "transfer/TransferRecord.h"

#include <QString>

#include <functional>
#include <optional>

class TransferLogStore;
struct CurrentMachine;

/// The transfer log as every transfer writes it: one call at the end of each
/// send or receive, from a window or the DNC service. The program points the
/// log at its register once (setStore()); a transfer then needs nothing but
/// the machine, the file and how it ended.
///
/// \code
///   // at the end of a transfer
///   TransferLog::writeFor(machine, TransferDirection::Send, path, TransferResult::Done, QString());
/// \endcode
namespace TransferLog {

/// The size and SHA-256 of a file's bytes.
struct FileDigest
{
    qint64 bytes = 0;
    QString sha256; ///< lower-case hex; empty for a folder
};

/// Reads \a path once: its size and SHA-256. A folder gives the total size
/// of the files in it and no hash; a path that cannot be read gives nothing.
std::optional<FileDigest> digestOf(const QString &path);

/// The SHA-256 of \a bytes, lower-case hex.
QString sha256Of(QByteArrayView bytes);

/// This workstation's host name, and the user the program runs for.
QString workstationName();
QString userName();

/// A record of a transfer to or from \a machine ending now: stamped with the
/// time (UTC), workstation and user, the machine's identifier, number and
/// type code, and the size and hash of \a file when it can be read.
TransferRecord recordFor(const CurrentMachine &machine, TransferDirection direction, const QString &file,
                         TransferResult result, const QString &message);

/// Writes recordFor(...) at once; \a bytes, when given, is the count of the
/// file's bytes that went (a cancelled send) instead of the file's size.
bool writeFor(const CurrentMachine &machine, TransferDirection direction, const QString &file, TransferResult result,
              const QString &message, std::optional<qint64> bytes = std::nullopt);

/// Writes the row of a directory transfer that copied \a source with
/// \a outcome: a send logs the program sent (\a source), a receive the file
/// saved (the copy's target; \a source when nothing was saved). A refused
/// replace or a Cancel is Cancelled, a failure Failed with its reason.
bool writeCopy(const CurrentMachine &machine, TransferDirection direction, const QString &source,
               const ShellCopy::Outcome &outcome);

/// Where write() puts the records; nullptr (the start) writes nothing.
void setStore(TransferLogStore *store);
/// Told the text of a record that could not be written (the register is
/// locked or gone); the program shows it in its message log.
void setFailureReporter(std::function<void(const QString &)> reporter);

/// Adds \a record to the log. Stamps left empty (time, workstation, user)
/// are filled in. False, after telling the failure reporter, when the row
/// could not be written; true when written or when no store is set.
bool write(TransferRecord record);

} // namespace TransferLog
