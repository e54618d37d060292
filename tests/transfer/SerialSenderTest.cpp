/*
 * Exercises SerialSender on a real serial line: a socat pseudo-terminal pair whose one end our
 * SerialLine opens and whose other end a QSerialPort plays the machine, collecting every byte that
 * crosses. Each test writes a program file and starts the sender on the line's port. It then spins
 * the event loop with runUntil until the sender emits finished, failed or cancelled, and compares
 * the received bytes, the last progress percent and the sender's counters. The machine end drives
 * flow control by writing XOFF and XON. Where a test must decide when the line empties or what its
 * error counters read, it plugs HeldDrain or scriptedCounters into the sender.
 */
#include "transfer/SerialSender.h"

#include "i18n/Catalogue.h"
#include "support/HeldDrain.h"
#include "support/PseudoTerminalPair.h"
#include "support/ScriptedCounters.h"
#include "support/TestFiles.h"
#include "transfer/SerialLine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

/// Runs the event loop until \a done or \a ms have passed; true when done.
bool runUntil(const std::function<bool()> &done, int ms = 10000)
{
    // Polls in 20 ms event slices so that signals and readyRead keep being delivered. done is
    // checked once more after the deadline, so a condition that turns true in the last slice still
    // counts as done.
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

/// Our line on one end of a socat pseudo-terminal pair; the test plays the
/// machine on the other end.
class SerialSenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every test needs socat to build the pair, so without it the whole fixture is skipped
        // rather than failed.
        if (!PseudoTerminalPair::available()) {
            GTEST_SKIP() << "socat is not installed";
        }
        // Loads the English catalogue so that any text the sender builds comes from a known
        // language.
        Catalogue::current().load(u"EN"_s);
        m_pair = std::make_unique<PseudoTerminalPair>(m_dir.path());
        m_end = m_pair->end();
        m_machineEnd = m_pair->otherEnd();
        // The machine's port is set up only after start is asserted, because the machine end can
        // open only once the pair is running.
        ASSERT_TRUE(m_pair->start());
        m_machine.setPortName(m_machineEnd);
        ASSERT_TRUE(m_machine.open(QIODevice::ReadWrite));
        // Every byte the machine end reads is appended to m_received. Tests clear it before a send
        // and compare it with the bytes expected on the line.
        QObject::connect(&m_machine, &QSerialPort::readyRead, [this] { m_received += m_machine.readAll(); });
    }

    void TearDown() override
    {
        // The machine's port is closed before the pair is torn down, so it never outlives its
        // device.
        m_machine.close();
        m_pair.reset();
    }

    /// Opens our line with flow code \a flow (3 none, 4 software) at 115200 baud.
    void openLine(int flow = 3)
    {
        // The send window test shows these codes as 115200 baud, 8 data bits, no parity and 1 stop
        // bit. The line is configured as COM3 but opened on our end of the pair.
        m_line.configure(*SerialPortSettings::fromCodes(u"COM3"_s, 13, 4, 3, 2, flow), m_end);
        ASSERT_TRUE(m_line.open()) << m_line.errorString().toStdString();
    }

    QString file(const QByteArray &bytes)
    {
        // Numbers the files O1.nc, O2.nc and so on, so every case in a loop sends its own fresh
        // file.
        const QString path = m_dir.filePath(u"O%1.nc"_s.arg(++m_files));
        TestFiles::write(path, bytes);
        return path;
    }

    /// Sends \a bytes as a file and returns what the machine received.
    QByteArray send(const QByteArray &bytes, int *lastPercent = nullptr)
    {
        // Cleared first so that each call returns only the bytes of its own send.
        m_received.clear();
        SerialSender sender;
        QSignalSpy finished(&sender, &SerialSender::finished);
        QSignalSpy failed(&sender, &SerialSender::failed);
        // Stays -1 if no progressed signal arrives; otherwise it holds the percent of the last
        // report, rounded by SerialSender::percent.
        int percent = -1;
        QObject::connect(&sender, &SerialSender::progressed,
                         [&](qint64 sent, qint64 total) { percent = SerialSender::percent(sent, total); });
        EXPECT_TRUE(sender.start(m_line.port(), file(bytes)));
        // Either outcome ends the wait; the next check then fails the case if the outcome was
        // failed.
        EXPECT_TRUE(runUntil([&] { return !finished.isEmpty() || !failed.isEmpty(); }));
        EXPECT_TRUE(failed.isEmpty());
        // Let the last bytes cross the pair.
        const QDeadlineTimer settle(300);
        runUntil([&] { return settle.hasExpired(); });
        if (lastPercent) {
            *lastPercent = percent;
        }
        return m_received;
    }

    QTemporaryDir m_dir;
    QString m_end;
    QString m_machineEnd;
    std::unique_ptr<PseudoTerminalPair> m_pair;
    QSerialPort m_machine;
    QByteArray m_received;
    SerialLine m_line;
    int m_files = 0;
};

TEST_F(SerialSenderTest, SendsTheFileWithCrBeforeBareLfAndStopsAtCtrlZ)
{
    openLine();
    // All 128 byte values from 0x80 to 0xFF, which must pass unchanged.
    QByteArray high;
    for (int b = 0x80; b <= 0xFF; ++b) {
        high.append(char(b));
    }
    // The file is read in blocks of 16 KiB: a CR LF and a bare LF on block
    // edges, and a Ctrl-Z that opens a later block.
    const QByteArray edges = QByteArray(16383, 'A') + "\r\n" + QByteArray(16383, 'B') + "\n";
    // The 16383 A's put the CR at offset 16383, the last byte of the first block, and its LF at
    // 16384, the first byte of the second, so that pair must not gain a second CR. The B's then
    // end the second block at 32767, and the bare LF opens the third block at 32768, where it must
    // still gain its CR.
    const QByteArray edgesSent = QByteArray(16383, 'A') + "\r\n" + QByteArray(16383, 'B') + "\r\n";
    // The 16384 C's fill the first block exactly, so the Ctrl-Z is the first byte of the second
    // block. Unlike a Ctrl-Z that opens the file, it is not sent, and sending stops there.
    const QByteArray lateCtrlZ = QByteArray(16384, 'C') + "\x1a" + "N10\n";
    const struct
    {
        const char *name;
        QByteArray file;
        QByteArray sent;
        int percent;
    } cases[] = {
        {"CR LF", "%\r\nG01 X1.\r\n%\r\n", "%\r\nG01 X1.\r\n%\r\n", 100},
        {"bare LF", "%\nG01 X1.\n%\n", "%\r\nG01 X1.\r\n%\r\n", 100},
        {"bare CR", "%\rG01 X1.\r%\r", "%\rG01 X1.\r%\r", 100},
        {"LF first", "\nN10\n\r\n", "\r\nN10\r\n\r\n", 100},
        {"LF CR LF", "A\n\r\nB", "A\r\n\r\nB", 100},
        {"Ctrl-Z after the first byte", QByteArray("N10\nN20\x1aN30\n"), "N10\r\nN20", 58},
        {"Ctrl-Z first", QByteArray("\x1aN10\n"), QByteArray("\x1a"), 20},
        {"empty", QByteArray(), QByteArray(), 100},
        {"bytes 0x80 to 0xFF", high, high, 100},
        {"NUL and controls", QByteArray("\0\x01\x7f", 3), QByteArray("\0\x01\x7f", 3), 100},
        {"line ends on block edges", edges, edgesSent, 100},
        {"Ctrl-Z opening a later block", lateCtrlZ, QByteArray(16384, 'C'), 100},
    };
    // The percent counts file bytes read, not line bytes. In the mid-file Ctrl-Z case the file has
    // 12 bytes and the 7 before the Ctrl-Z give 58.3, so 58. A leading Ctrl-Z sends that one byte
    // of 5, giving 20. The late Ctrl-Z reaches 16384 of 16389, which rounds to 100. An empty file
    // reports 100.
    for (const auto &c : cases) {
        int percent = -1;
        EXPECT_EQ(send(c.file, &percent), c.sent) << c.name;
        EXPECT_EQ(percent, c.percent) << c.name;
    }
}

TEST_F(SerialSenderTest, CancelStopsTheSendWithoutFinishing)
{
    openLine();
    SerialSender sender;
    QSignalSpy finished(&sender, &SerialSender::finished);
    QSignalSpy cancelled(&sender, &SerialSender::cancelled);
    // 400000 lines of 12 bytes, 4.8 MB, so the send is still running when cancel is called.
    const QByteArray program = QByteArray("G01 X1. Y2.\n").repeated(400000);
    ASSERT_TRUE(sender.start(m_line.port(), file(program)));
    ASSERT_TRUE(runUntil([&] { return m_received.size() > 1000; }));
    // cancel emits cancelled and stops the sender before returning, so both checks run straight
    // after it without any event processing.
    sender.cancel();
    EXPECT_EQ(cancelled.size(), 1);
    EXPECT_FALSE(sender.isRunning());
    const QDeadlineTimer settle(500);
    // Half a second of events shows that no finished arrives late from bytes that were already
    // queued.
    runUntil([&] { return settle.hasExpired(); });
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_LT(m_received.size(), program.size());
    sender.cancel(); // a second cancel does nothing
    EXPECT_EQ(cancelled.size(), 1);
}

TEST_F(SerialSenderTest, AHeldLineWaitsAndLosesNothing)
{
    openLine(4);
    m_machine.write("\x13"); // XOFF: the machine is not ready
    ASSERT_TRUE(m_machine.waitForBytesWritten(2000));
    // Gives the XOFF time to reach our end before the sender starts, so the line is held from the
    // first byte.
    QThread::msleep(100);

    SerialSender sender;
    // With a 300 ms threshold, the 2.5 s hold below is long enough for waitingForMachine(true) to
    // be emitted, and it must come exactly once.
    sender.setHoldThreshold(300);
    QSignalSpy finished(&sender, &SerialSender::finished);
    QSignalSpy failed(&sender, &SerialSender::failed);
    QList<bool> waiting;
    QObject::connect(&sender, &SerialSender::waitingForMachine, [&](bool w) { waiting << w; });
    // 3000 lines, each ending in one bare LF, so the machine gets program.size() + 3000 bytes once
    // every LF has gained its CR.
    QByteArray program;
    for (int n = 1; n <= 3000; ++n) {
        program += "N" + QByteArray::number(n) + " G01 X" + QByteArray::number(n) + ".\n";
    }
    ASSERT_TRUE(sender.start(m_line.port(), file(program)));

    // Held for longer than any write time-out would allow.
    const QDeadlineTimer held(2500);
    // The 3 s limit outlasts the 2.5 s hold, so the wait ends on the deadline unless the sender
    // wrongly finishes or fails first.
    runUntil([&] { return held.hasExpired() || !finished.isEmpty() || !failed.isEmpty(); }, 3000);
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_TRUE(m_received.isEmpty());
    // Nothing reached the machine: no more than what waits in the port may count as sent.
    EXPECT_LE(sender.sentBytes(), m_line.port().bytesToWrite());
    EXPECT_EQ(waiting, QList<bool> {true});
    EXPECT_TRUE(sender.isRunning());

    // After XON the send must complete, and waitingForMachine(false) must follow the earlier true.
    m_machine.write("\x11"); // XON
    ASSERT_TRUE(runUntil([&] { return !finished.isEmpty() || !failed.isEmpty(); }));
    ASSERT_TRUE(failed.isEmpty());
    // The test waits for every byte, CRs included, since finished can come before the last bytes
    // have crossed the pair.
    ASSERT_TRUE(runUntil([&] { return m_received.size() >= program.size() + 3000; }));
    QByteArray expected = program;
    expected.replace("\n", "\r\n");
    EXPECT_EQ(m_received, expected);
    EXPECT_EQ(waiting, (QList<bool> {true, false}));
}

TEST_F(SerialSenderTest, XoffInTheMiddleOfASendHoldsTheLineAndEveryByteArrives)
{
    // A machine stops the line while bytes are queued in the port, again and
    // again: no send may end early, and nothing may be lost.
    openLine(4);
    QByteArray program = "%\nO1000\n";
    // Lines are appended until the program passes 97 KiB, so a send spans several of the sender's
    // 16 KiB blocks.
    for (int n = 1; program.size() < 97 * 1024; ++n) {
        program += "N" + QByteArray::number(n) + " G01 X" + QByteArray::number(n % 400) + ".5 Y-"
            + QByteArray::number(n % 300) + ".25\n";
    }
    program += "M30\n%\n";
    QByteArray expected = program;
    expected.replace("\n", "\r\n");
    const QString path = file(program);

    // The test runs twenty times on the same file, because the hold can fall at a different point
    // of the send on each run.
    for (int run = 1; run <= 20; ++run) {
        SCOPED_TRACE(run);
        m_received.clear();
        bool held = false;
        // The machine holds the line once 100 bytes have come, and frees it later.
        const auto machine = QObject::connect(&m_machine, &QSerialPort::readyRead, [&] {
            if (!held && m_received.size() >= 100) {
                held = true;
                m_machine.write("\x13");
                // The XON is posted on the machine port's own timer, so it is sent 400 ms later
                // while the test is still waiting inside runUntil.
                QTimer::singleShot(400, &m_machine, [this] { m_machine.write("\x11"); });
            }
        });
        SerialSender sender;
        // 150 ms lies below the 400 ms hold, so each run also passes through the waiting state.
        sender.setHoldThreshold(150);
        QSignalSpy finished(&sender, &SerialSender::finished);
        QSignalSpy failed(&sender, &SerialSender::failed);
        ASSERT_TRUE(sender.start(m_line.port(), path));
        ASSERT_TRUE(runUntil([&] { return !finished.isEmpty() || !failed.isEmpty(); }, 30000));
        // Disconnected before held goes out of scope at the end of the run, so a handler from an
        // earlier run never fires in a later one.
        QObject::disconnect(machine);
        // On failure, prints the sender's failure text and how many bytes the machine had received
        // by then.
        ASSERT_TRUE(failed.isEmpty()) << failed.first().first().toString().toStdString() << " after "
                                      << m_received.size() << " bytes";
        EXPECT_TRUE(held);
        ASSERT_TRUE(runUntil([&] { return m_received.size() >= expected.size(); }));
        ASSERT_EQ(m_received, expected);
    }
}

TEST_F(SerialSenderTest, AHeldLineQueuesNoMoreThanAQuarterSecondOfLineTime)
{
    // At 110 baud 4 KiB are six minutes of line: what waits in the port counts
    // as sent, so it must stay within a quarter second of line time.
    const struct
    {
        int speed;
        qint64 bound;
    } cases[] = {{1, 16}, {7, 240}, {13, 2880}};
    // The lines already end in CR LF, so the machine must receive the program unchanged.
    const QByteArray program = QByteArray("N10 G01 X1. Y2.\r\n").repeated(2000);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.speed);
        // Each speed is configured with software flow, code 4. The line is closed at the end of
        // each case so that it can be opened again for the next.
        m_line.configure(*SerialPortSettings::fromCodes(u"COM3"_s, c.speed, 4, 3, 2, 4), m_end);
        ASSERT_TRUE(m_line.open()) << m_line.errorString().toStdString();
        m_received.clear();
        m_machine.write("\x13"); // XOFF
        ASSERT_TRUE(m_machine.waitForBytesWritten(2000));
        QThread::msleep(100);

        SerialSender sender;
        sender.setHoldThreshold(100);
        QSignalSpy waiting(&sender, &SerialSender::waitingForMachine);
        QSignalSpy finished(&sender, &SerialSender::finished);
        ASSERT_TRUE(sender.start(m_line.port(), file(program)));
        // Once the sender reports waiting, both what it counts as sent and what sits in the port
        // must stay within the bound.
        ASSERT_TRUE(runUntil([&] { return !waiting.isEmpty(); }));
        EXPECT_EQ(sender.queueBound(), c.bound);
        EXPECT_LE(sender.sentBytes(), c.bound);
        EXPECT_LE(m_line.port().bytesToWrite(), c.bound);
        EXPECT_TRUE(m_received.isEmpty());

        m_machine.write("\x11"); // XON
        ASSERT_TRUE(runUntil([&] { return !finished.isEmpty(); }, 30000));
        ASSERT_TRUE(runUntil([&] { return m_received.size() >= program.size(); }));
        EXPECT_EQ(m_received, program);
        m_line.close();
    }
}

TEST_F(SerialSenderTest, TheSendFinishesOnlyOnceTheLineIsEmpty)
{
    openLine();
    const QString path = file("%\nO1000\nN10 G00 X0\nM30\n%\n");
    for (const bool lineEmpties : {true, false}) {
        SCOPED_TRACE(lineEmpties ? "the line empties" : "the line stays held");
        m_received.clear();
        SerialSender sender;
        sender.setHoldThreshold(100);
        // The sender takes ownership of the HeldDrain. The raw pointer kept here lets the test
        // release it, read its start and abort counts and see whether the port was open when it
        // emptied.
        auto held = std::make_unique<HeldDrain>();
        HeldDrain *drain = held.get();
        sender.setDrain(std::move(held));
        QSignalSpy finished(&sender, &SerialSender::finished);
        QSignalSpy cancelled(&sender, &SerialSender::cancelled);
        QList<bool> waiting;
        QObject::connect(&sender, &SerialSender::waitingForMachine, [&](bool w) { waiting << w; });
        ASSERT_TRUE(sender.start(m_line.port(), path));

        // Every byte has left the driver, the program's end too, but the line is not empty yet.
        ASSERT_TRUE(runUntil([&] { return m_received == "%\r\nO1000\r\nN10 G00 X0\r\nM30\r\n%\r\n"; }));
        // One drain start shows that the sender is waiting on the drain instead of finishing.
        ASSERT_TRUE(runUntil([&] { return drain->starts == 1; }));
        ASSERT_TRUE(runUntil([&] { return !waiting.isEmpty(); }));
        EXPECT_TRUE(finished.isEmpty()) << "no success while the line still holds the program's end";
        EXPECT_TRUE(sender.isRunning());

        // Releasing the drain reports the line as empty. Only then may finished arrive, and the
        // port must still be open at that moment.
        if (lineEmpties) {
            drain->release();
            ASSERT_TRUE(runUntil([&] { return !finished.isEmpty(); }));
            EXPECT_TRUE(drain->portOpenWhenEmpty);
            EXPECT_EQ(waiting, (QList<bool> {true, false}));
        } else {
            // Cancelling while the drain is held must abort it exactly once and must never lead to
            // finished.
            sender.cancel();
            EXPECT_EQ(cancelled.size(), 1);
            EXPECT_EQ(drain->aborts, 1);
            const QDeadlineTimer settle(300);
            runUntil([&] { return settle.hasExpired(); });
            EXPECT_TRUE(finished.isEmpty());
        }
    }
}

TEST_F(SerialSenderTest, LineErrorsCountedDuringTheSendAreReported)
{
    openLine();
    const QString path = file(QByteArray("N10 G01 X1.\n").repeated(500));
    using Reading = std::optional<LineErrorCounts>;
    const struct
    {
        const char *name;
        QList<Reading> readings; ///< the last one repeats
        LineErrorCounts expected;
    } cases[] = {
        {"a line without counters", {std::nullopt}, {}},
        {"errors from before the send", {LineErrorCounts {7, 1, 0, 2}}, {}},
        {"framing and overrun", {LineErrorCounts {7, 0, 0, 0}, LineErrorCounts {8, 0, 2, 0}}, {1, 0, 2, 0}},
        {"parity and break", {LineErrorCounts {}, LineErrorCounts {0, 3, 0, 1}}, {0, 3, 0, 1}},
    };
    // The expected counts are the last reading minus the first, in the order framing, parity,
    // overrun, break. From {7,0,0,0} to {8,0,2,0} gives one framing and two overrun errors. A
    // single reading repeats, so errors from before the send count as zero, and a line without
    // counters also gives zero.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SerialSender sender;
        sender.setErrorCounterSource(scriptedCounters(c.readings));
        QSignalSpy finished(&sender, &SerialSender::finished);
        QSignalSpy counted(&sender, &SerialSender::lineErrorsCounted);
        ASSERT_TRUE(sender.start(m_line.port(), path));
        ASSERT_TRUE(runUntil([&] { return !finished.isEmpty(); }));
        EXPECT_EQ(sender.lineErrors(), c.expected);
        // lineErrorsCounted is emitted only when some count is above zero.
        EXPECT_EQ(counted.isEmpty(), !c.expected.any());
    }
}

TEST_F(SerialSenderTest, BytesFromTheMachineAreCountedAndDiscarded)
{
    openLine();
    SerialSender sender;
    QSignalSpy finished(&sender, &SerialSender::finished);
    const QByteArray program = QByteArray("G01 X1. Y2.\r\n").repeated(20000);
    ASSERT_TRUE(sender.start(m_line.port(), file(program)));
    // Written after start, so the bytes arrive while the send is under way.
    m_machine.write("ABC");
    ASSERT_TRUE(runUntil([&] { return !finished.isEmpty(); }));
    // The three bytes may be read after finished, so the count is given up to another second.
    runUntil([&] { return sender.discardedBytes() == 3; }, 1000);
    EXPECT_EQ(sender.discardedBytes(), 3);
}

TEST_F(SerialSenderTest, ALineErrorStopsTheSendWithoutSuccess)
{
    openLine();
    SerialSender sender;
    QSignalSpy finished(&sender, &SerialSender::finished);
    QSignalSpy failed(&sender, &SerialSender::failed);
    const QByteArray program = QByteArray("G01 X1. Y2.\n").repeated(400000);
    ASSERT_TRUE(sender.start(m_line.port(), file(program)));
    ASSERT_TRUE(runUntil([&] { return m_received.size() > 1000; }));
    m_machine.close();
    m_pair->stop(); // the line goes away under the send
    ASSERT_TRUE(runUntil([&] { return !failed.isEmpty() || !finished.isEmpty(); }));
    // Exactly one failed with no finished after it, and the sender no longer runs.
    EXPECT_EQ(failed.size(), 1);
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_FALSE(sender.isRunning());
}

TEST_F(SerialSenderTest, AMissingFileDoesNotStart)
{
    openLine();
    SerialSender sender;
    EXPECT_FALSE(sender.start(m_line.port(), m_dir.filePath(u"absent.nc"_s)));
    // The error names the file first, followed by ": " and the reason.
    EXPECT_TRUE(sender.errorString().startsWith(m_dir.filePath(u"absent.nc"_s) + u": "_s));
    EXPECT_FALSE(sender.isRunning());
}

TEST(SerialSenderPercent, RoundsToTheNearestWholeNumber)
{
    // Half rounds up: 57.4 gives 57 and 57.5 gives 58. A zero total counts as complete, which is
    // why an empty file reports 100.
    EXPECT_EQ(SerialSender::percent(574, 1000), 57);
    EXPECT_EQ(SerialSender::percent(575, 1000), 58);
    EXPECT_EQ(SerialSender::percent(0, 7), 0);
    EXPECT_EQ(SerialSender::percent(7, 7), 100);
    EXPECT_EQ(SerialSender::percent(0, 0), 100);
}

} // namespace
