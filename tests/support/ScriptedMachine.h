#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

/// A CNC control at the far end of a serial line, for tests and benchmarks:
/// it reads a program into a buffer that it empties at a set rate, sends
/// XOFF when the buffer reaches its high water and XON when it is back at
/// its low water, and counts the bytes that arrive after each XOFF. It can
/// also punch out bytes of its own (a program, a remote request).
///
/// The line is a pseudo-terminal whose master end the machine holds; the
/// program under test opens devicePath() as its serial port. No relay
/// process sits between the two: a relay that the scheduler holds for a few
/// milliseconds would let bytes in flight pile up that no sender can see,
/// and the count would measure the relay instead of the sender.
///
/// The count is exact: a byte arrives after an XOFF when the machine reads
/// it after writing the XOFF. Before writing it, the machine stops the line
/// (tcflow on the port's side) and takes in everything that reached it, so
/// that its own time to decide counts for nothing, as a control's receive
/// interrupt decides at once.
class ScriptedMachine
{
public:
    struct Flow
    {
        int capacity = 256;
        int highWater = 192; ///< XOFF when the buffer holds this much
        int lowWater = 64; ///< XON when it is down to this
        double emptyRate = 11520; ///< bytes a second taken from the buffer
        /// Every dwellEveryMs the machine takes nothing for dwellMs (a dwell,
        /// a tool change): XOFF cycles come whatever the sender's speed. 0: never.
        int dwellEveryMs = 0;
        int dwellMs = 0;
        bool useFlowControl = true; ///< false: never sends XON/XOFF

        /// A control that takes what comes as fast as it comes.
        static Flow roomy()
        {
            Flow flow;
            flow.capacity = 1 << 20;
            flow.highWater = 1 << 19;
            flow.lowWater = 1 << 18;
            flow.emptyRate = 1e9;
            return flow;
        }
    };

    /// What the machine saw.
    struct Counts
    {
        qint64 received = 0;
        int xoffs = 0;
        int maxOvershoot = 0; ///< most bytes after one XOFF, before its XON
        double maxLevel = 0; ///< fullest the buffer got
        int starvations = 0; ///< times the buffer ran empty with the program not complete, after the first second
        /// Of those, the times the machine itself sent its XON late (this
        /// process was not scheduled in time), leaving the sender less than
        /// half the buffer's reserve below the low water: the harness's own
        /// lateness, not the sender's.
        int starvationsAfterLateXon = 0;
        double starvedSeconds = 0;
        double latestXonMs = 0; ///< the most the machine's XON came after its buffer reached the low water
        double firstByteSeconds = -1; ///< when the first byte came, from start()
        double lastByteSeconds = -1;
    };

    ScriptedMachine();
    ~ScriptedMachine();
    ScriptedMachine(const ScriptedMachine &) = delete;
    ScriptedMachine &operator=(const ScriptedMachine &) = delete;

    /// False when no pseudo-terminal could be made.
    bool isOpen() const { return m_master >= 0; }
    /// The device the program under test opens.
    QString devicePath() const { return m_slavePath; }

    /// Starts reading with \a flow; \a expected bytes make a complete program
    /// (for the starvation count; 0: unknown). \a keep keeps the bytes (else
    /// only their count and SHA-256).
    void start(const Flow &flow, qint64 expected = 0, bool keep = true);
    /// Stops reading (the line stays).
    void stop();

    /// Writes \a bytes to the program, as the machine punching them out.
    bool punch(const QByteArray &bytes);

    Counts counts() const;
    QByteArray received() const;
    QByteArray receivedSha256() const;
    /// Forgets what was received and counted.
    void clear();

    /// A milling program of about \a bytes bytes ("%", "O4711 (SURFACE)",
    /// numbered G1 moves all different, "M30", "%"), with LF line ends.
    static QByteArray sampleProgram(qint64 bytes);

    /// Waits (without running any event loop) until \a done or \a timeout.
    static bool waitFor(const std::function<bool()> &done, std::chrono::milliseconds timeout);

private:
    void run();

    int m_master = -1;
    int m_slave = -1; ///< the port's side, held only to stop the line while deciding
    QString m_slavePath;
    Flow m_flow;
    qint64 m_expected = 0;
    bool m_keep = true;
    std::thread m_thread;
    std::atomic<bool> m_quit {false};
    mutable std::mutex m_mutex;
    Counts m_counts;
    QByteArray m_received;
    void *m_hash = nullptr; ///< QCryptographicHash, guarded by m_mutex
};
