/*
 * Turns the driver's cumulative line-error counters into counts for one transfer.
 * readLineErrorCounts() reads them on Linux only. LineErrorWatch takes a baseline in start(), and
 * update() reports the differences since then, through since(), so a counter that was reset never
 * yields a negative count.
 */
#include "transfer/SerialLineCounters.h"

#include "i18n/Catalogue.h"

#include <QSerialPort>

#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif

LineErrorCounts LineErrorCounts::since(const LineErrorCounts &before) const
{
    // A counter that went back (the driver was reset) counts from zero again.
    const auto delta = [](qint64 now, qint64 then) {
        // Example: 5 framing errors before and 3 now means a reset, giving 3 rather than -2.
        return now >= then ? now - then : now;
    };
    return {delta(framing, before.framing), delta(parity, before.parity), delta(overrun, before.overrun),
            delta(breaks, before.breaks)};
}

QString LineErrorCounts::text() const
{
    return T(u"Msg.Serial.ErrorsFraming") + QString::number(framing) + u", " + T(u"Msg.Serial.ErrorsParity")
        + QString::number(parity) + u", " + T(u"Msg.Serial.ErrorsOverrun") + QString::number(overrun) + u", "
        + T(u"Msg.Serial.ErrorsBreak") + QString::number(breaks);
}

std::optional<LineErrorCounts> readLineErrorCounts(const QSerialPort &port)
{
#ifdef Q_OS_LINUX
    if (!port.isOpen()) {
        return std::nullopt;
    }
    serial_icounter_struct counters {};
    if (::ioctl(int(port.handle()), TIOCGICOUNT, &counters) == -1) {
        return std::nullopt;
    }
    // Receiver overruns and buffer overruns are summed into one overrun count.
    return LineErrorCounts {counters.frame, counters.parity, qint64(counters.overrun) + counters.buf_overrun,
                            counters.brk};
#else
    Q_UNUSED(port);
    return std::nullopt;
#endif
}

void LineErrorWatch::start(const QSerialPort &port)
{
    m_port = &port;
    m_counts = {};
    // Without a source, or with a line that keeps no counters, the baseline stays empty and
    // update() always returns false.
    m_baseline = m_source ? m_source(port) : std::nullopt;
}

bool LineErrorWatch::update()
{
    if (!m_port || !m_baseline || !m_source) {
        return false;
    }
    const std::optional<LineErrorCounts> now = m_source(*m_port);
    if (!now) {
        return false;
    }
    const LineErrorCounts counts = now->since(*m_baseline);
    // Returns true only on a change, so a caller redraws once per newly counted error.
    if (counts == m_counts) {
        return false;
    }
    m_counts = counts;
    return true;
}
