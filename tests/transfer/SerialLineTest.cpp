/*
 * Checks how numeric setting codes become serial port settings, how port names map to device paths
 * through the [COMPORTS] section of an ini file, how line time and queue bounds are worked out,
 * and which port errors count as a lost line. It also checks how line error counters are measured
 * from a starting reading. Those tests need no device. The SerialLineTest fixture skips when socat
 * is missing. Otherwise it writes an ini file that maps COM3 to one end of a pseudo-terminal pair
 * and COM4 to a path that never exists, then starts the pair. Its tests open real lines and read
 * back their termios flags, the bytes that reach the other end and their drain behaviour.
 */
#include "transfer/SerialLine.h"

#include "i18n/Catalogue.h"
#include "machines/CommunicationTests.h"
#include "support/PseudoTerminalPair.h"
#include "support/TestFiles.h"
#include "transfer/SerialDrain.h"
#include "transfer/SerialLineCounters.h"
#include "transfer/SerialPortErrors.h"
#include "transfer/SerialSender.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <gtest/gtest.h>
#include <termios.h>

using namespace Qt::StringLiterals;

namespace {

TEST(SerialPortSettings, CodesGiveTheSettingsOfTheirTables)
{
    // The English catalogue is loaded first because the error texts compared further down are
    // English.
    Catalogue::current().load(QStringLiteral("EN"));
    // The table is indexed by code minus one, so code 1 gives 110 and code 15 gives 256000. The
    // loop covers each of the 15 speed codes while the other codes stay at 8 data bits, no parity,
    // one stop bit and custom flow.
    const qint32 rates[]
        = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000};
    for (int code = 1; code <= 15; ++code) {
        EXPECT_EQ(SerialPortSettings::fromCodes(u"COM1"_s, code, 4, 3, 2, 3)->baudRate, rates[code - 1]);
    }
    // Parity codes 1 to 5 in table order: even, mark, none, odd, space.
    const QSerialPort::Parity parities[] = {QSerialPort::EvenParity, QSerialPort::MarkParity, QSerialPort::NoParity,
                                            QSerialPort::OddParity, QSerialPort::SpaceParity};
    for (int code = 1; code <= 5; ++code) {
        EXPECT_EQ(SerialPortSettings::fromCodes(u"COM1"_s, 7, 4, code, 2, 3)->parity, parities[code - 1]);
    }
    // Data bits code 1 is 5 bits. Stop bits code 1 is 1.5, 2 is one and 3 is two. Flow code 2 is
    // hardware and code 1 is custom.
    const auto s = SerialPortSettings::fromCodes(u"COM2"_s, 7, 1, 3, 1, 2);
    EXPECT_EQ(s->dataBits, QSerialPort::Data5);
    EXPECT_EQ(s->stopBits, QSerialPort::OneAndHalfStop) << "the entry shown as \"0\" is 1.5 stop bits";
    EXPECT_EQ(s->flow, SerialFlow::Hardware);
    EXPECT_EQ(SerialPortSettings::fromCodes(u"COM2"_s, 7, 4, 3, 2, 3)->stopBits, QSerialPort::OneStop);
    EXPECT_EQ(SerialPortSettings::fromCodes(u"COM2"_s, 7, 4, 3, 3, 1)->stopBits, QSerialPort::TwoStop);
    EXPECT_EQ(SerialPortSettings::fromCodes(u"COM2"_s, 7, 4, 3, 3, 1)->flow, SerialFlow::Custom);

    QString error;
    // Speed 16 is past the end of the table, so fromCodes returns no settings and writes the
    // setting's name and code into error.
    EXPECT_FALSE(SerialPortSettings::fromCodes(u"COM2"_s, 16, 4, 3, 2, 3, &error));
    EXPECT_EQ(error, u"No valid value for the setting \"Speed 16\"."_s);
    // Flow code 0 is rejected as well; no table starts at zero.
    EXPECT_FALSE(SerialPortSettings::fromCodes(u"COM2"_s, 7, 4, 3, 2, 0, &error));
    EXPECT_EQ(error, u"No valid value for the setting \"Flow Control 0\"."_s);
}

TEST(SerialPortSettings, PortNamesMapThroughTheSettingsFile)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(u"VORNTransfer.ini"_s);
    // The keys differ from the looked-up names in case ("com3") and in the spaces around "=", so
    // the lookup must ignore case and trim both sides.
    TestFiles::write(ini, "[COMPORTS]\ncom3=/dev/ttyUSB0\nCOM12 = /dev/serial/by-id/cnc-lathe\n");
    EXPECT_EQ(SerialPortSettings::devicePath(u"COM3"_s, ini), u"/dev/ttyUSB0"_s);
    EXPECT_EQ(SerialPortSettings::devicePath(u"COM12"_s, ini), u"/dev/serial/by-id/cnc-lathe"_s);
    // A name missing from the section falls back to /dev/ttyS with the number minus one, so COM1
    // gives ttyS0.
    EXPECT_EQ(SerialPortSettings::devicePath(u"COM1"_s, ini), u"/dev/ttyS0"_s);
    // A settings file that does not exist gives the same fallback: COM10 gives ttyS9.
    EXPECT_EQ(SerialPortSettings::devicePath(u"COM10"_s, dir.filePath(u"absent.ini"_s)), u"/dev/ttyS9"_s);
    // A name that is already a device path is returned unchanged.
    EXPECT_EQ(SerialPortSettings::devicePath(u"/dev/ttyACM0"_s, ini), u"/dev/ttyACM0"_s);
}

TEST(SerialPortSettings, LineTimeGivesTheQueueBoundAtEverySpeed)
{
    // A quarter second of line time, at least 16 characters; a character is
    // a start bit, the data bits, a parity bit if any and the stop bits.
    const struct
    {
        int speed, dataBits, parity, stopBits;
        // The bit count is fractional because a 1.5 stop-bit setting adds half a bit.
        double bits;
        // Worked example for the 9600 8N1 case: 10 bits make 960 characters a second, and a
        // quarter of that is 240. At 110 baud a quarter second is only 2.75 characters, so the
        // 16-character floor applies.
        qint64 bound;
        // The time is rounded up to whole milliseconds. At 9600 8N1, 16 × 10 / 9600 s is 16.7 ms,
        // giving 17. At 9600 with 7.5 bits it is 12.5 ms, giving 13.
        qint64 msFor16;
    } cases[] = {
        {1, 4, 3, 2, 10.0, 16, 1455}, // 110 baud 8N1: 11 characters a second
        {2, 3, 1, 3, 11.0, 16, 587}, // 300 baud 7E2
        {7, 4, 3, 2, 10.0, 240, 17}, // 9600 baud 8N1
        {9, 3, 1, 2, 10.0, 480, 9}, // 19200 baud 7E1
        {12, 4, 1, 3, 12.0, 1200, 4}, // 57600 baud 8E2
        {13, 4, 3, 2, 10.0, 2880, 2}, // 115200 baud 8N1
        {15, 4, 3, 2, 10.0, 6400, 1}, // 256000 baud 8N1
        {7, 1, 3, 1, 7.5, 320, 13}, // 9600 baud 5 data bits, 1.5 stop bits
    };
    for (const auto &c : cases) {
        // Flow code 3 is none; the flow setting plays no part in these figures.
        const auto settings = SerialPortSettings::fromCodes(u"COM1"_s, c.speed, c.dataBits, c.parity, c.stopBits, 3);
        ASSERT_TRUE(settings);
        EXPECT_DOUBLE_EQ(settings->bitsPerCharacter(), c.bits) << "speed code " << c.speed;
        EXPECT_EQ(SerialSender::queueBoundFor(*settings), c.bound) << "speed code " << c.speed;
        EXPECT_EQ(settings->lineTime(16), c.msFor16) << "speed code " << c.speed;
    }
}

TEST(SerialPortErrors, AHeldLineIsNoFailureButALostLineIs)
{
    const struct
    {
        QSerialPort::SerialPortError error;
        int code; ///< the system error the port's text is made of; 0 for none
        bool failure;
    } cases[] = {
        {QSerialPort::NoError, 0, false},
        {QSerialPort::TimeoutError, 0, false},
        {QSerialPort::UnsupportedOperationError, ENOTTY, false}, // no modem signals on the line
        {QSerialPort::ResourceError, EAGAIN, false}, // XOFF came between "writable" and the write
        {QSerialPort::WriteError, EAGAIN, false},
        {QSerialPort::ReadError, EINTR, false},
        {QSerialPort::ResourceError, EIO, true}, // the device went away
        {QSerialPort::ResourceError, EBADF, true},
        {QSerialPort::ReadError, EIO, true},
        {QSerialPort::WriteError, ENOSPC, true},
        {QSerialPort::PermissionError, EACCES, true},
        {QSerialPort::DeviceNotFoundError, ENOENT, true},
        {QSerialPort::UnknownError, 0, true},
    };
    for (const auto &c : cases) {
        // The text is the system message for the errno, so classification depends on that text as
        // well as the enum. ResourceError is a failure with EIO or EBADF but not with EAGAIN.
        const QString text = c.code ? qt_error_string(c.code) : QString();
        EXPECT_EQ(SerialPortErrors::isLineFailure(c.error, text), c.failure)
            << int(c.error) << " " << text.toStdString();
    }
}

TEST(LineErrorCounts, CountsSinceTheStartAndShowsThemAll)
{
    Catalogue::current().load(u"EN"_s);
    // The fields are in the order used by text(): framing, parity, overrun, break.
    const LineErrorCounts start {3, 0, 1, 0};
    const struct
    {
        LineErrorCounts now;
        LineErrorCounts since;
        bool any;
    } cases[] = {
        {{3, 0, 1, 0}, {0, 0, 0, 0}, false}, {{5, 0, 1, 0}, {2, 0, 0, 0}, true},
        {{3, 4, 1, 0}, {0, 4, 0, 0}, true},  {{3, 0, 7, 0}, {0, 0, 6, 0}, true},
        {{3, 0, 1, 1}, {0, 0, 0, 1}, true},  {{1, 0, 0, 0}, {1, 0, 0, 0}, true}, // the driver's counters were reset
    };
    for (const auto &c : cases) {
        // Each field is the reading minus the start. In the last case framing 1 is below its start
        // of 3 and comes out as 1, while overrun 0 below 1 comes out as 0, so a counter that fell
        // is counted again from zero.
        EXPECT_EQ(c.now.since(start), c.since);
        EXPECT_EQ(c.now.since(start).any(), c.any);
    }
    EXPECT_EQ((LineErrorCounts {2, 1, 12, 0}).text(), u"framing 2, parity 1, overrun 12, break 0"_s);
    // The field names come from the loaded catalogue; "break" is the same in both languages.
    Catalogue::current().load(u"PT-BR"_s);
    EXPECT_EQ((LineErrorCounts {2, 1, 12, 0}).text(), u"enquadramento 2, paridade 1, sobrecarga 12, break 0"_s);
    // English is restored so that later tests compare English texts.
    Catalogue::current().load(u"EN"_s);
}

TEST(LineErrorWatch, ReportsOnlyErrorsCountedSinceTheStart)
{
    // The port only passes through to the source lambda, which ignores it.
    QSerialPort port; // never opened: the fake counters stand for its line
    QList<std::optional<LineErrorCounts>> readings;
    LineErrorWatch watch;
    // Each reading takes the next scripted value, and an empty list reads as a line without
    // counters.
    watch.setSource([&](const QSerialPort &) { return readings.isEmpty() ? std::nullopt : readings.takeFirst(); });

    // A line without counters reports none, ever.
    watch.start(port);
    // The start above read nothing, so this reading with errors is never reported.
    readings = {LineErrorCounts {9, 9, 9, 9}};
    EXPECT_FALSE(watch.update());
    EXPECT_FALSE(watch.counts().any());

    // Errors from before the start are not this transfer's.
    readings = {LineErrorCounts {4, 0, 0, 0}, LineErrorCounts {4, 0, 0, 0}, LineErrorCounts {5, 0, 2, 0},
                LineErrorCounts {5, 0, 2, 0}, std::nullopt};
    // start() takes the first {4,0,0,0} as its baseline. The next update reads the same values and
    // reports nothing, then {5,0,2,0} gives {1,0,2,0}.
    watch.start(port);
    EXPECT_FALSE(watch.update());
    EXPECT_TRUE(watch.update());
    EXPECT_EQ(watch.counts(), (LineErrorCounts {1, 0, 2, 0}));
    EXPECT_FALSE(watch.update()) << "no change, no report";
    // The std::nullopt reading leaves the counts from the last good reading in place.
    EXPECT_FALSE(watch.update()) << "a reading that fails changes nothing";
    EXPECT_EQ(watch.counts(), (LineErrorCounts {1, 0, 2, 0}));

    // A new start forgets the last transfer's errors.
    readings = {LineErrorCounts {5, 0, 2, 0}};
    // The new start takes {5,0,2,0} as its baseline and clears the counts it held before.
    watch.start(port);
    EXPECT_FALSE(watch.counts().any());
}

/// A pair of connected pseudo-terminals made by socat; COM3 is mapped to one end.
class SerialLineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!PseudoTerminalPair::available()) {
            GTEST_SKIP() << "socat is not installed";
        }
        Catalogue::current().load(QStringLiteral("EN"));
        // The pair keeps its files in the temporary directory, so the paths go away with the
        // fixture.
        m_pair = std::make_unique<PseudoTerminalPair>(m_dir.path());
        m_end = m_pair->end();
        m_other = m_pair->otherEnd();
        m_ini = m_dir.filePath(u"VORNTransfer.ini"_s);
        // COM4 points at a file inside the directory that is never created, so opening it fails.
        TestFiles::write(m_ini,
                         "[COMPORTS]\nCOM3=" + m_end.toUtf8() + "\nCOM4=" + m_dir.filePath(u"gone"_s).toUtf8() + "\n");
        // The pair is started only after the ini file has its device path.
        ASSERT_TRUE(m_pair->start());
    }

    void TearDown() override { m_pair.reset(); }

    // Speed code 7 is 9600 baud. The defaults are 8 data bits, no parity and one stop bit. The
    // optional is dereferenced, so callers must pass valid codes.
    SerialPortSettings settings(int flow, int dataBits = 4, int parity = 3, int stopBits = 2)
    {
        return *SerialPortSettings::fromCodes(u"COM3"_s, 7, dataBits, parity, stopBits, flow);
    }

    QString device() const { return SerialPortSettings::devicePath(u"COM3"_s, m_ini); }

    /// The flow flags the open line really has.
    static std::tuple<bool, bool, bool> flowFlags(SerialLine &line)
    {
        termios tio {};
        EXPECT_EQ(::tcgetattr(int(line.port().handle()), &tio), 0);
        // Software flow counts only when both IXON and IXOFF are set. The third value reports
        // IXANY, which lets any byte restart output.
        return {bool(tio.c_cflag & CRTSCTS), (tio.c_iflag & IXON) && (tio.c_iflag & IXOFF), bool(tio.c_iflag & IXANY)};
    }

    QTemporaryDir m_dir;
    QString m_end;
    QString m_other;
    QString m_ini;
    std::unique_ptr<PseudoTerminalPair> m_pair;
};

TEST_F(SerialLineTest, OpensWithEveryFlowModeExactlyAsAsked)
{
    SerialLine line(SerialFlow::None);
    const struct
    {
        int code;
        bool hardware;
        bool software;
    } modes[] = {{2, true, false}, {1, true, false},  {4, false, true},
                 {1, false, true}, {3, false, false}, {1, false, false}};
    for (const auto &mode : modes) {
        line.configure(settings(mode.code), device());
        ASSERT_TRUE(line.open()) << line.errorString().toStdString();
        const auto [hardware, software, anyRestarts] = flowFlags(line);
        EXPECT_EQ(hardware, mode.hardware) << "flow code " << mode.code;
        EXPECT_EQ(software, mode.software) << "flow code " << mode.code;
        EXPECT_FALSE(anyRestarts) << "only XON restarts the output";
        // The line is closed each round so the next configure and open start fresh.
        line.close();
        EXPECT_FALSE(line.isOpen());
    }

    // CUSTOM on a fresh line keeps the line's own preset.
    SerialLine testPort(SerialFlow::Software);
    testPort.configure(settings(1), device());
    ASSERT_TRUE(testPort.open());
    EXPECT_EQ(flowFlags(testPort), std::make_tuple(false, true, false));
}

TEST_F(SerialLineTest, TheOpenPortCarriesBytesToTheOtherEnd)
{
    SerialLine line;
    line.configure(settings(3), device());
    ASSERT_TRUE(line.open()) << line.errorString().toStdString();
    QSerialPort other;
    other.setPortName(m_other);
    // The far end is a plain QSerialPort, so the bytes are checked outside SerialLine.
    ASSERT_TRUE(other.open(QIODevice::ReadWrite));
    line.port().write("G01 X1.\n");
    ASSERT_TRUE(line.port().waitForBytesWritten(2000));
    QByteArray received;
    const QDeadlineTimer deadline(3000);
    // A pseudo-terminal can deliver the bytes in pieces, so reads are gathered until all 8 arrive
    // or 3 seconds pass.
    while (received.size() < 8 && !deadline.hasExpired()) {
        other.waitForReadyRead(100);
        received += other.readAll();
    }
    EXPECT_EQ(received, QByteArray("G01 X1.\n"));
}

TEST_F(SerialLineTest, SettingsTheSystemCannotGiveFailNamingThem)
{
    SerialLine line;
    line.configure(settings(3, 4, 3, 1), device()); // stop bits "0": 1.5
    EXPECT_FALSE(line.open());
    EXPECT_FALSE(line.isOpen());
    // The message starts with the device path that was opened, not the COM name.
    EXPECT_EQ(line.errorString(), m_end + u": 1.5 stop bits are not available on this system."_s);

    // A pseudo-terminal always frames 8 data bits without parity.
    line.configure(settings(3, 3, 1, 2), device());
    EXPECT_FALSE(line.open());
    EXPECT_FALSE(line.isOpen());
    // Data bits code 3 is 7 bits, and the message names the setting by its value.
    EXPECT_EQ(line.errorString(), m_end + u": The port does not accept the setting \"Data Bits 7\"."_s);
    line.configure(settings(3, 4, 4, 2), device());
    EXPECT_FALSE(line.open());
    EXPECT_EQ(line.errorString(), m_end + u": The port does not accept the setting \"Parity ODD\"."_s);
}

TEST_F(SerialLineTest, APseudoTerminalKeepsNoErrorCountersAndDrainsAtOnce)
{
    SerialLine line;
    line.configure(settings(3), device());
    ASSERT_TRUE(line.open()) << line.errorString().toStdString();
    // A pseudo-terminal gives no counter reading, so the result is empty.
    EXPECT_FALSE(readLineErrorCounts(line.port())) << "a line without counters reports none";

    SerialDrain drain;
    bool drained = false;
    // drained is delivered through the event loop, which the loop below keeps running.
    QObject::connect(&drain, &SerialDrain::drained, [&] { drained = true; });
    line.port().write("%\r\n");
    ASSERT_TRUE(line.port().waitForBytesWritten(2000));
    drain.start(line.port());
    EXPECT_TRUE(drain.isRunning());
    const QDeadlineTimer deadline(5000);
    while (!drained && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_TRUE(drained);
    EXPECT_FALSE(drain.isRunning());
    // Once drained has fired, the output queue is empty and the blocking wait succeeds within its
    // time limit.
    EXPECT_TRUE(SerialDrain::waitUntilSent(line.port(), 1000));

    // An aborted wait never reports.
    drained = false;
    drain.start(line.port());
    // An abort right after start suppresses drained, even though the queue is already empty.
    drain.abort();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_FALSE(drained);
    line.close();
    // After close() the same call returns nothing, because the port has no open handle.
    EXPECT_FALSE(readLineErrorCounts(line.port())) << "a closed port has no line";
}

TEST_F(SerialLineTest, TheRegisterWindowsTestOpensAndClosesThePort)
{
    MachineForm form;
    // Index 3 is COM3 in the fixture's ini file. The other indexes are 115200 baud, 8 data bits,
    // no parity, one stop bit and no flow control.
    form.ComPortIndex = 3;
    form.SpeedIndex = 13;
    form.DataBitsIndex = 4;
    form.ParityIndex = 3;
    form.StopBitsIndex = 2;
    form.FlowIndex = 3;
    // The line starts with a software preset. The test must leave it closed and set to the form's
    // flow, which is none.
    SerialLine testPort(SerialFlow::Software);
    CommunicationTestResult result = testSerialCommunication(form, testPort, m_ini);
    EXPECT_TRUE(result.passed) << result.message.toStdString();
    EXPECT_EQ(result.message, u"INFORMATION: Testing the Communication Port \"COM3\" performed successfully."_s);
    EXPECT_FALSE(testPort.isOpen());
    EXPECT_EQ(testPort.flow(), SerialFlow::None);

    // The message starts with the port name, then the device path, then the system's reason.
    form.ComPortIndex = 4; // mapped to a device that does not exist
    result = testSerialCommunication(form, testPort, m_ini);
    EXPECT_FALSE(result.passed);
    const QString head = u"ERROR: Failed Test Port Communication \"COM4\".\n"
                         "Please check the serial communication parameters.\n"_s
        + m_dir.filePath(u"gone"_s) + u": "_s;
    EXPECT_TRUE(result.message.startsWith(head)) << result.message.toStdString();
    EXPECT_GT(result.message.size(), head.size()) << "the reason follows the device";

    // Parity index 0 is not valid. Instead of a message, the result names the Parity field so it
    // can take focus.
    form.ParityIndex = 0;
    result = testSerialCommunication(form, testPort, m_ini);
    EXPECT_EQ(result.focus, MachineField::Parity);
    EXPECT_TRUE(result.message.isEmpty());
}

} // namespace
