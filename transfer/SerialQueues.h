#pragma once

#include <QtGlobal>

class QSerialPort;

/// The queues between the program and a serial line.
namespace SerialQueues {

/// Bytes written to \a port that have not reached the line as far as the
/// system can tell: those in the port's buffer and those in the driver's
/// output queue. The UART's FIFO and a USB adapter's buffer are not counted
/// (SerialDrain waits for them).
qint64 queuedOutput(const QSerialPort &port);
/// The part of queuedOutput() in the driver's output queue (0 for a device
/// that keeps none, such as a pseudo-terminal).
qint64 outputInDriver(const QSerialPort &port);

/// Drops what \a port still has to send, in its buffer and in the driver.
void discardOutput(QSerialPort &port);

/// Drops what reached \a port before now and was not read: bytes that came
/// while no one listened (a machine's XON after an earlier send, noise when
/// the cable was plugged) are no part of what comes next.
void discardInput(QSerialPort &port);

} // namespace SerialQueues
