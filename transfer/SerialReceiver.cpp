/*
 * Gathers every byte a serial port delivers into one buffer, reporting each arrival with its
 * display text, and takes the machine as finished when an idle tick finds the buffer non-empty and
 * no longer than at the tick before. start() must come first: it resets the buffer, drops unread
 * input, starts the error watch and connects the port's signals; stop() lets the port go. A line
 * failure the port reports ends the reception with the port's text. The static save(), append()
 * and displayText() need no running reception.
 */
#include "transfer/SerialReceiver.h"

#include "transfer/SerialPortErrors.h"
#include "transfer/SerialQueues.h"

#include <QFile>
#include <QSaveFile>
#include <QSerialPort>

SerialReceiver::SerialReceiver(QObject *parent)
    : QObject(parent)
{
    m_idle.setInterval(1000);
    connect(&m_idle, &QTimer::timeout, this, &SerialReceiver::onIdleTick);
}

void SerialReceiver::start(QSerialPort &port)
{
    // Disconnects any port from an earlier reception before the new one is wired.
    stop();
    m_data.clear();
    m_length = 0;
    // Both lengths restart at 0 so the first tick does not compare against an earlier reception.
    m_previousLength = 0;
    m_port = &port;
    // A closed line hears nothing: bytes that came while no reception ran are not the program's.
    SerialQueues::discardInput(port);
    m_errors.start(port);
    connect(m_port, &QSerialPort::readyRead, this, &SerialReceiver::onReadyRead);
    connect(m_port, &QSerialPort::errorOccurred, this, &SerialReceiver::onPortError);
    m_state = State::Receiving;
    m_idle.start();
}

void SerialReceiver::collectWaiting()
{
    if (!m_port || !m_port->isOpen()) {
        return;
    }
    // Reads what the system holds for the port now; nothing there is no error.
    if (!m_port->waitForReadyRead(0) && m_port && m_port->error() == QSerialPort::TimeoutError) {
        m_port->clearError();
    }
}

void SerialReceiver::stop()
{
    m_idle.stop();
    m_errors.stop();
    if (m_port) {
        disconnect(m_port, nullptr, this, nullptr);
        m_port = nullptr;
    }
    // Failed and Idle are left as they are, so a failure stays visible after the port is let go.
    if (m_state == State::Receiving || m_state == State::Complete) {
        m_state = State::Idle;
    }
}

void SerialReceiver::onReadyRead()
{
    const QByteArray bytes = m_port->readAll();
    if (bytes.isEmpty()) {
        return;
    }
    // The last byte of the earlier arrival lets a CR ending one chunk and an LF starting the next
    // break one line only.
    const char previous = m_data.isEmpty() ? char(0) : m_data.back();
    m_data.append(bytes);
    Q_EMIT bytesArrived(bytes.size(), displayText(bytes, previous));
}

void SerialReceiver::onPortError()
{
    if (!m_port || !SerialPortErrors::isLineFailure(*m_port)) {
        return;
    }
    const QString reason = m_port->errorString();
    // The reason is taken before clearError() resets the port's text.
    m_port->clearError();
    updateLineErrors();
    stop();
    m_state = State::Failed;
    Q_EMIT failed(reason);
}

void SerialReceiver::onIdleTick()
{
    updateLineErrors();
    m_length = m_data.size();
    if (m_length == 0) {
        return; // the first byte may take as long as the operator needs at the machine
    }
    // Completion needs two ticks: with 500 bytes at one tick and still 500 at the next, the
    // machine has been quiet for at least one interval. The timer stops so there is no second
    // completion, while readyRead stays connected and keeps appending.
    if (m_length == m_previousLength) {
        m_idle.stop();
        m_state = State::Complete;
        Q_EMIT completed();
    }
    m_previousLength = m_length;
}

void SerialReceiver::updateLineErrors()
{
    if (m_errors.update()) {
        Q_EMIT lineErrorsCounted(m_errors.counts());
    }
}

bool SerialReceiver::save(const QString &path, const QByteArray &data, QString *error)
{
    QSaveFile file(path);
    // A short write counts as failure and, by short-circuit, commit() is never reached, so the old
    // file stays.
    const bool ok = file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
    if (!ok && error) {
        *error = path + u": " + file.errorString();
    }
    return ok;
}

bool SerialReceiver::append(const QString &path, const QByteArray &data, QString *error)
{
    QFile file(path);
    const bool ok
        = file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(data) == data.size() && file.flush();
    if (!ok && error) {
        *error = path + u": " + file.errorString();
    }
    return ok;
}

QString SerialReceiver::displayText(QByteArrayView bytes, char previous)
{
    QString text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = uchar(c);
        if (byte == '\n') {
            // An LF right after a CR adds nothing, since the CR already broke the line: "A\r\nB"
            // shows as two lines.
            if (previous != '\r') {
                text.append(u'\n');
            }
        } else if (byte == '\r') {
            text.append(u'\n');
        } else if (byte == '\t') {
            text.append(u'\t');
        } else if (byte < 0x20) {
            // For example, NUL becomes U+2400 and ESC (0x1B) becomes U+241B.
            text.append(QChar(char16_t(0x2400 + byte))); // the control picture of the byte
        } else if (byte == 0x7F) {
            text.append(QChar(char16_t(0x2421)));
        } else if (byte >= 0x80 && byte < 0xA0) {
            // A byte from 0x80 to 0x9F is shown as its hex code in angle brackets, such as "<85>".
            text.append(u'<' + QString::number(byte, 16).toUpper() + u'>');
        } else {
            // The bytes left are 0x20 to 0x7E and 0xA0 to 0xFF, shown as the code point of the
            // same number.
            text.append(QChar(char16_t(byte)));
        }
        previous = c;
    }
    return text;
}
