/*
 * Builds transfer log records and hands them to one process-wide store. digestOf reads a file once
 * for its size and SHA-256, or sums a folder's file sizes; recordFor stamps a record with time,
 * host, user, machine and that digest; writeFor and writeCopy build a record and pass it to write.
 * write fills any empty stamps, then appends through the store given to setStore, which is kept
 * with the failure reporter in a single function-local sink. Until a store is set, write returns
 * true and saves nothing.
 */
#include "transfer/TransferLog.h"

#include "base/Clock.h"
#include "i18n/Catalogue.h"
#include "machines/CurrentMachine.h"
#include "transfer/TransferLogStore.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace {

// The destination of every write(): the register store, and the reporter told when an append
// fails. Both are empty until setStore and setFailureReporter are called.
struct Sink
{
    TransferLogStore *store = nullptr;
    std::function<void(const QString &)> reporter;
};

// A function-local static, built on the first call, so setStore() and write() share one instance
// whatever order the program starts in.
Sink &sink()
{
    static Sink instance;
    return instance;
}

} // namespace

namespace TransferLog {

std::optional<FileDigest> digestOf(const QString &path)
{
    const QFileInfo info(path);
    // A folder is summed recursively, hidden and system files included, and its digest keeps an
    // empty hash; an empty folder gives 0 bytes. A path that does not exist is not a folder, so it
    // fails to open below and gives nothing.
    if (info.isDir()) {
        FileDigest digest;
        QDirIterator files(path, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            digest.bytes += files.nextFileInfo().size();
        }
        return digest;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    FileDigest digest;
    QByteArray block;
    // The file is read 1 MiB (1,048,576 bytes) at a time, so a large program is never held whole;
    // a 2.5 MiB file takes three reads, and then an empty one ends the loop.
    constexpr qint64 kBlock = 1 << 20;
    for (;;) {
        block = file.read(kBlock);
        if (block.isEmpty()) {
            break;
        }
        hash.addData(block);
        digest.bytes += block.size();
    }
    // An empty read means either the end of the file or an error, so the error is checked here; a
    // read that fails part way gives nothing rather than a size and hash of only part of the file.
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    digest.sha256 = QString::fromLatin1(hash.result().toHex());
    return digest;
}

QString sha256Of(QByteArrayView bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString workstationName()
{
    return QSysInfo::machineHostName();
}

// On Unix, uses the name of the effective user id from the password database. Otherwise, or when
// that lookup finds nothing, uses USER and then USERNAME; the result is empty when neither is set.
QString userName()
{
#ifdef Q_OS_UNIX
    // The account itself: a service started by the system may have no USER variable.
    if (const passwd *account = ::getpwuid(::geteuid()); account && account->pw_name) {
        return QString::fromLocal8Bit(account->pw_name);
    }
#endif
    const QString user = qEnvironmentVariable("USER");
    return user.isEmpty() ? qEnvironmentVariable("USERNAME") : user;
}

TransferRecord recordFor(const CurrentMachine &machine, TransferDirection direction, const QString &file,
                         TransferResult result, const QString &message)
{
    TransferRecord record;
    record.timeUtc = Clock::now().toUTC();
    record.workstation = workstationName();
    record.user = userName();
    record.machineId = machine.Id.toLongLong();
    record.machineNumber = machine.Number;
    record.transferType = machine.TransferType;
    record.direction = direction;
    record.file = file;
    // An empty file name skips the read entirely. A file that cannot be read leaves bytes at 0 and
    // the hash empty, and the record is still written.
    if (const std::optional<FileDigest> digest = file.isEmpty() ? std::nullopt : digestOf(file)) {
        record.bytes = digest->bytes;
        record.sha256 = digest->sha256;
    }
    record.result = result;
    record.message = message;
    return record;
}

bool writeFor(const CurrentMachine &machine, TransferDirection direction, const QString &file, TransferResult result,
              const QString &message, std::optional<qint64> bytes)
{
    TransferRecord record = recordFor(machine, direction, file, result, message);
    // A given count replaces only the size. The hash stays that of the whole file, so a send
    // cancelled after 4096 bytes is logged with 4096 bytes and the full file's SHA-256.
    if (bytes) {
        record.bytes = *bytes;
    }
    return write(record);
}

bool writeCopy(const CurrentMachine &machine, TransferDirection direction, const QString &source,
               const ShellCopy::Outcome &outcome)
{
    // Starts as Cancelled, so a Declined copy and a Cancelled copy need only set their message.
    TransferResult result = TransferResult::Cancelled;
    QString message;
    switch (outcome.result) {
    case ShellCopy::Result::Copied:
        result = TransferResult::Done;
        break;
    case ShellCopy::Result::Declined:
        message = T(u"Msg.Log.ReplaceDeclinedPrefix") + outcome.target + T(u"Msg.Log.ReplaceDeclinedSuffix");
        break;
    case ShellCopy::Result::Cancelled:
        message = T(u"Msg.Transfer.Cancelled");
        break;
    case ShellCopy::Result::Failed:
    case ShellCopy::Result::IntoItself:
        result = TransferResult::Failed;
        // The message is the path that failed, followed by either the catalogue text for a copy
        // into itself or the copier's own reason.
        message = outcome.failedPath + u": "
            + (outcome.result == ShellCopy::Result::IntoItself ? T(u"Msg.Copy.IntoItself") : outcome.reason);
        break;
    }
    // Only a receive that finished logs the copy's target. A send, or a receive that saved
    // nothing, logs the source.
    const bool saved = direction == TransferDirection::Receive && result == TransferResult::Done;
    return writeFor(machine, direction, saved ? outcome.target : source, result, message);
}

void setStore(TransferLogStore *store)
{
    sink().store = store;
}

void setFailureReporter(std::function<void(const QString &)> reporter)
{
    sink().reporter = std::move(reporter);
}

bool write(TransferRecord record)
{
    // recordFor already sets these stamps; filling them here covers records that were built by
    // hand.
    if (!record.timeUtc.isValid()) {
        record.timeUtc = Clock::now().toUTC();
    }
    if (record.workstation.isEmpty()) {
        record.workstation = workstationName();
    }
    if (record.user.isEmpty()) {
        record.user = userName();
    }
    TransferLogStore *store = sink().store;
    // Having no store counts as success. The reporter is called only when a store exists and its
    // append fails.
    if (!store || store->append(record)) {
        return true;
    }
    if (sink().reporter) {
        sink().reporter(T(u"Msg.Log.WriteFailedPrefix") + record.file + T(u"Msg.Log.WriteFailedSuffix")
                        + store->errorString());
    }
    return false;
}

} // namespace TransferLog
