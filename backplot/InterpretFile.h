#pragma once

#include "backplot/BackplotInterpreter.h"

#include <QString>

#include <optional>

/// Interprets the program file at \a path as it streams from the disk: 8-bit
/// files byte by byte, UTF-16 files (by their byte-order mark) a piece at a
/// time, never holding a decoded copy of the whole text. On failure returns
/// nothing and sets \a error to the system's reason.
std::optional<Toolpath> interpretProgramFile(const QString &path, const BackplotOptions &options, QString *error);
