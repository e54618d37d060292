#pragma once

#include "backplot/Toolpath.h"

#include <QString>

#include <string>

/// The texts of the backplot's warnings, in the catalogue's current language.
namespace BackplotMessages {

/// The catalogue text of a kind of warning, without the values it names.
QString textOf(BackplotWarning code);

/// The values a warning names after that text, in ASCII: "10.0000 / 10.5000",
/// "G68", "M98 P1000", "X"; empty when it names none.
std::string detailOf(const PathWarning &warning);

/// What \a warning says, without its line: "this G code is not interpreted: G68".
QString text(const PathWarning &warning);

/// The warning with its line: "Line 12: this G code is not interpreted: G68".
QString withLine(const PathWarning &warning);

/// "Incomplete from line 12", for a toolpath that is not complete.
QString incomplete(quint32 line);

} // namespace BackplotMessages
