#pragma once

#include <QObject>

#include <memory>

class QSerialPort;

/// Waits until every character written to a serial line has left it: the
/// driver's queue, the UART's FIFO, a USB adapter's own buffer (tcdrain). The
/// wait runs on a thread of its own so that the window stays responsive; a
/// line held by the machine (XOFF, CTS) keeps it waiting for as long as the
/// machine holds it, and abort() ends the wait at once.
class SerialDrain : public QObject
{
    Q_OBJECT

public:
    explicit SerialDrain(QObject *parent = nullptr);
    ~SerialDrain() override;

    /// Starts waiting for \a port's line to be empty; drained() follows.
    virtual void start(QSerialPort &port);
    /// Stops waiting: drained() does not follow. What the line still holds stays there.
    virtual void abort();
    virtual bool isRunning() const;

    /// Waits on this thread at most \a milliseconds until \a port's line is
    /// empty; true when it is (or the port is closed).
    static bool waitUntilSent(const QSerialPort &port, int milliseconds);

Q_SIGNALS:
    /// Everything written has left the line.
    void drained();

private:
    class Wait;
    std::unique_ptr<Wait> m_wait;
    quint64 m_generation = 0;
};
