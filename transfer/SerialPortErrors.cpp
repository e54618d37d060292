#include "transfer/SerialPortErrors.h"

#include <QSerialPort>
#include <QString>

#include <cerrno>

namespace {

/// The port's text for a system error is the system's own text for its code.
bool isSystemText(const QString &text, int code)
{
    return text == qt_error_string(code);
}

/// A non-blocking write or read the system could not do right now.
bool isTryAgain(const QString &text)
{
    return isSystemText(text, EAGAIN) || isSystemText(text, EWOULDBLOCK) || isSystemText(text, EINTR);
}

} // namespace

namespace SerialPortErrors {

bool isLineFailure(QSerialPort::SerialPortError error, const QString &text)
{
    switch (error) {
    case QSerialPort::NoError:
    case QSerialPort::TimeoutError:
    case QSerialPort::UnsupportedOperationError:
        return false;
    case QSerialPort::ResourceError:
    case QSerialPort::WriteError:
    case QSerialPort::ReadError:
        // The port keeps its bytes and tries again when the line moves.
        return !isTryAgain(text);
    default:
        return true;
    }
}

bool isLineFailure(QSerialPort &port)
{
    const QSerialPort::SerialPortError error = port.error();
    if (isLineFailure(error, port.errorString())) {
        return true;
    }
    if (error == QSerialPort::ResourceError || error == QSerialPort::WriteError || error == QSerialPort::ReadError) {
        port.clearError();
    }
    return false;
}

} // namespace SerialPortErrors
