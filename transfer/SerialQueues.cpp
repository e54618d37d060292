/*
 * Measures and empties the queues between the program and a serial port. On Unix the driver's
 * output queue, read with TIOCOUTQ, is added to the port's own buffer; elsewhere the driver's part
 * counts as 0.
 */
#include "transfer/SerialQueues.h"

#include <QSerialPort>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <termios.h>
#endif

namespace SerialQueues {

qint64 queuedOutput(const QSerialPort &port)
{
    return port.isOpen() ? port.bytesToWrite() + outputInDriver(port) : 0;
}

qint64 outputInDriver(const QSerialPort &port)
{
    int inDriver = 0;
#ifdef Q_OS_UNIX
    // A failed ioctl or a negative count is taken as an empty queue.
    if (!port.isOpen() || ::ioctl(int(port.handle()), TIOCOUTQ, &inDriver) != 0 || inDriver < 0) {
        return 0;
    }
#else
    Q_UNUSED(port);
#endif
    return inDriver;
}

void discardOutput(QSerialPort &port)
{
    if (port.isOpen()) {
        port.clear(QSerialPort::Output);
    }
}

void discardInput(QSerialPort &port)
{
    if (port.isOpen()) {
        port.clear(QSerialPort::Input); // the port's buffer and the driver's queue
        port.readAll();
    }
}

} // namespace SerialQueues
