#pragma once

#include <QString>

class IniFile;

/// Messages composed from catalogue pieces and run-time values.
namespace Messages {

/// The fixed title of every message box.
inline constexpr QStringView kBoxTitle = u"VORN Transfer - Vs.2.3.0";
/// The application's title, also the title of the standard error box.
inline constexpr QStringView kApplicationTitle = u"VORN - Transfer";

/// "ATTENTION: No open File to apply the Function \"<name>\"."
QString noOpenFile(const QString &functionName);

/// The name of the n-th new document, for example "New(1)".
QString newDocumentName(int number);

/// The report of a settings file that could not be written: "Unable to
/// write to <file>" and a second line with the reason, either the value the
/// file cannot hold or the system's own text.
QString unableToWrite(const IniFile &ini);

} // namespace Messages
