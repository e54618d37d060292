#pragma once

#include "transfer/SerialLineCounters.h"

#include <QList>
#include <QSerialPort>

#include <memory>
#include <optional>

/// Line error counters a test scripts: each reading gives the next of
/// \a readings, and the last one from then on (nothing for an empty script:
/// a line without counters).
inline LineErrorCounterSource scriptedCounters(QList<std::optional<LineErrorCounts>> readings)
{
    auto left = std::make_shared<QList<std::optional<LineErrorCounts>>>(std::move(readings));
    return [left](const QSerialPort &) -> std::optional<LineErrorCounts> {
        if (left->isEmpty()) {
            return std::nullopt;
        }
        return left->size() > 1 ? left->takeFirst() : left->first();
    };
}
