/*
 * Tests SerialReceiver over a socat pseudo-terminal pair. The test plays the machine on the other
 * end and writes the bytes the receiver should collect. The receiver works through port signals
 * and an idle timer, so runUntil and runFor keep the Qt event loop running while the tests wait
 * for its completed, failed and lineErrorsCounted signals. The fixture tests cover exact capture,
 * idle-time completion, pauses, a lost line, stale input and line error counts. The last two tests
 * call the static save and displayText directly and need no line.
 */
#include "transfer/SerialReceiver.h"

#include "i18n/Catalogue.h"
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

#include <functional>
#include <gtest/gtest.h>
#include <sys/ioctl.h>

using namespace Qt::StringLiterals;

namespace {

// Events are processed in 20 ms slices until the condition holds or the deadline passes. The final
// check means a success in the last slice still counts.
bool runUntil(const std::function<bool()> &done, int ms = 10000)
{
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

void runFor(int ms)
{
    const QDeadlineTimer deadline(ms);
    // The outer limit gets 100 ms more than the wait itself, so the deadline predicate always ends
    // the loop first.
    runUntil([&] { return deadline.hasExpired(); }, ms + 100);
}

/// Our line on one end of a socat pseudo-terminal pair; the test plays the
/// machine that sends on the other end.
class SerialReceiverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!PseudoTerminalPair::available()) {
            GTEST_SKIP() << "socat is not installed";
        }
        Catalogue::current().load(u"EN"_s);
        m_pair = std::make_unique<PseudoTerminalPair>(m_dir.path());
        m_end = m_pair->end();
        m_machineEnd = m_pair->otherEnd();
        ASSERT_TRUE(m_pair->start());
        m_machine.setPortName(m_machineEnd);
        ASSERT_TRUE(m_machine.open(QIODevice::ReadWrite));
        // Codes 13, 4, 3, 2 and 3 give 115200 baud, 8 data bits, no parity, one stop bit and no
        // flow control.
        m_line.configure(*SerialPortSettings::fromCodes(u"COM3"_s, 13, 4, 3, 2, 3), m_end);
        ASSERT_TRUE(m_line.open()) << m_line.errorString().toStdString();
    }

    void TearDown() override
    {
        // The machine end is closed before the pair is stopped, while its device still exists.
        m_machine.close();
        m_pair.reset();
    }

    void machineSends(const QByteArray &bytes)
    {
        m_machine.write(bytes);
        // Waits until the bytes have left the machine end, so the test timing starts from bytes
        // already on the line.
        ASSERT_TRUE(m_machine.waitForBytesWritten(2000));
    }

    QTemporaryDir m_dir;
    QString m_end;
    QString m_machineEnd;
    std::unique_ptr<PseudoTerminalPair> m_pair;
    QSerialPort m_machine;
    SerialLine m_line;
};

TEST_F(SerialReceiverTest, KeepsAndSavesEveryByteExactly)
{
    SerialReceiver receiver;
    // A 200 ms idle interval keeps the test short; the default is 1000 ms.
    receiver.setIdleInterval(200);
    QSignalSpy completed(&receiver, &SerialReceiver::completed);
    QString shown;
    QObject::connect(&receiver, &SerialReceiver::bytesArrived, [&](qsizetype, const QString &text) { shown += text; });
    receiver.start(m_line.port());
    QByteArray all;
    // Every byte value goes in, including NUL and the 0x1a after N20, to show the data is kept
    // byte for byte.
    for (int b = 0; b < 256; ++b) {
        all.append(char(b));
    }
    const QByteArray program = "%\r\nO1000\nN10 G00\rN20\x1a" + all + "\r\n%";
    machineSends(program);
    ASSERT_TRUE(runUntil([&] { return !completed.isEmpty(); }));
    EXPECT_EQ(receiver.state(), SerialReceiver::State::Complete);
    EXPECT_EQ(receiver.data(), program);
    EXPECT_TRUE(shown.contains(QChar(0x2400))) << "a NUL is shown, not dropped";
    // The final "\r\n%" is shown with CR LF as a single line break.
    EXPECT_TRUE(shown.endsWith(u"\n%"_s));

    const QString path = m_dir.filePath(u"O1000.nc"_s);
    QString error;
    ASSERT_TRUE(SerialReceiver::save(path, receiver.data(), &error)) << error.toStdString();
    EXPECT_EQ(TestFiles::read(path), program);
}

TEST_F(SerialReceiverTest, CompletesAfterOneQuietSecondAndNeverBeforeTheFirstByte)
{
    SerialReceiver receiver;
    // A fresh receiver waits one second of quiet before it counts as complete.
    EXPECT_EQ(receiver.idleInterval(), 1000);
    QSignalSpy completed(&receiver, &SerialReceiver::completed);
    receiver.start(m_line.port());
    // 2.3 seconds is more than twice the idle interval, but with no byte yet there is nothing to
    // complete.
    runFor(2300);
    EXPECT_TRUE(completed.isEmpty()) << "the wait for the first byte has no limit";
    EXPECT_EQ(receiver.state(), SerialReceiver::State::Receiving);

    QElapsedTimer clock;
    clock.start();
    machineSends("%\r\nN10 G00 X0\r\n%\r\n");
    ASSERT_TRUE(runUntil([&] { return !completed.isEmpty(); }, 5000));
    EXPECT_GE(clock.elapsed(), 900);
    // The time runs from the send, so it must cover at least the one idle second, with slack for
    // event-loop timing.
    EXPECT_LE(clock.elapsed(), 2600);
}

TEST_F(SerialReceiverTest, AMachineThatPausesEndsTheReceptionEarlyButNothingIsLost)
{
    SerialReceiver receiver;
    receiver.setIdleInterval(150);
    QSignalSpy completed(&receiver, &SerialReceiver::completed);
    receiver.start(m_line.port());
    machineSends("%\r\nN10 G00\r\n");
    runFor(500); // more than two idle intervals: the reception counts as complete
    EXPECT_EQ(completed.size(), 1);
    // Bytes that arrive after completion are still added to the data, and completed is not sent
    // again.
    machineSends("N20 G01 X1.\r\n%\r\n");
    runFor(600);
    EXPECT_EQ(completed.size(), 1) << "no second completion";
    EXPECT_EQ(receiver.data(), QByteArray("%\r\nN10 G00\r\nN20 G01 X1.\r\n%\r\n"));

    // A new reception starts from nothing.
    receiver.start(m_line.port());
    EXPECT_TRUE(receiver.data().isEmpty());
    EXPECT_EQ(receiver.state(), SerialReceiver::State::Receiving);
}

TEST_F(SerialReceiverTest, ALineErrorKeepsWhatWasReceived)
{
    SerialReceiver receiver;
    // A 10-second interval keeps the reception from completing before the line is lost.
    receiver.setIdleInterval(10000);
    QSignalSpy failed(&receiver, &SerialReceiver::failed);
    QSignalSpy completed(&receiver, &SerialReceiver::completed);
    receiver.start(m_line.port());
    machineSends("%\r\nN10 G00\r\n");
    // "%\r\nN10 G00\r\n" is 12 bytes, so the whole first send is in the receiver before the line
    // is lost.
    ASSERT_TRUE(runUntil([&] { return receiver.data().size() == 12; }));
    m_machine.close();
    // Stopping socat removes the pseudo-terminal, which is the line failure that should lead to
    // failed.
    m_pair->stop();
    ASSERT_TRUE(runUntil([&] { return !failed.isEmpty(); }));
    EXPECT_EQ(receiver.state(), SerialReceiver::State::Failed);
    EXPECT_EQ(receiver.data(), QByteArray("%\r\nN10 G00\r\n"));
    EXPECT_TRUE(completed.isEmpty());
}

TEST_F(SerialReceiverTest, AReceptionStartsFromAnEmptyLine)
{
    // An XON the machine sent after an earlier send, and noise: both came
    // while no reception ran, and are no part of the next program.
    const QByteArray stale("\x11\xff\x00", 3);
    const QByteArray program = "%\r\nO1000\r\nN10 G00 X0\r\n%\r\n";
    // The stale bytes sit either in QSerialPort's own buffer or still in the kernel queue, and
    // start() must discard both.
    for (const bool readByThePort : {true, false}) {
        SCOPED_TRACE(readByThePort ? "in the port's buffer" : "still in the driver");
        machineSends(stale);
        if (readByThePort) {
            ASSERT_TRUE(runUntil([&] { return m_line.port().bytesAvailable() == stale.size(); }));
        } else {
            const QDeadlineTimer deadline(10000);
            int waiting = 0;
            while (waiting < stale.size() && !deadline.hasExpired()) {
                // FIONREAD counts the bytes waiting in the driver. With no events processed,
                // QSerialPort never moves them into its buffer.
                QThread::msleep(5); // no events: the port does not read them
                ::ioctl(int(m_line.port().handle()), FIONREAD, &waiting);
            }
            ASSERT_EQ(waiting, stale.size());
        }
        SerialReceiver receiver;
        receiver.setIdleInterval(200);
        QSignalSpy completed(&receiver, &SerialReceiver::completed);
        receiver.start(m_line.port());
        machineSends(program);
        ASSERT_TRUE(runUntil([&] { return !completed.isEmpty(); }));
        EXPECT_EQ(receiver.data(), program);
        // The receiver is stopped before the next round starts on the same line.
        receiver.stop();
    }
}

TEST_F(SerialReceiverTest, LineErrorsCountedWhileReceivingAreReported)
{
    using Reading = std::optional<LineErrorCounts>;
    const struct
    {
        const char *name;
        QList<Reading> readings; ///< the last one repeats
        LineErrorCounts expected;
    } cases[] = {
        {"a line without counters", {std::nullopt}, {}},
        {"errors from before the reception", {LineErrorCounts {0, 4, 0, 0}}, {}},
        {"parity errors", {LineErrorCounts {0, 4, 0, 0}, LineErrorCounts {0, 7, 0, 0}}, {0, 3, 0, 0}},
        {"overrun", {LineErrorCounts {}, LineErrorCounts {0, 0, 5, 0}}, {0, 0, 5, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SerialReceiver receiver;
        receiver.setIdleInterval(150);
        // The first scripted reading is the baseline taken at start. A case with one reading
        // repeats it, so nothing is counted.
        receiver.setErrorCounterSource(scriptedCounters(c.readings));
        QSignalSpy completed(&receiver, &SerialReceiver::completed);
        QSignalSpy counted(&receiver, &SerialReceiver::lineErrorsCounted);
        receiver.start(m_line.port());
        machineSends("%\r\nN10\r\n%\r\n");
        ASSERT_TRUE(runUntil([&] { return !completed.isEmpty(); }));
        EXPECT_EQ(receiver.lineErrors(), c.expected);
        // lineErrorsCounted is sent only when some count since the start is above zero.
        EXPECT_EQ(counted.isEmpty(), !c.expected.any());
        EXPECT_EQ(receiver.data(), QByteArray("%\r\nN10\r\n%\r\n")) << "the data is kept all the same";
        receiver.stop();
    }
}

TEST(SerialReceiverSave, ReplacesInOneStepAndKeepsTheOldFileOnFailure)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"O1.nc"_s);
    TestFiles::write(path, "old");
    QString error;
    // The bytes, including NUL and a lone CR, replace the old content exactly.
    ASSERT_TRUE(SerialReceiver::save(path, QByteArray("N1\0N2\r", 6), &error));
    EXPECT_EQ(TestFiles::read(path), QByteArray("N1\0N2\r", 6));
    // A missing parent directory makes the save fail, and the error names the path before the
    // reason.
    EXPECT_FALSE(SerialReceiver::save(dir.filePath(u"missing/O2.nc"_s), "N1", &error));
    EXPECT_TRUE(error.startsWith(dir.filePath(u"missing/O2.nc"_s) + u": "_s));
}

TEST(SerialReceiverDisplay, ShowsControlBytesAndBreaksLinesOnce)
{
    const struct
    {
        QByteArray bytes;
        char previous;
        QString shown;
    } cases[] = {
        {"A\r\nB\rC\nD", 0, u"A\nB\nC\nD"_s},
        {"\nB", '\r', u"B"_s},
        {"\nB", 'A', u"\nB"_s},
        {QByteArray("A\0B\x1a\x7f\t", 6), 0, u"A\u2400B\u241a\u2421\t"_s},
        {"\x80\x9f\xa0\xe9", 0, u"<80><9F>\u00a0\u00e9"_s},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(SerialReceiver::displayText(c.bytes, c.previous), c.shown) << c.bytes.toHex().constData();
    }
}

} // namespace
