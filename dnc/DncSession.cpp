/*
 * Runs one DNC job (a send of a program file, or listening for what a machine punches) on a serial
 * line in a thread of its own, and reports back to the owning DncSession only through queued calls
 * on the owner's thread. The Worker opens the line, runs send() or listen(), closes the line and
 * posts done(), after which onWorkerDone joins the thread and drops the worker. A send takes its
 * bytes from DncSendStream and paces its writes either by the driver's output queue or, in
 * drip-feed, by a model of what the line still holds, with XON/XOFF read by the program itself. A
 * reception is written to a temporary file and ends on silence, on the profile's end pattern, on a
 * stop or on a line failure; it is then dropped as noise, answered as a program request, or saved.
 * A stop sets an atomic flag and wakes the worker's poll through a pipe.
 */
#include "dnc/DncSession.h"

#include "base/Clock.h"
#include "dnc/DncSendStream.h"
#include "dnc/ProgramCheck.h"
#include "dnc/ReceivedProgram.h"
#include "i18n/Catalogue.h"
#include "transfer/SerialDrain.h"
#include "transfer/SerialLine.h"
#include "transfer/SerialQueues.h"
#include "transfer/SerialReceiver.h"
#include "transfer/TransferLog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace {

using Clock_ = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The flow bytes the program reads itself when m_programFlow is set: the send loop holds and
// releases on them, and the listen loop strips them from the received text.
constexpr char kXon = 0x11;
constexpr char kXoff = 0x13;
/// Progress and error counters go out this often at most.
constexpr auto kReportInterval = 100ms;
// updateCounters() without force reads the line error counts no more often than this.
constexpr auto kCounterInterval = 250ms;
/// A wait with nothing to do looks at stop requests this often.
constexpr auto kIdleWait = 250ms;
/// The head of a reception kept in memory: requests, program numbers and comments lie in it.
constexpr qsizetype kHeadBytes = 64 * 1024;
/// The end of a reception the end pattern is looked for in.
constexpr qsizetype kTailBytes = 4 * 1024;
/// A drip-feed that ran this long at the line's full speed without one XOFF
/// says that the line, not the machine, sets the pace.
constexpr auto kNeverHeldWarning = 10s;

// Fractional seconds for the drip-feed model, e.g. 1500 µs gives 0.0015.
double seconds(Clock_::duration d)
{
    return std::chrono::duration<double>(d).count();
}

QString bytesText(qint64 bytes)
{
    return QString::number(bytes);
}

} // namespace

/// The session's thread: owns the port from open to close and runs the job.
class DncSession::Worker
{
public:
    // Send runs send() once; Listen runs listen() until a stop, a line failure, or the end that
    // listenOptions.once sets.
    enum class Job { Send, Listen };

    // The hold threshold is at least 1 ms even when the owner's value is zero or negative. When
    // pipe2 fails, both ends stay -1 and wait() polls the port alone, so a stop is then seen only
    // when the current wait runs out.
    Worker(DncSession &owner, DncLineSetup setup, Job job)
        : m_owner(owner)
        , m_setup(std::move(setup))
        , m_job(job)
        , m_errorSource(owner.m_errorSource)
        , m_holdThreshold(std::chrono::milliseconds(std::max(owner.m_holdThreshold, 1)))
    {
        if (::pipe2(m_wake, O_NONBLOCK | O_CLOEXEC) != 0) {
            m_wake[0] = m_wake[1] = -1;
        }
    }

    // Closes only the pipe ends that were opened.
    ~Worker()
    {
        for (const int fd : m_wake) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    // Set by DncSession before the thread starts and only read by the worker after that.
    QString sendPath;
    qint64 fromLine = 1;
    DncListenOptions listenOptions;

    // Called from the owner's thread. The byte on the wake pipe makes a ppoll in wait() return at
    // once; the write's result is not checked, since a pipe that is already full wakes the poll
    // just as well.
    void requestStop()
    {
        m_stop = true;
        if (m_wake[1] >= 0) {
            const char byte = 1;
            [[maybe_unused]] const auto written = ::write(m_wake[1], &byte, 1);
        }
    }

    // Each path out of this method ends in done(), which is what lets the owner join the thread.
    // When the line cannot be opened, a send still logs a failed transfer of 0 bytes.
    void run()
    {
#ifdef Q_OS_LINUX
        // Waits of a fraction of a character's time at high speeds: the default slack would stretch them.
        ::prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);
#endif
        const bool dripFeed = m_setup.profile.dripFeed;
        // The program handles XON/XOFF itself only for a drip-feed on a line set to software flow;
        // everywhere else the flag stays false.
        m_programFlow = dripFeed && m_setup.port.flow == SerialFlow::Software;
        SerialLine line(SerialFlow::None);
        line.configure(m_setup.port, m_setup.devicePath);
        line.setSoftwareFlowInProgram(m_programFlow);
        if (!line.open()) {
            const QString reason = line.errorString();
            post([reason](DncSession &s) { Q_EMIT s.event(T(u"Msg.Dnc.EventOpenFailed") + reason); });
            if (m_job == Job::Send) {
                endTransfer(TransferDirection::Send, sendPath, 0, TransferResult::Failed, reason, true);
            }
            done(false, reason);
            return;
        }
        // m_port and m_fd are valid only between open and close; wait() and readAvailable() work
        // on the raw descriptor.
        m_port = &line.port();
        m_fd = int(m_port->handle());
        m_errors.setSource(m_errorSource);
        m_errors.start(*m_port);
        m_lastCounters = Clock_::now();
        const QString device = m_setup.devicePath;
        post([device](DncSession &s) {
            Q_EMIT s.lineOpened();
            Q_EMIT s.event(T(u"Msg.Dnc.EventLineOpen") + device);
        });

        bool ok = true;
        QString message;
        if (m_job == Job::Send) {
            const TransferResult result = send(sendPath, fromLine, &message);
            ok = result == TransferResult::Done;
        } else {
            ok = listen(&message);
        }
        // A forced last reading, so errors from the job's final moments are still reported before
        // the line closes.
        updateCounters(true);
        // Cleared before close, as the port object belongs to the local line.
        m_port = nullptr;
        m_fd = -1;
        line.close();
        done(ok, message);
    }

private:
    // Each DncSession signal is emitted through this, so on the owner's thread; the call captures
    // by value, because the worker's locals may be gone when it runs.
    template<typename F> void post(F &&call)
    {
        QMetaObject::invokeMethod(
            &m_owner, [owner = &m_owner, call = std::forward<F>(call)] { call(*owner); }, Qt::QueuedConnection);
    }

    // Queued, so onWorkerDone runs on the owner's thread and its wait() for the thread ends as
    // soon as run() returns.
    void done(bool ok, const QString &message)
    {
        QMetaObject::invokeMethod(
            &m_owner, [owner = &m_owner, ok, message] { owner->onWorkerDone(ok, message); }, Qt::QueuedConnection);
    }

    /// Reports the end of a transfer: the owner writes the log row.
    void endTransfer(TransferDirection direction, const QString &file, qint64 bytes, TransferResult result,
                     const QString &message, bool digestFile, const QString &sha256 = QString())
    {
        TransferRecord record;
        record.timeUtc = Clock::now().toUTC();
        record.machineId = m_setup.machine.Id.toLongLong();
        record.machineNumber = m_setup.machine.Number;
        record.transferType = m_setup.machine.TransferType;
        record.direction = direction;
        record.file = file;
        record.bytes = bytes;
        record.sha256 = sha256;
        // The file is hashed only when asked for and named; when digestOf gives nothing, the
        // sha256 passed in stays.
        if (digestFile && !file.isEmpty()) {
            if (const std::optional<TransferLog::FileDigest> digest = TransferLog::digestOf(file)) {
                record.sha256 = digest->sha256;
            }
        }
        record.result = result;
        QString text = message;
        // The counters are read at the end of each transfer. Its errors are those
        // since the one before ended: an error on the first byte of a reception
        // is counted before that byte is read, and must not be lost.
        updateCounters(true);
        // Only the errors since the previous transfer ended belong to this one; the baseline then
        // moves on to the current counts.
        const LineErrorCounts errors = m_errors.counts().since(m_transferErrorsBefore);
        if (errors.any()) {
            const QString counted = T(u"Msg.Serial.StatusLineErrors") + errors.text();
            text = text.isEmpty() ? counted : text + u' ' + counted;
        }
        m_transferErrorsBefore = m_errors.counts();
        record.message = text;
        post([record](DncSession &s) { s.recordTransfer(record); });
    }

    // True only when the interval allowed a reading, m_errors.update() returned true and the
    // counts were posted.
    bool updateCounters(bool force = false)
    {
        const auto now = Clock_::now();
        if (!force && now - m_lastCounters < kCounterInterval) {
            return false;
        }
        m_lastCounters = now;
        if (!m_errors.update()) {
            return false;
        }
        const LineErrorCounts counts = m_errors.counts();
        post([counts](DncSession &s) {
            Q_EMIT s.lineErrorsCounted(counts);
            Q_EMIT s.event(T(u"Msg.Serial.StatusLineErrors") + counts.text());
        });
        return true;
    }

    /// Waits for the port to have input (or \a timeout, or a stop request).
    /// False when the line failed (\a failure says why).
    bool wait(Clock_::duration timeout, QString *failure)
    {
        // Waits on the port and, when it exists, the wake pipe. A negative timeout becomes an
        // immediate poll; 1.5 s becomes {1, 500000000}. EINTR counts as an ordinary return.
        pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        const auto ns = std::max<std::chrono::nanoseconds::rep>(
            0, std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count());
        timespec ts {time_t(ns / 1000000000), long(ns % 1000000000)};
        const int ready = ::ppoll(fds, m_wake[0] >= 0 ? 2 : 1, &ts, nullptr);
        if (ready < 0 && errno != EINTR) {
            *failure = qt_error_string(errno);
            return false;
        }
        if (ready > 0 && (fds[0].revents & (POLLERR | POLLNVAL))) {
            *failure = T(u"Msg.Dnc.LineGone");
            return false;
        }
        // The wake pipe is drained completely so the next wait does not return at once; m_stop,
        // not the pipe, carries the request.
        if (ready > 0 && (fds[1].revents & POLLIN)) {
            char drop[16];
            while (::read(m_wake[0], drop, sizeof drop) > 0) { }
        }
        return true;
    }

    /// Reads what waits at the port into \a bytes. False when the line failed.
    bool readAvailable(QByteArray &bytes, QString *failure)
    {
        // Reads in 16 KiB chunks while they come back full; a short read means nothing more is
        // queued for now.
        char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0) {
                bytes.append(buffer, n);
                if (n < ssize_t(sizeof buffer)) {
                    return true;
                }
                continue;
            }
            // No data, end of input, or an interrupted or would-block read: nothing to add, and
            // the line still counts as good.
            if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                return true;
            }
            *failure = m_setup.devicePath + u": " + qt_error_string(errno);
            return false;
        }
    }

    // --- Sending -------------------------------------------------------

    TransferResult send(const QString &path, qint64 startLine, QString *message)
    {
        // Errors from opening the stream are reported before any byte goes out, as a failed
        // transfer of 0 file bytes.
        DncSendStream stream;
        if (!stream.open(path, m_setup.profile, startLine)) {
            *message = stream.errorString();
            endTransfer(TransferDirection::Send, path, 0, TransferResult::Failed, *message, true);
            post([text = *message](DncSession &s) { Q_EMIT s.event(T(u"Msg.Dnc.EventSendFailed") + text); });
            return TransferResult::Failed;
        }
        const qint64 size = stream.fileSize();
        post([path, size, startLine](DncSession &s) {
            Q_EMIT s.sendStarted(path, size, startLine);
            Q_EMIT s.event(T(u"Msg.Dnc.EventSending") + path
                           + (startLine > 1 ? T(u"Msg.Dnc.EventFromLine") + QString::number(startLine) : QString()));
        });

        const DncProfile &profile = m_setup.profile;
        const bool drip = profile.dripFeed;
        // Characters per second, e.g. 9600 baud at 10 bits per character gives 960; at least 1, so
        // no division by zero.
        const double rate = std::max(1.0, double(m_setup.port.baudRate) / m_setup.port.bitsPerCharacter());
        // A drip-feed keeps no more on its way than the machine tolerates after its XOFF.
        const qint64 limit = drip ? std::max(1, profile.bytesAfterXoff)
                                  : m_setup.port.charactersIn(250, 16); // the serial send window's queue
        // In drip-feed, writes wait until at least half the limit has room (or what is left, if
        // less). With a limit of 64, writes come 32 or more bytes at a time.
        const qint64 want = drip ? std::max<qint64>(1, limit / 2) : limit / 2;

        // The slice of the stream being written, how far into it the writes have got, and whether
        // it closes a block. A slice closes a block only when a line delay asked stream.next() to
        // stop there.
        QByteArray pending;
        qsizetype pendingPos = 0;
        bool pendingEndsBlock = false;
        // Bytes written, less what the line has sent since at its speed, never below 0.
        double inLine = 0; // drip: what the line is still sending, reckoned at its speed
        auto modelTime = Clock_::now();
        auto notBefore = Clock_::now(); // a line delay holds the next block until then
        bool held = false; // the machine's XOFF (program flow)
        bool waiting = false;
        bool sawXoff = false;
        bool warnedNeverHeld = false;
        auto lastProgress = Clock_::now();
        auto lastMove = Clock_::now();
        auto sendingSince = Clock_::now();
        qint64 lineBytes = 0;
        // -1, so the first queue sample is taken without counting as movement.
        qint64 lastQueued = -1;
        QString failure;
        TransferResult result = TransferResult::Done;

        // Rate limited unless forced. File bytes are capped at the file's size.
        const auto report = [&](bool force) {
            const auto now = Clock_::now();
            if (!force && now - lastProgress < kReportInterval) {
                return;
            }
            lastProgress = now;
            DncSendProgress progress;
            progress.lineBytes = lineBytes;
            progress.fileBytes = std::min(stream.fileBytesRead(), stream.fileSize());
            progress.fileSize = stream.fileSize();
            progress.line = stream.lineNumber();
            progress.blocks = stream.blocksGiven();
            post([progress](DncSession &s) { Q_EMIT s.sendProgress(progress); });
        };
        // Emits waitingForMachine only on a change.
        const auto setWaiting = [&](bool now) {
            if (now != waiting) {
                waiting = now;
                post([now](DncSession &s) { Q_EMIT s.waitingForMachine(now); });
            }
        };

        for (;;) {
            if (m_stop) {
                result = TransferResult::Cancelled;
                break;
            }
            QByteArray input;
            if (!readAvailable(input, &failure)) {
                result = TransferResult::Failed;
                break;
            }
            // The last flow byte of a read wins: XOFF then XON in one read leaves the send free.
            // sawXoff remembers any XOFF for the never-held warning.
            for (const char c : input) {
                if (m_programFlow && c == kXoff) {
                    held = true;
                    sawXoff = true;
                } else if (m_programFlow && c == kXon) {
                    held = false;
                }
            }
            updateCounters();
            const auto now = Clock_::now();
            if (drip) {
                // E.g. 100 bytes in the line after 50 ms at 960 cps leaves 100 - 48 = 52.
                inLine = std::max(0.0, inLine - seconds(now - modelTime) * rate);
                modelTime = now;
            }
            if (pendingPos >= pending.size()) {
                bool endsBlock = false;
                // A new slice only once the last one is fully written. Drip-feed asks for at most
                // the limit, other sends for at least 4096. An empty slice ends the loop: on a
                // stream failure the send fails, otherwise it goes on to the drain below as done.
                pending
                    = stream.next(drip ? limit : std::max<qint64>(limit, 4096), profile.lineDelayMs > 0, &endsBlock);
                pendingPos = 0;
                pendingEndsBlock = endsBlock;
                if (pending.isEmpty()) {
                    if (stream.failed()) {
                        failure = stream.errorString();
                        result = TransferResult::Failed;
                    }
                    break;
                }
            }
            // What the driver still holds (a real line's queue; a pseudo-terminal keeps none).
            const qint64 queued = drip && inLine >= double(limit) ? 0 : SerialQueues::outputInDriver(*m_port);
            if (queued != lastQueued || (drip && inLine < 0.5)) {
                // A shrinking driver queue counts as movement, so a machine that takes bytes
                // slowly is not reported as waiting.
                if (lastQueued >= 0 && queued < lastQueued) {
                    lastMove = now;
                }
                lastQueued = queued;
            }
            Clock_::duration timeout = kIdleWait;
            // Only an XON clears the hold; waiting is reported once nothing has moved for the hold
            // threshold.
            if (held) {
                // Nothing goes until XON; the machine may take as long as it wants.
                if (now - lastMove >= m_holdThreshold) {
                    setWaiting(true);
                }
            } else if (now < notBefore) {
                timeout = notBefore - now;
            } else {
                // Drip-feed counts the larger of the driver's queue and the model. E.g. limit 64,
                // inLine 40.2 gives 41 in flight and room 23; with 100 left and want 32, 23 < 32,
                // so nothing is written and the wait below is 9 character times. Other sends write
                // once the queue is down to half the limit.
                const qint64 inFlight = drip ? std::max<qint64>(queued, qint64(std::ceil(inLine))) : queued;
                const qint64 room = limit - inFlight;
                const qint64 left = pending.size() - pendingPos;
                const bool mayWrite = drip ? room >= std::min(want, left) : (queued <= limit / 2 || queued == 0);
                if (mayWrite && room > 0) {
                    // A partial write is fine: pendingPos only moves by what was taken.
                    const qint64 count = std::min(room, left);
                    const ssize_t written = ::write(m_fd, pending.constData() + pendingPos, size_t(count));
                    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                        failure = m_setup.devicePath + u": " + qt_error_string(errno);
                        result = TransferResult::Failed;
                        break;
                    }
                    if (written > 0) {
                        pendingPos += written;
                        lineBytes += written;
                        inLine += double(written);
                        lastMove = now;
                        setWaiting(false);
                        // The pause runs from when the block's last byte should have left the
                        // line. E.g. drip-feed with 30 bytes in the line at 960 cps: about 31 ms,
                        // plus lineDelayMs.
                        if (pendingPos >= pending.size() && pendingEndsBlock && profile.lineDelayMs > 0) {
                            // The pause starts once the end of the block has left the line.
                            const double out = drip ? inLine : double(queued + written);
                            notBefore = now
                                + std::chrono::duration_cast<Clock_::duration>(
                                            std::chrono::duration<double>(out / rate))
                                + std::chrono::milliseconds(profile.lineDelayMs);
                        }
                        report(false);
                        // Skips the sleep: input is read again and more goes out if there is room.
                        continue; // more may go at once
                    }
                    // Refused: the driver holds the line (flow control) or its buffer is full.
                    timeout = 2ms;
                    if (now - lastMove >= m_holdThreshold) {
                        setWaiting(true);
                    }
                } else if (drip) {
                    // Time for the line to free enough room for a full write, at least one
                    // character time.
                    const double need = double(std::min(want, left) - room);
                    timeout = std::chrono::duration_cast<Clock_::duration>(
                        std::chrono::duration<double>(std::max(need, 1.0) / rate));
                } else {
                    // Time until the queue is down to half the limit, clamped to 1–50 ms. E.g. 500
                    // queued, half limit 200, at 960 cps: 312 ms, clamped to 50.
                    timeout = std::clamp<Clock_::duration>(
                        std::chrono::duration_cast<Clock_::duration>(
                            std::chrono::duration<double>(double(queued - limit / 2) / rate)),
                        1ms, 50ms);
                    if (now - lastMove >= m_holdThreshold) {
                        setWaiting(true);
                    }
                }
            }
            // Warns once per send when, after 10 s of program-flow drip-feed, no XOFF has come and
            // the average pace has been at least 80% of the line's speed: at 960 cps, 7680 bytes
            // or more in 10 s.
            if (drip && m_programFlow && !sawXoff && !warnedNeverHeld && now - sendingSince >= kNeverHeldWarning
                && double(lineBytes) >= 0.8 * rate * seconds(now - sendingSince)) {
                warnedNeverHeld = true;
                const QString text = T(u"Msg.Dnc.NeverHeldPrefix")
                    + QString::number(std::chrono::duration_cast<std::chrono::seconds>(now - sendingSince).count())
                    + T(u"Msg.Dnc.NeverHeldSuffix");
                post([text](DncSession &s) {
                    Q_EMIT s.warning(text);
                    Q_EMIT s.event(text);
                });
            }
            report(false);
            // Busy-waits for timeouts under 50 µs, still checking for a stop.
            if (timeout < 50us) {
                // Faster than any real line: no sleep is that short. The line is
                // looked at again (and a XOFF read) right before the next write.
                const auto until = Clock_::now() + timeout;
                while (Clock_::now() < until && !m_stop) { }
                continue;
            }
            // Input (an XON or XOFF) or a stop ends the wait early.
            if (!wait(timeout, &failure)) {
                result = TransferResult::Failed;
                break;
            }
        }

        if (result == TransferResult::Done) {
            // Done only once the line is empty: the port is never closed on the program's end.
            while (!m_stop) {
                // Waits in slices for the line to empty. Reading in between lets a line failure
                // end the send and keeps waiting reported while nothing moves.
                if (SerialDrain::waitUntilSent(*m_port, 100)) {
                    break;
                }
                QByteArray ignored;
                if (!readAvailable(ignored, &failure)) {
                    result = TransferResult::Failed;
                    break;
                }
                if (Clock_::now() - lastMove >= m_holdThreshold) {
                    setWaiting(true);
                }
            }
            // A stop during the drain makes the send cancelled, not done.
            if (m_stop && result == TransferResult::Done) {
                result = TransferResult::Cancelled;
            }
        }
        if (result != TransferResult::Done) {
            // A failed or cancelled send drops what the driver still queues, so it stops reaching
            // the machine.
            SerialQueues::discardOutput(*m_port);
        }
        setWaiting(false);
        report(true);

        // The log counts file bytes; lineBytes, which also counts the leader and the profile's
        // texts, only goes into the done message.
        const qint64 fileBytes = std::min(stream.fileBytesRead(), stream.fileSize());
        const qint64 atLine = stream.lineNumber();
        switch (result) {
        case TransferResult::Done:
            *message = T(u"Msg.Dnc.EventSentPrefix") + path + T(u"Msg.Dnc.EventSentMiddle") + bytesText(lineBytes)
                + T(u"Msg.Dnc.EventSentSuffix");
            break;
        case TransferResult::Cancelled:
            *message = T(u"Msg.Dnc.EventSendCancelledPrefix") + path + T(u"Msg.Dnc.EventSendCancelledMiddle")
                + QString::number(atLine) + T(u"Msg.Dnc.EventSendCancelledSuffix");
            break;
        case TransferResult::Failed:
            *message = T(u"Msg.Dnc.EventSendFailed") + failure;
            break;
        }
        QString logMessage = result == TransferResult::Done ? QString() : *message;
        if (startLine > 1) {
            const QString from = T(u"Msg.Dnc.LogFromLine") + QString::number(startLine);
            logMessage = logMessage.isEmpty() ? from : from + u' ' + logMessage;
        }
        endTransfer(TransferDirection::Send, path, fileBytes, result, logMessage, true);
        post([text = *message](DncSession &s) { Q_EMIT s.event(text); });
        return result;
    }

    // --- Listening -----------------------------------------------------

    struct Reception
    {
        std::unique_ptr<QTemporaryFile> file;
        QCryptographicHash hash {QCryptographicHash::Sha256};
        // The first kHeadBytes, used for the noise test, request matching and automatic naming.
        QByteArray head;
        // The last kTailBytes, the only part the end pattern is matched against.
        QByteArray tail;
        qint64 bytes = 0;
        // The last byte of the chunk before, so displayText can continue across chunks.
        char previous = 0;
        Clock_::time_point lastByte;
    };

    // Silence is at least 100 ms. An empty or invalid end pattern is not used, so only silence, a
    // stop or a failure ends a reception. A stop keeps a partial reception as interrupted and
    // still returns true.
    bool listen(QString *message)
    {
        const DncProfile &profile = m_setup.profile;
        const DncListenOptions &options = listenOptions;
        const auto silence = std::chrono::milliseconds(std::max(100, profile.receiveSilenceMs));
        const QRegularExpression endPattern(profile.receiveEndPattern);
        const bool useEndPattern = !profile.receiveEndPattern.isEmpty() && endPattern.isValid();
        const auto listeningSince = Clock_::now();
        std::unique_ptr<Reception> reception;
        QString failure;
        // What came while no one listened is no part of what comes next.
        SerialQueues::discardInput(*m_port);
        post([](DncSession &s) { Q_EMIT s.event(T(u"Msg.Dnc.EventListening")); });

        for (;;) {
            if (m_stop) {
                if (reception) {
                    completeReception(std::move(reception), true);
                }
                *message = T(u"Msg.Dnc.EventStopped");
                post([text = *message](DncSession &s) { Q_EMIT s.event(text); });
                return true;
            }
            QByteArray bytes;
            if (!readAvailable(bytes, &failure)) {
                break;
            }
            if (m_programFlow) {
                // The program reads XON and XOFF itself on this line, so the
                // driver leaves them in the input: a machine's late XON after
                // a send, or one it sends while punching, is flow, never program text.
                bytes.removeIf([](char c) { return c == kXon || c == kXoff; });
            }
            const auto now = Clock_::now();
            if (!bytes.isEmpty()) {
                // A reception starts lazily, on the first bytes after flow bytes are stripped.
                if (!reception) {
                    reception = startReception(&failure);
                    if (!reception) {
                        break;
                    }
                }
                if (!addToReception(*reception, bytes, &failure)) {
                    break;
                }
                if (useEndPattern && endPattern.match(QString::fromLatin1(reception->tail)).hasMatch()) {
                    // With once, listen returns only when a program was saved; noise or an
                    // answered request leaves it listening.
                    if (completeReception(std::move(reception), false) && options.once) {
                        *message = T(u"Msg.Dnc.EventStopped");
                        return true;
                    }
                    continue;
                }
            }
            updateCounters();
            Clock_::duration timeout = kIdleWait;
            if (reception) {
                const auto quietFor = now - reception->lastByte;
                if (quietFor >= silence) {
                    if (completeReception(std::move(reception), false) && options.once) {
                        *message = T(u"Msg.Dnc.EventStopped");
                        return true;
                    }
                    continue;
                }
                // Waits no longer than until silence would be reached, e.g. silence 2000 ms after
                // 1200 quiet gives 800 ms.
                timeout = std::min<Clock_::duration>(timeout, silence - quietFor);
            } else if (options.once && options.firstByteTimeoutMs > 0) {
                // The first-byte limit is measured from when listening began, also after a
                // reception that was dropped or answered.
                const auto limit = std::chrono::milliseconds(options.firstByteTimeoutMs);
                if (now - listeningSince >= limit) {
                    *message = T(u"Msg.Dnc.EventNothingReceived");
                    post([text = *message](DncSession &s) { Q_EMIT s.event(text); });
                    return false;
                }
                timeout = std::min<Clock_::duration>(timeout, limit - (now - listeningSince));
            }
            if (!wait(timeout, &failure)) {
                break;
            }
        }
        // The line failed: what came is kept all the same.
        if (reception) {
            // The partial program is saved as failed, with the line's reason.
            completeReception(std::move(reception), true, failure);
        }
        *message = T(u"Msg.Dnc.EventLineFailed") + failure;
        post([text = *message](DncSession &s) { Q_EMIT s.event(text); });
        return false;
    }

    // The temporary file lies in the target's directory, so the rename of a given output path
    // stays on one file system, where rename() works.
    QString receiveDirectory() const
    {
        if (!listenOptions.outputPath.isEmpty()) {
            return QFileInfo(listenOptions.outputPath).absolutePath();
        }
        return m_setup.programDir;
    }

    std::unique_ptr<Reception> startReception(QString *failure)
    {
        auto reception = std::make_unique<Reception>();
        // Written to a hidden file beside its target as it comes: nothing is held only in memory.
        reception->file
            = std::make_unique<QTemporaryFile>(QDir(receiveDirectory()).filePath(QStringLiteral(".vorn-dnc-XXXXXX")));
        // Auto-remove stays on until a save succeeds, so a reception that is not saved leaves no
        // file behind once Reception is destroyed.
        reception->file->setAutoRemove(true);
        if (!reception->file->open()) {
            *failure = reception->file->fileName() + u": " + reception->file->errorString();
            return nullptr;
        }
        post([](DncSession &s) {
            Q_EMIT s.receiveStarted();
            Q_EMIT s.event(T(u"Msg.Dnc.EventReceiving"));
        });
        return reception;
    }

    // Writes each chunk to disk before anything else; a short write ends listening with a failure.
    bool addToReception(Reception &reception, const QByteArray &bytes, QString *failure)
    {
        if (reception.file->write(bytes) != bytes.size()) {
            *failure = reception.file->fileName() + u": " + reception.file->errorString();
            return false;
        }
        reception.hash.addData(bytes);
        // E.g. head at 65000 bytes and a chunk of 2000: only 536 are added, filling it to 65536.
        if (reception.head.size() < kHeadBytes) {
            reception.head += bytes.left(kHeadBytes - reception.head.size());
        }
        reception.tail += bytes;
        if (reception.tail.size() > kTailBytes) {
            reception.tail = reception.tail.right(kTailBytes);
        }
        reception.bytes += bytes.size();
        reception.lastByte = Clock_::now();
        const QString text = SerialReceiver::displayText(bytes, reception.previous);
        // bytes is never empty here, as listen() calls this only for non-empty input.
        reception.previous = bytes.back();
        const qint64 count = bytes.size();
        post([count, text](DncSession &s) { Q_EMIT s.bytesReceived(count, text); });
        return true;
    }

    /// Ends a reception: drops noise, answers a request, or saves the program.
    /// True when a program was saved (or handed to the output path).
    bool completeReception(std::unique_ptr<Reception> reception, bool interrupted, const QString &why = QString())
    {
        const DncProfile &profile = m_setup.profile;
        // Noise and requests are judged only when the head holds the whole reception, i.e. 64 KiB
        // or less.
        const bool whole = reception->bytes <= reception->head.size();
        if (whole && ReceivedProgram::isNoise(reception->head)) {
            post([](DncSession &s) { Q_EMIT s.event(T(u"Msg.Dnc.EventNoise")); });
            return false;
        }
        // An interrupted reception is never answered as a request.
        if (!interrupted && listenOptions.answerRequests && whole) {
            if (const std::optional<QString> name
                = ReceivedProgram::requestedName(reception->head, profile.requestPattern)) {
                // The temporary file goes before the answer, which holds the line for a whole
                // send.
                reception.reset();
                answerRequest(*name);
                return false;
            }
        }
        if (!reception->file->flush()) {
            const QString error = reception->file->fileName() + u": " + reception->file->errorString();
            endTransfer(TransferDirection::Receive, QString(), reception->bytes, TransferResult::Failed, error, false);
            post([error](DncSession &s) { Q_EMIT s.event(T(u"Msg.Dnc.EventSaveFailed") + error); });
            return false;
        }
        const QString temp = reception->file->fileName();
        QString error;
        std::optional<QString> saved;
        // On a failed rename, auto-remove goes back on so the temporary file does not stay behind.
        if (!listenOptions.outputPath.isEmpty()) {
            // The name the caller gave: replaced in one step.
            reception->file->setAutoRemove(false);
            reception->file->close();
            // rename() replaces an existing file in one step: the old one stays
            // whole until the new one has taken its place.
            if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(listenOptions.outputPath).constData())
                == 0) {
                saved = listenOptions.outputPath;
            } else {
                error = listenOptions.outputPath + u": " + qt_error_string(errno);
            }
            if (!saved) {
                reception->file->setAutoRemove(true);
            }
        } else {
            // The name comes from the received head; placeWithoutOverwrite moves the file under
            // that name in the program directory.
            const QString base
                = ReceivedProgram::automaticBaseName(reception->head, profile.receiveNaming, Clock::now());
            reception->file->close();
            saved = ReceivedProgram::placeWithoutOverwrite(temp, m_setup.programDir, base, profile.extension, &error);
            if (saved) {
                reception->file->setAutoRemove(false);
            }
        }
        const QString sha256 = QString::fromLatin1(reception->hash.result().toHex());
        const qint64 bytes = reception->bytes;
        if (!saved) {
            endTransfer(TransferDirection::Receive, QString(), bytes, TransferResult::Failed, error, false);
            post([error](DncSession &s) { Q_EMIT s.event(T(u"Msg.Dnc.EventSaveFailed") + error); });
            return false;
        }
        // Interrupted without a reason is a stop, logged as cancelled; with a reason it is a line
        // failure, logged as failed.
        QString note;
        if (interrupted) {
            note = why.isEmpty() ? T(u"Msg.Dnc.LogReceiveStopped") : T(u"Msg.Dnc.LogReceiveLineFailed") + why;
        }
        endTransfer(TransferDirection::Receive, *saved, bytes,
                    interrupted ? (why.isEmpty() ? TransferResult::Cancelled : TransferResult::Failed)
                                : TransferResult::Done,
                    note, false, sha256);
        const QString path = *saved;
        post([path, bytes](DncSession &s) {
            Q_EMIT s.programSaved(path, bytes);
            Q_EMIT s.event(T(u"Msg.Dnc.EventSavedPrefix") + path + T(u"Msg.Dnc.EventSavedMiddle") + bytesText(bytes)
                           + T(u"Msg.Dnc.EventSavedSuffix"));
        });
        return true;
    }

    void answerRequest(const QString &name)
    {
        post([name](DncSession &s) {
            Q_EMIT s.requestReceived(name);
            Q_EMIT s.event(T(u"Msg.Dnc.EventRequestPrefix") + name + T(u"Msg.Dnc.EventRequestSuffix"));
        });
        QString reason;
        const std::optional<QString> path = ReceivedProgram::findRequested(m_setup.programDir, name, &reason);
        if (!path) {
            const QString text = T(u"Msg.Dnc.EventRequestFailedPrefix") + name + T(u"Msg.Dnc.EventRequestFailedMiddle")
                + m_setup.programDir + T(u"Msg.Dnc.EventRequestFailedSuffix") + reason;
            endTransfer(TransferDirection::Send, QDir(m_setup.programDir).filePath(name), 0, TransferResult::Failed,
                        text, false);
            post([text](DncSession &s) { Q_EMIT s.event(text); });
            return;
        }
        // No operator stands by to send anyway: a program that would raise an
        // alarm on the control is not sent, and the machine's operator reads why in the log.
        const ProgramCheckReport report = checkProgram(*path, m_setup.profile, m_setup.port);
        if (!report.ok()) {
            QString text = T(u"Msg.Dnc.EventRequestFailedPrefix") + name + T(u"Msg.Dnc.EventRequestFailedMiddle")
                + m_setup.programDir + T(u"Msg.Dnc.EventRequestFailedSuffix");
            if (!report.error.isEmpty()) {
                text += report.error;
            } else {
                // With no error text, the report's summary and its first finding say why.
                text += report.summary() + u' ' + report.findings.front().text();
            }
            endTransfer(TransferDirection::Send, *path, 0, TransferResult::Failed, text, false);
            post([text](DncSession &s) { Q_EMIT s.event(text); });
            return;
        }
        QString message;
        // The answer's outcome is logged by send() itself.
        send(*path, 1, &message);
        // Whatever the machine sent meanwhile belonged to the send (XON, XOFF).
        SerialQueues::discardInput(*m_port);
    }

    DncSession &m_owner;
    DncLineSetup m_setup;
    Job m_job;
    LineErrorCounterSource m_errorSource;
    std::chrono::milliseconds m_holdThreshold;
    // Written by the owner's thread, read by the worker.
    std::atomic<bool> m_stop {false};
    // The wake pipe: [0] is polled by wait(), [1] written by requestStop().
    int m_wake[2] = {-1, -1};
    QSerialPort *m_port = nullptr;
    int m_fd = -1;
    bool m_programFlow = false;
    LineErrorWatch m_errors;
    LineErrorCounts m_transferErrorsBefore; ///< the session's counts when the transfer before ended
    Clock_::time_point m_lastCounters;
};

// Registered so these types can pass through queued signal connections.
DncSession::DncSession(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<DncSendProgress>();
    qRegisterMetaType<TransferRecord>();
    qRegisterMetaType<LineErrorCounts>();
}

// A stop request and a join: destruction blocks until the worker notices the stop and run()
// returns.
DncSession::~DncSession()
{
    if (m_worker) {
        m_worker->requestStop();
    }
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

// True from a start until onWorkerDone clears the thread.
bool DncSession::isRunning() const
{
    return m_thread != nullptr;
}

// One job at a time; a profile with a problem is refused before any thread starts.
bool DncSession::begin(const DncLineSetup &setup)
{
    m_error.clear();
    if (isRunning()) {
        m_error = T(u"Msg.Dnc.SessionBusy");
        return false;
    }
    if (const std::optional<QString> problem = setup.profile.problem()) {
        m_error = *problem;
        return false;
    }
    m_setup = setup;
    return true;
}

bool DncSession::startSend(const DncLineSetup &setup, const QString &path, qint64 fromLine)
{
    if (!begin(setup)) {
        return false;
    }
    // The file is checked before a thread starts, so a missing file fails at once with no line
    // opened.
    if (!QFileInfo(path).isFile() || !QFileInfo(path).isReadable()) {
        m_error = path + T(u"Msg.Dnc.NoSuchFile");
        return false;
    }
    m_worker = std::make_unique<Worker>(*this, setup, Worker::Job::Send);
    m_worker->sendPath = path;
    m_worker->fromLine = std::max<qint64>(1, fromLine);
    // The worker pointer is used raw; the worker is released only after the thread has been
    // joined, in onWorkerDone or the destructor.
    m_thread = QThread::create([worker = m_worker.get()] { worker->run(); });
    m_thread->start();
    return true;
}

bool DncSession::startListen(const DncLineSetup &setup, const DncListenOptions &options)
{
    if (!begin(setup)) {
        return false;
    }
    m_worker = std::make_unique<Worker>(*this, setup, Worker::Job::Listen);
    m_worker->listenOptions = options;
    m_thread = QThread::create([worker = m_worker.get()] { worker->run(); });
    m_thread->start();
    return true;
}

// Asynchronous: finished() follows later through onWorkerDone.
void DncSession::stop()
{
    if (m_worker) {
        m_worker->requestStop();
    }
}

// Runs on the owner's thread: writes the log row, then tells listeners.
void DncSession::recordTransfer(const TransferRecord &record)
{
    TransferLog::write(record);
    Q_EMIT transferEnded(record);
}

// Joins the thread (run() is returning), frees it and the worker, and only then emits finished, so
// a handler sees isRunning() false and may start a new job.
void DncSession::onWorkerDone(bool ok, const QString &message)
{
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    m_worker.reset();
    Q_EMIT finished(ok, message);
}
