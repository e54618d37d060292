#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

/// Which way a program went.
enum class TransferDirection { Send, Receive };

/// How a transfer ended.
enum class TransferResult {
    Done, ///< the whole program reached its target
    Cancelled, ///< stopped by the operator (or a stopping service) on the way
    Failed, ///< the line, the connection or a file failed; the message says why
};

/// One row of the transfer log: a transfer of any type, from a window or the
/// DNC service. Send rows carry the size and SHA-256 of the program file
/// that was sent (whatever framing went over the line, the file identifies
/// the program); receive rows those of the file that was saved.
struct TransferRecord
{
    QDateTime timeUtc; ///< when the transfer ended, in UTC
    QString workstation; ///< host name
    QString user;
    qint64 machineId = 0; ///< ID_MAQUINA, 0 when the machine is not registered
    QString machineNumber; ///< NUM_MAQUINA at the time
    QString transferType; ///< the machine's type code ("DIRLOCAL", "FTP", "SERIAL232", ...)
    TransferDirection direction = TransferDirection::Send;
    QString file; ///< the local program file sent or saved (a remote or requested name when there is none)
    qint64 bytes = 0; ///< bytes of that file transferred
    QString sha256; ///< of the file's bytes, lower-case hex; empty when there are none
    TransferResult result = TransferResult::Done;
    QString message;

    bool operator==(const TransferRecord &) const = default;

    /// The codes stored for a direction and a result ("SEND", "RECEIVE";
    /// "OK", "CANCELLED", "FAILED").
    static QString directionCode(TransferDirection direction);
    static std::optional<TransferDirection> directionOf(QStringView code);
    static QString resultCode(TransferResult result);
    static std::optional<TransferResult> resultOf(QStringView code);

    /// The stored form of a time: UTC, ISO 8601 with milliseconds and "Z",
    /// so that times compare as text in any database.
    static QString timeText(const QDateTime &time);
    static QDateTime timeOf(const QString &text);
};
