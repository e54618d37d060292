#pragma once

#include "backplot/Toolpath.h"

#include <QString>

/// The texts of the backplot's warnings, in the catalogue's current language.
namespace BackplotMessages {

/// What \a warning says, without its line: "this G code is not interpreted: G68".
QString text(const PathWarning &warning);

/// The warning with its line: "Line 12: this G code is not interpreted: G68".
QString withLine(const PathWarning &warning);

/// "Incomplete from line 12", for a toolpath that is not complete.
QString incomplete(quint32 line);

} // namespace BackplotMessages
