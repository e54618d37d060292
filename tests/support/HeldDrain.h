#pragma once

#include "transfer/SerialDrain.h"

#include <QSerialPort>

/// A line whose end the test decides: the drain that waits for it ends only
/// when released, as a line held by the machine with the program's last
/// characters still in the UART would.
class HeldDrain : public SerialDrain
{
public:
    void start(QSerialPort &port) override
    {
        m_port = &port;
        m_running = true;
        ++starts;
    }

    void abort() override
    {
        if (m_running) {
            ++aborts;
        }
        m_running = false;
    }

    bool isRunning() const override { return m_running; }

    /// The line is empty now.
    void release()
    {
        if (!m_running) {
            return;
        }
        m_running = false;
        portOpenWhenEmpty = m_port->isOpen();
        Q_EMIT drained();
    }

    int starts = 0;
    int aborts = 0;
    bool portOpenWhenEmpty = false;

private:
    QSerialPort *m_port = nullptr;
    bool m_running = false;
};
