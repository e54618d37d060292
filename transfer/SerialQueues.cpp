#include "transfer/SerialQueues.h"

#include <QSerialPort>

#ifdef Q_OS_UNIX
#include <sys/ioctl.h>
#include <termios.h>
#endif

namespace SerialQueues {

qint64 queuedOutput(const QSerialPort &port)
{
    if (!port.isOpen()) {
        return 0;
    }
    qint64 queued = port.bytesToWrite();
#ifdef Q_OS_UNIX
    int inDriver = 0;
    if (::ioctl(int(port.handle()), TIOCOUTQ, &inDriver) == 0 && inDriver > 0) {
        queued += inDriver;
    }
#endif
    return queued;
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
