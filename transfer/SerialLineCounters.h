#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

class QSerialPort;

/// The line errors a serial driver counts for the characters it receives.
struct LineErrorCounts
{
    qint64 framing = 0;
    qint64 parity = 0;
    qint64 overrun = 0; ///< characters lost by the receiver or the driver's buffer
    qint64 breaks = 0;

    bool any() const { return framing > 0 || parity > 0 || overrun > 0 || breaks > 0; }
    /// The errors counted since \a before.
    LineErrorCounts since(const LineErrorCounts &before) const;
    bool operator==(const LineErrorCounts &) const = default;

    /// "framing 1, parity 0, overrun 2, break 0" in the current language.
    QString text() const;
};

/// Reads the error counters of the line behind an open port; nothing for a
/// line that keeps none (a pseudo-terminal, many USB adapters).
using LineErrorCounterSource = std::function<std::optional<LineErrorCounts>(const QSerialPort &)>;

/// The driver's counters of \a port's line (TIOCGICOUNT); nothing when the
/// line has none or the port is closed.
std::optional<LineErrorCounts> readLineErrorCounts(const QSerialPort &port);

/// Watches a line's error counters over one transfer: the counts at the start
/// are the baseline, and update() tells when errors were counted since.
class LineErrorWatch
{
public:
    /// The source of the counters; the driver's unless a test gives another.
    void setSource(LineErrorCounterSource source) { m_source = std::move(source); }

    /// Takes the baseline of \a port's line; the errors since are none.
    void start(const QSerialPort &port);
    /// Reads the counters again; true when the errors since the start changed.
    bool update();
    /// Stops reading the port.
    void stop() { m_port = nullptr; }

    /// The errors counted since the start (none for a line without counters).
    const LineErrorCounts &counts() const { return m_counts; }

private:
    LineErrorCounterSource m_source = readLineErrorCounts;
    const QSerialPort *m_port = nullptr;
    std::optional<LineErrorCounts> m_baseline;
    LineErrorCounts m_counts;
};
