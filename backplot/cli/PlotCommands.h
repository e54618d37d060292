#pragma once

#include <QStringList>

#include <optional>

/// "vorn-tools plot" and "vorn-tools stats": the backplot of a program file as
/// SVG, and figures about it (extents, lengths, time, tools, warnings).
/// \a arguments are the command line after the program name. Returns the exit
/// status (0 done, 1 the file cannot be read or the picture written, 2 a wrong
/// command line), or nothing when the command is neither plot nor stats.
std::optional<int> runPlotCommand(const QStringList &arguments);
