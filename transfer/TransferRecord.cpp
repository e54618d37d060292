/*
 * Converts directions, results and times to and from the text stored in the transfer log table.
 * Each code function has an inverse that returns nothing for any code it does not know exactly.
 */
#include "transfer/TransferRecord.h"

#include <QTimeZone>

namespace {

constexpr QStringView kSend = u"SEND";
constexpr QStringView kReceive = u"RECEIVE";
constexpr QStringView kDone = u"OK";
constexpr QStringView kCancelled = u"CANCELLED";
constexpr QStringView kFailed = u"FAILED";

} // namespace

QString TransferRecord::directionCode(TransferDirection direction)
{
    return (direction == TransferDirection::Send ? kSend : kReceive).toString();
}

std::optional<TransferDirection> TransferRecord::directionOf(QStringView code)
{
    if (code == kSend) {
        return TransferDirection::Send;
    }
    if (code == kReceive) {
        return TransferDirection::Receive;
    }
    return std::nullopt;
}

// Failed, and any value outside the enum, reach the final return, so every input gives a code.
QString TransferRecord::resultCode(TransferResult result)
{
    switch (result) {
    case TransferResult::Done:
        return kDone.toString();
    case TransferResult::Cancelled:
        return kCancelled.toString();
    case TransferResult::Failed:
        break;
    }
    return kFailed.toString();
}

// The match is exact and case-sensitive, so "ok" gives nothing.
std::optional<TransferResult> TransferRecord::resultOf(QStringView code)
{
    if (code == kDone) {
        return TransferResult::Done;
    }
    if (code == kCancelled) {
        return TransferResult::Cancelled;
    }
    if (code == kFailed) {
        return TransferResult::Failed;
    }
    return std::nullopt;
}

QString TransferRecord::timeText(const QDateTime &time)
{
    // Always 24 characters, converted to UTC first: 13:05 at UTC+2 is stored as 11:05:00.000Z, so
    // sorting the text sorts the times.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + u'Z';
}

QDateTime TransferRecord::timeOf(const QString &text)
{
    // Invalid text gives an invalid QDateTime, which is returned unchanged.
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (time.isValid()) {
        time = time.toUTC();
    }
    return time;
}
