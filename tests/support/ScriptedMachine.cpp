/*
 * Plays the machine at the far end of a serial line using a pseudo-terminal: the program opens the
 * slave path as its port, while a background thread reads the master side. The thread models the
 * machine's receive buffer filling with each byte and draining at a set rate, and sends XOFF and
 * XON at the high and low water marks when flow control is on. Every byte received updates the
 * counts and a SHA-256 hash, and is kept when asked; these are shared with the test thread under
 * m_mutex. start launches the thread after stopping any previous one, and stop or the destructor
 * joins it.
 */
#include "ScriptedMachine.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;
constexpr char kXon = 0x11;
constexpr char kXoff = 0x13;

double secondsBetween(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

} // namespace

ScriptedMachine::ScriptedMachine()
{
    m_hash = new QCryptographicHash(QCryptographicHash::Sha256);
    // Any failure leaves m_master at -1 and no slave path, so the program has no port to open.
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        if (m_master >= 0) {
            ::close(m_master);
        }
        m_master = -1;
        return;
    }
    char name[128] = {};
    if (::ptsname_r(m_master, name, sizeof name) != 0) {
        ::close(m_master);
        m_master = -1;
        return;
    }
    m_slavePath = QString::fromLocal8Bit(name);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    termios raw {};
    ::tcgetattr(m_master, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(m_master, TCSANOW, &raw);
    // Opened before the program's port, so that its exclusive open does not shut us out.
    m_slave = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_slave >= 0) {
        ::tcgetattr(m_slave, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(m_slave, TCSANOW, &raw);
    }
}

ScriptedMachine::~ScriptedMachine()
{
    stop();
    if (m_slave >= 0) {
        ::close(m_slave);
    }
    if (m_master >= 0) {
        ::close(m_master);
    }
    delete static_cast<QCryptographicHash *>(m_hash);
}

void ScriptedMachine::start(const Flow &flow, qint64 expected, bool keep)
{
    stop();
    m_flow = flow;
    m_expected = expected;
    m_keep = keep;
    m_quit = false;
    // The settings are stored before the thread starts; run copies the flow once at its beginning.
    m_thread = std::thread([this] { run(); });
}

void ScriptedMachine::stop()
{
    m_quit = true;
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

bool ScriptedMachine::punch(const QByteArray &bytes)
{
    qsizetype done = 0;
    const QDeadlineTimer deadline(10000);
    while (done < bytes.size() && !deadline.hasExpired()) {
        // Bytes written to the master are what the program reads from its port; a full pty buffer
        // is retried every millisecond for up to 10 seconds.
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        } else {
            QThread::msleep(1);
        }
    }
    return done == bytes.size();
}

ScriptedMachine::Counts ScriptedMachine::counts() const
{
    const std::lock_guard lock(m_mutex);
    return m_counts;
}

QByteArray ScriptedMachine::received() const
{
    const std::lock_guard lock(m_mutex);
    return m_received;
}

QByteArray ScriptedMachine::receivedSha256() const
{
    const std::lock_guard lock(m_mutex);
    return static_cast<QCryptographicHash *>(m_hash)->result().toHex();
}

void ScriptedMachine::clear()
{
    const std::lock_guard lock(m_mutex);
    m_counts = {};
    m_received.clear();
    static_cast<QCryptographicHash *>(m_hash)->reset();
}

QByteArray ScriptedMachine::sampleProgram(qint64 bytes)
{
    QByteArray program = "%\nO4711 (SURFACE)\n";
    program.reserve(bytes + 64);
    // Lines are added until the size reaches bytes, so the result is a little longer; the first
    // reads N1 G1 X1.123 Y7.456 Z-1.5.
    for (qint64 n = 1; program.size() < bytes; ++n) {
        program += "N" + QByteArray::number(n) + " G1 X" + QByteArray::number(n % 1000) + ".123 Y"
            + QByteArray::number((n * 7) % 1000) + ".456 Z-" + QByteArray::number(n % 9) + ".5\n";
    }
    return program + "M30\n%\n";
}

bool ScriptedMachine::waitFor(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout.count());
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(5);
    }
    return true;
}

void ScriptedMachine::run()
{
#ifdef Q_OS_LINUX
    ::prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);
#endif
    const Flow flow = m_flow;
    const auto started = Clock::now();
    auto last = started;
    // Modelled fill of the machine's buffer in bytes: each byte read adds one, and it drains at
    // flow.emptyRate bytes per second.
    double level = 0;
    bool stopped = false; // XOFF sent, XON not yet
    qint64 atXoff = 0;
    bool empty = true;
    bool xonLate = false; // the last XON left the sender less than half the reserve
    Clock::time_point emptySince = started;
    std::vector<char> buffer(1 << 20);

    const auto take = [&](ssize_t n) {
        const std::lock_guard lock(m_mutex);
        const QByteArrayView bytes(buffer.data(), n);
        if (m_keep) {
            m_received.append(bytes);
        }
        static_cast<QCryptographicHash *>(m_hash)->addData(bytes);
        if (m_counts.received == 0) {
            m_counts.firstByteSeconds = secondsBetween(started, Clock::now());
        }
        m_counts.received += n;
        m_counts.lastByteSeconds = secondsBetween(started, Clock::now());
        if (stopped) {
            // Bytes still arriving after the XOFF; the largest such count is kept.
            m_counts.maxOvershoot = std::max<int>(m_counts.maxOvershoot, int(m_counts.received - atXoff));
        }
    };
    const auto readAll = [&] {
        for (;;) {
            const ssize_t n = ::read(m_master, buffer.data(), buffer.size());
            if (n <= 0) {
                return;
            }
            take(n);
            level += double(n);
        }
    };

    while (!m_quit) {
        pollfd fd {m_master, POLLIN, 0};
        double waitSeconds = 0.001;
        if (stopped && flow.emptyRate > 0) {
            // While stopped, the wait shrinks to the time left until the buffer reaches low water,
            // so the XON goes out close to that moment: level 1200, low water 1000 and a rate of
            // 1,000,000 give 0.2 ms; it never exceeds 1 ms.
            waitSeconds = std::clamp((level - flow.lowWater) / flow.emptyRate, 0.0, 0.001);
        }
        const timespec ts {0, long(waitSeconds * 1e9)};
        ::ppoll(&fd, 1, &ts, nullptr);

        const auto now = Clock::now();
        bool dwelling = false;
        if (flow.dwellEveryMs > 0) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - started).count();
            // With dwellEveryMs 1000 and dwellMs 200, the first 200 ms of each second are a dwell
            // in which the buffer does not drain.
            dwelling = ms % flow.dwellEveryMs < flow.dwellMs;
        }
        if (!dwelling) {
            level = std::max(0.0, level - flow.emptyRate * secondsBetween(last, now));
        }
        last = now;
        readAll();

        qint64 received = 0;
        {
            const std::lock_guard lock(m_mutex);
            received = m_counts.received;
            m_counts.maxLevel = std::max(m_counts.maxLevel, level);
        }
        // Starving: the buffer is empty, more of the program is to come, and the machine is not holding the line.
        const bool complete = m_expected > 0 && received >= m_expected;
        // Emptiness counts only while more of the program is expected, after the first byte,
        // outside a dwell and while no XOFF is in force.
        const bool nowEmpty = level <= 0.0 && received > 0 && !complete && !stopped && !dwelling;
        if (nowEmpty && !empty) {
            emptySince = now;
        }
        if (!nowEmpty && empty && received > 0) {
            const double startedEmpty = secondsBetween(started, emptySince);
            const std::lock_guard lock(m_mutex);
            // A gap is counted only if it began more than a second after the first byte, so a slow
            // start is not a starvation; the counts are added when the buffer fills again.
            if (m_counts.firstByteSeconds >= 0 && startedEmpty > m_counts.firstByteSeconds + 1.0) {
                ++m_counts.starvations;
                m_counts.starvationsAfterLateXon += xonLate ? 1 : 0;
                m_counts.starvedSeconds += secondsBetween(emptySince, now);
            }
        }
        empty = nowEmpty;

        if (!flow.useFlowControl) {
            continue;
        }
        if (!stopped && level >= flow.highWater) {
            // The decision takes no line time: the line stands still while it is made.
            if (m_slave >= 0) {
                ::tcflow(m_slave, TCOOFF);
            }
            // Output from the slave is suspended, so this read catches everything sent up to the
            // decision before the XOFF and atXoff are recorded.
            readAll();
            const char xoff = kXoff;
            [[maybe_unused]] const auto written = ::write(m_master, &xoff, 1);
            {
                const std::lock_guard lock(m_mutex);
                atXoff = m_counts.received;
                ++m_counts.xoffs;
                m_counts.maxLevel = std::max(m_counts.maxLevel, level);
            }
            stopped = true;
            if (m_slave >= 0) {
                ::tcflow(m_slave, TCOON);
            }
        } else if (stopped && level <= flow.lowWater) {
            const char xon = kXon;
            [[maybe_unused]] const auto written = ::write(m_master, &xon, 1);
            stopped = false;
            // How long ago the buffer reached the low water: this process was late by that much.
            const double lateMs = flow.emptyRate > 0 ? (flow.lowWater - level) / flow.emptyRate * 1000.0 : 0.0;
            xonLate = level < flow.lowWater / 2.0;
            const std::lock_guard lock(m_mutex);
            m_counts.latestXonMs = std::max(m_counts.latestXonMs, lateMs);
        }
    }
}
