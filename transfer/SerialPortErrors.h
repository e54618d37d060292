#pragma once

#include <QSerialPort>

class QString;

/// How the serial core tells a failing line from the port's passing reports.
namespace SerialPortErrors {

/// Whether the error \a port reports now means the line has failed. Not a
/// failure: no error, a time-out, an operation the device does not have (a
/// line without modem signals), and a write or read the port could not do at
/// once because the line is held: a machine's XOFF (or CTS) can stop the line
/// between the moment the port is found writable and the write itself, and the
/// port then reports the system's "try again" as a resource error. Such a
/// passing report is cleared here; a failure is left for the caller to read.
bool isLineFailure(QSerialPort &port);

/// Whether a port error \a error with the port's text \a text means the line
/// has failed (the rule isLineFailure() applies).
bool isLineFailure(QSerialPort::SerialPortError error, const QString &text);

} // namespace SerialPortErrors
