#include "transfer/SerialSender.h"

#include "transfer/SerialPortErrors.h"
#include "transfer/SerialQueues.h"

#include <QSerialPort>

#include <algorithm>
#include <cmath>

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfFile = 26; // Ctrl-Z
constexpr qint64 kReadBlock = 16 * 1024;
/// Often enough to top the queue up before half of it has gone out.
constexpr int kLineCheckInterval = 50;
constexpr qint64 kQueueLineTime = 250; // ms
constexpr qint64 kQueueMinimum = 16;

} // namespace

SerialSender::SerialSender(QObject *parent)
    : QObject(parent)
    , m_drain(std::make_unique<SerialDrain>())
{
    m_lineTimer.setInterval(kLineCheckInterval);
    connect(&m_lineTimer, &QTimer::timeout, this, &SerialSender::onLineTimer);
    connect(m_drain.get(), &SerialDrain::drained, this, &SerialSender::onDrained);
}

SerialSender::~SerialSender() = default;

int SerialSender::percent(qint64 sent, qint64 total)
{
    if (total <= 0) {
        return 100;
    }
    return int(std::lround(double(sent) * 100.0 / double(total)));
}

bool SerialSender::start(QSerialPort &port, const QString &path)
{
    stop();
    m_error.clear();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly)) {
        m_error = path + u": " + m_file.errorString();
        return false;
    }
    m_port = &port;
    m_total = m_file.size();
    m_sent = 0;
    m_discarded = 0;
    m_lastPercent = -1;
    m_previous = 0;
    m_firstByte = true;
    m_endOfFile = false;
    m_waiting = false;
    m_out.clear();
    m_outPos = 0;
    m_insertedCr.clear();
    m_outFileStart = 0;
    m_draining = false;
    m_lastQueued = -1;
    const SerialPortSettings line = SerialPortSettings::ofPort(port);
    m_queueBound = queueBoundFor(line);
    m_queueTime = line.lineTime(m_queueBound);
    m_errors.start(port);

    connect(m_port, &QSerialPort::bytesWritten, this, &SerialSender::onBytesWritten);
    connect(m_port, &QSerialPort::readyRead, this, &SerialSender::onReadyRead);
    connect(m_port, &QSerialPort::errorOccurred, this, &SerialSender::onPortError);
    m_sinceProgress.start();
    m_lineTimer.start();
    Q_EMIT progressed(0, m_total);
    // The first bytes go out from the event loop, after the caller has wired its signals.
    QTimer::singleShot(0, this, &SerialSender::fillPort);
    return true;
}

void SerialSender::cancel()
{
    if (!m_port) {
        return;
    }
    QSerialPort *port = m_port;
    stop();
    // What is still queued must not keep the line busy after a cancel.
    SerialQueues::discardOutput(*port);
    Q_EMIT cancelled();
}

qint64 SerialSender::queueBoundFor(const SerialPortSettings &settings)
{
    return settings.charactersIn(kQueueLineTime, kQueueMinimum);
}

void SerialSender::setDrain(std::unique_ptr<SerialDrain> drain)
{
    m_drain->abort();
    m_drain = std::move(drain);
    connect(m_drain.get(), &SerialDrain::drained, this, &SerialSender::onDrained);
}

bool SerialSender::readMore()
{
    m_out.clear();
    m_outPos = 0;
    m_insertedCr.clear();
    m_outFileStart = m_sent;
    if (m_endOfFile) {
        return false;
    }
    const QByteArray block = m_file.read(kReadBlock);
    if (block.isEmpty()) {
        if (m_file.error() != QFileDevice::NoError) {
            const QString reason = m_file.fileName() + u": " + m_file.errorString();
            QSerialPort *port = m_port;
            stop();
            SerialQueues::discardOutput(*port);
            Q_EMIT failed(reason);
            return false;
        }
        m_endOfFile = true;
        return false;
    }
    m_out.reserve(block.size() + block.size() / 16);
    for (const char byte : block) {
        if (byte == kEndOfFile) {
            // The file ends here; only a file that starts with it sends it.
            if (m_firstByte) {
                m_out.append(byte);
            }
            m_endOfFile = true;
            break;
        }
        if (byte == kLineFeed && m_previous != kCarriageReturn) {
            m_insertedCr.append(m_out.size());
            m_out.append(kCarriageReturn);
        }
        m_out.append(byte);
        m_previous = byte;
        m_firstByte = false;
    }
    return !m_out.isEmpty();
}

void SerialSender::countHanded()
{
    // File bytes are counted when they go to the port, not when they are read,
    // so that the progress never runs ahead of the line.
    const auto inserted
        = std::lower_bound(m_insertedCr.cbegin(), m_insertedCr.cend(), m_outPos) - m_insertedCr.cbegin();
    m_sent = m_outFileStart + m_outPos - inserted;
    if (const int now = percent(m_sent, m_total); now != m_lastPercent) {
        m_lastPercent = now;
        Q_EMIT progressed(m_sent, m_total);
    }
}

void SerialSender::fillPort()
{
    if (!m_port) {
        return;
    }
    const qint64 inDriver = SerialQueues::outputInDriver(*m_port);
    qint64 queued = m_port->bytesToWrite() + inDriver;
    // The driver's queue goes down a character at a time: topped up once half
    // of it has gone, the line stays busy without a write per character.
    if (!m_draining && (queued <= m_queueBound / 2 || inDriver == 0)) {
        while (m_port && queued < m_queueBound) {
            if (m_outPos >= m_out.size() && !readMore()) {
                break;
            }
            if (!m_port) {
                return; // reading failed
            }
            const qint64 count = std::min<qint64>(m_queueBound - queued, m_out.size() - m_outPos);
            const qint64 written = m_port->write(m_out.constData() + m_outPos, count);
            if (written < 0) {
                onPortError();
                return;
            }
            if (!m_port) {
                return; // the port reported an error while taking the bytes
            }
            m_outPos += written;
            queued += written;
            countHanded();
        }
    }
    checkLine();
}

void SerialSender::onBytesWritten(qint64)
{
    noteProgress();
    fillPort();
}

void SerialSender::onReadyRead()
{
    const qint64 count = m_port->readAll().size();
    if (count > 0) {
        m_discarded += count;
        Q_EMIT receivedDiscarded(count);
    }
}

void SerialSender::onPortError()
{
    if (!m_port || !SerialPortErrors::isLineFailure(*m_port)) {
        return;
    }
    const QString reason = m_port->errorString();
    m_port->clearError();
    updateLineErrors();
    stop();
    Q_EMIT failed(reason);
}

void SerialSender::noteProgress()
{
    m_sinceProgress.restart();
    if (m_waiting) {
        m_waiting = false;
        Q_EMIT waitingForMachine(false);
    }
}

void SerialSender::onLineTimer()
{
    updateLineErrors();
    fillPort(); // the driver's queue goes down without a word from the port
}

qint64 SerialSender::holdThreshold() const
{
    // What is queued takes its time at a slow speed without the machine holding anything.
    return std::max<qint64>(m_holdThreshold, 2 * m_queueTime);
}

void SerialSender::checkLine()
{
    if (!m_port) {
        return;
    }
    const qint64 queued = SerialQueues::queuedOutput(*m_port);
    if (m_lastQueued >= 0 && queued < m_lastQueued) {
        noteProgress();
    }
    m_lastQueued = queued;
    const bool allHanded = m_endOfFile && m_outPos >= m_out.size();
    if (allHanded && queued == 0 && !m_draining) {
        // The driver's queue is empty, but the UART or the adapter may still
        // hold the program's end: finish only once the line is empty, so the
        // port is never closed on it.
        m_draining = true;
        m_drain->start(*m_port);
        return;
    }
    if ((queued > 0 || m_draining) && !m_waiting && m_sinceProgress.elapsed() >= holdThreshold()) {
        m_waiting = true;
        Q_EMIT waitingForMachine(true);
    }
}

void SerialSender::onDrained()
{
    if (!m_port || !m_draining) {
        return;
    }
    m_draining = false;
    noteProgress();
    updateLineErrors();
    stop();
    Q_EMIT progressed(m_sent, m_total);
    Q_EMIT finished();
}

void SerialSender::updateLineErrors()
{
    if (m_errors.update()) {
        Q_EMIT lineErrorsCounted(m_errors.counts());
    }
}

void SerialSender::stop()
{
    if (m_port) {
        disconnect(m_port, nullptr, this, nullptr);
        m_port = nullptr;
    }
    m_lineTimer.stop();
    m_drain->abort();
    m_draining = false;
    m_errors.stop();
    if (m_file.isOpen()) {
        m_file.close();
    }
    m_out.clear();
    m_outPos = 0;
    m_insertedCr.clear();
}
