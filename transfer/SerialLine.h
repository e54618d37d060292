#pragma once

#include "transfer/SerialPortSettings.h"

#include <QObject>
#include <QSerialPort>
#include <QString>

/// A serial port as the machines use it: settings from the stored codes, a
/// flow mode applied exactly (HARDWARE: RTS handshake and CTS flow; SOFTWARE:
/// XON 17 / XOFF 19 both ways; NONE: nothing; CUSTOM: the flow the port already
/// has), DTR and DSR flow always off.
///
/// open() checks that the system gave every setting; one it cannot give (1.5
/// stop bits on Linux, 7 data bits on a pseudo-terminal, ...) fails naming that
/// setting instead of running the line with another one.
class SerialLine : public QObject
{
    Q_OBJECT

public:
    /// \a preset is the flow the port has before any flow mode is applied,
    /// which is what a Custom flow keeps until another mode is applied.
    explicit SerialLine(SerialFlow preset = SerialFlow::None, QObject *parent = nullptr);
    ~SerialLine() override;

    /// Settings and device for the next open(); a flow mode other than
    /// Custom becomes the port's flow from now on.
    void configure(const SerialPortSettings &settings, const QString &devicePath);

    /// With \a inProgram, a Software flow leaves the machine's XON and XOFF to
    /// the program instead of the driver (the driver still sends ours when
    /// its input fills): a drip-feed reads them itself, so that it knows how
    /// much is on its way when the machine stops the line. Takes effect at the
    /// next open(); the other flow modes do not change.
    void setSoftwareFlowInProgram(bool inProgram) { m_flowInProgram = inProgram; }

    /// Opens the device with the configured settings. On failure the port is
    /// closed and errorString() names the device and the reason.
    bool open(QIODevice::OpenMode mode = QIODevice::ReadWrite);
    /// Closes the port once nothing is moving on the line. Closing puts the
    /// line's old settings back at once, which would garble a character still
    /// going out: output still queued (a cancelled or failed send) is dropped
    /// first, and the close waits, briefly, for what the UART or adapter is
    /// sending. A finished send has drained the line already.
    void close();
    bool isOpen() const { return m_port.isOpen(); }

    /// The flow the port has: Hardware, Software or None.
    SerialFlow flow() const { return m_flow; }
    const SerialPortSettings &settings() const { return m_settings; }
    QString devicePath() const { return m_devicePath; }
    QString errorString() const { return m_error; }

    /// The open port, for reading and writing.
    QSerialPort &port() { return m_port; }

private:
    bool fail(const QString &reason);
    bool refused(const QString &setting);
    bool setModemLines();
#ifdef Q_OS_UNIX
    bool applyAndCheckTermios();
#endif

    QSerialPort m_port;
    SerialPortSettings m_settings;
    SerialFlow m_flow;
    bool m_flowInProgram = false;
    QString m_devicePath;
    QString m_error;
};
