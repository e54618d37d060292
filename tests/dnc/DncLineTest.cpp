/*
 * Tests DncSession and the vorn-dnc executable over a line whose far end is a ScriptedMachine.
 * DncLine gives each test a temporary register database, a programs directory and a DncLineSetup
 * that points at the machine's device. It also installs the register's transfer log as
 * TransferLog's global store, so every session's rows can be read back. DncListen keeps one
 * session listening for requests and punched programs. DncService writes a machine, a profile and
 * a settings file for the separate vorn-dnc process. Most checks compare what the machine received
 * with DncSendStream::frame of the same program, then read the log oldest first.
 */
#include "base/Clock.h"
#include "dnc/DncProfileStore.h"
#include "dnc/DncSendStream.h"
#include "dnc/DncSession.h"
#include "i18n/Catalogue.h"
#include "machines/TDataModule1.h"
#include "support/ScriptedCounters.h"
#include "support/ScriptedMachine.h"
#include "support/TestFiles.h"
#include "transfer/TransferLog.h"
#include "transfer/TransferLogStore.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Lets gtest show a QString in failure messages as quoted UTF-8 text instead of raw bytes.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// Prints at most 200 bytes and percent-encodes everything except letters, digits, "-._~" and the
// listed characters. Control bytes stay visible this way: "G0\r\n" prints as "G0%0D%0A" and an XON
// prints as %11.
inline void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    *out << '"' << bytes.left(200).toPercentEncoding(" %()./:;,=+-#*").toStdString() << '"';
}

namespace {

/// Runs the event loop until \a done or \a ms have passed; true when done.
bool runUntil(const std::function<bool()> &done, int ms = 20000)
{
    // The deadline is only checked between passes, so the wait can overrun ms by about one 20 ms
    // pass.
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        // The sessions work through queued signals and timers, so the test must pump events while
        // it waits or nothing would ever finish.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // Re-evaluates done() instead of returning false on expiry, so a condition that became true in
    // the last pass still counts as success.
    return done();
}

/// Our side of a line whose far end is a scripted machine, with a register
/// whose transfer log the sessions write.
class DncLine : public ::testing::Test
{
protected:
    // Runs before every test, including those of the derived fixtures, which call it first.
    void SetUp() override
    {
        // The tests compare English message texts such as "no such file." and "The check found 1
        // problems", so the English catalogue must be loaded.
        Catalogue::current().load(u"EN"_s);
        // The scripted machine opens its device when it is constructed; a closed machine would
        // make every later expectation meaningless.
        ASSERT_TRUE(m_machine.isOpen());
        ASSERT_TRUE(m_register.createDatabase(m_dir.filePath(u"register.db"_s)));
        // Sessions log through TransferLog's static store, so pointing it at m_log is what lets
        // logRows() see their rows.
        TransferLog::setStore(&m_log);
        // The trailing slash keeps the value usable as a directory prefix for both the line setup
        // and the machine record.
        m_programs = m_dir.filePath(u"programs/"_s);
        ASSERT_TRUE(QDir().mkpath(m_programs));
    }

    void TearDown() override
    {
        // Cleared before the fixture's members are destroyed, so a late log write cannot reach a
        // store that no longer exists.
        TransferLog::setStore(nullptr);
        m_machine.stop();
    }

    // The port keeps the name COM1 while devicePath is the scripted machine's device; DncService's
    // settings file maps COM1 to that same device. The machine Id "3" is what the first test finds
    // as machineId 3 in the log.
    DncLineSetup setup(const DncProfile &profile, qint32 baud = 115200, SerialFlow flow = SerialFlow::Software)
    {
        DncLineSetup line;
        line.port.portName = u"COM1"_s;
        line.port.baudRate = baud;
        line.port.flow = flow;
        line.devicePath = m_machine.devicePath();
        line.profile = profile;
        line.programDir = m_programs;
        line.machine.Id = u"3"_s;
        line.machine.Number = u"30"_s;
        line.machine.TransferType = u"SERIAL232"_s;
        line.machine.ProgramsDir = m_programs;
        return line;
    }

    // Returns the full path, which tests compare with the file column of log rows.
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = QDir(m_programs).filePath(name);
        TestFiles::write(path, bytes);
        return path;
    }

    // Oldest first, so rows.at(0) is the first transfer of the test. A failed select is only a
    // non-fatal expectation: it prints the store's error and returns whatever rows holds.
    QList<TransferRecord> logRows()
    {
        QList<TransferRecord> rows;
        TransferLogFilter oldestFirst;
        oldestFirst.newestFirst = false;
        EXPECT_TRUE(m_log.select(oldestFirst, rows)) << m_log.errorString().toStdString();
        return rows;
    }

    /// Sends \a path with \a line and waits for the end; true when the whole program went.
    bool send(const DncLineSetup &line, const QString &path, qint64 fromLine = 1, int ms = 20000)
    {
        // A fresh session for each call, so several sends in one test share no state except
        // m_lastProgress and the log.
        DncSession session;
        QSignalSpy finished(&session, &DncSession::finished);
        // Copies every progress report into the fixture, so the last one can still be checked
        // after the session is gone.
        QObject::connect(&session, &DncSession::sendProgress,
                         [this](const DncSendProgress &progress) { m_lastProgress = progress; });
        // When startSend fails nothing runs and finished is never emitted, so waiting for it would
        // only burn the timeout.
        if (!session.startSend(line, path, fromLine)) {
            ADD_FAILURE() << session.errorString().toStdString();
            return false;
        }
        // A timeout records a failure here and then falls through, so the function returns false.
        EXPECT_TRUE(runUntil([&] { return !finished.isEmpty(); }, ms));
        // The first argument of finished is the session's success flag.
        return !finished.isEmpty() && finished.front().at(0).toBool();
    }

    // Members are built in declaration order: the temporary directory comes first and is destroyed
    // last, so the database file outlives m_register. m_log is built from m_register, so
    // m_register must be declared before it.
    QTemporaryDir m_dir;
    DncSendProgress m_lastProgress;
    ScriptedMachine m_machine;
    TDataModule1 m_register;
    TransferLogStore m_log {m_register};
    QString m_programs;
};

TEST_F(DncLine, ATwentyMegabyteDripFeedArrivesWholeAndNeverOvershootsAnXoff)
{
    // 20 MiB of sample program, large enough for thousands of XOFF/XON cycles at the dwell rate
    // below.
    const QByteArray program = ScriptedMachine::sampleProgram(20 * 1024 * 1024);
    const QString path = file(u"O4711.nc"_s, program);
    DncProfile profile;
    profile.dripFeed = true;
    profile.endOfBlock = DncEndOfBlock::CrLf;
    // The bytes the wire must carry: the program after end-of-block conversion and framing. Their
    // size differs from program.size().
    const QByteArray line = DncSendStream::frame(program, profile);

    // A machine faster than any line that stops for a dwell now and then: it
    // holds the line several thousand times during the program.
    ScriptedMachine::Flow flow;
    flow.emptyRate = 4e6;
    flow.dwellEveryMs = 20;
    flow.dwellMs = 2;
    m_machine.start(flow, line.size(), false);
    // Uses a 10,000,000 baud line and allows five minutes, because the whole 20 MiB must pass
    // through the drip-feed.
    ASSERT_TRUE(send(setup(profile, 10000000), path, 1, 300000));
    // The session can report the end before the machine has read the last bytes, so its count is
    // awaited on its own.
    ASSERT_TRUE(ScriptedMachine::waitFor([&] { return m_machine.counts().received >= line.size(); }, 10s));
    const ScriptedMachine::Counts counts = m_machine.counts();
    // The exact count and the SHA-256 together show that no byte was lost, repeated or reordered
    // across every hold.
    EXPECT_EQ(counts.received, line.size());
    EXPECT_EQ(m_machine.receivedSha256(), QCryptographicHash::hash(line, QCryptographicHash::Sha256).toHex());
    // More than 100 XOFFs proves the machine really held the line, so the overshoot bound is
    // tested under load.
    EXPECT_GT(counts.xoffs, 100);
    // The allowance of 10 bytes, and a margin for the line itself.
    EXPECT_LE(counts.maxOvershoot, 32) << counts.xoffs << " XOFFs";
    // Written into the gtest XML report, so the measured figures can be seen even when the test
    // passes.
    RecordProperty("xoffs", counts.xoffs);
    RecordProperty("max_overshoot", counts.maxOvershoot);

    const QList<TransferRecord> rows = logRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.front().result, TransferResult::Done);
    // The log counts the file's bytes and hashes the file's content, not the framed line, so it
    // compares against program rather than line.
    EXPECT_EQ(rows.front().bytes, program.size());
    EXPECT_EQ(rows.front().sha256, TransferLog::sha256Of(program));
    EXPECT_EQ(rows.front().file, path);
    EXPECT_EQ(rows.front().machineId, 3);
}

TEST_F(DncLine, APlainCatOverfillsTheMachineThatTheDripFeedServes)
{
    // What the test machine counts is real: a sender that leaves its bytes to
    // the line's buffers floods a 256-byte buffer by kilobytes.
    const QString sh = QStandardPaths::findExecutable(u"sh"_s);
    const QString stty = QStandardPaths::findExecutable(u"stty"_s);
    if (sh.isEmpty() || stty.isEmpty()) {
        GTEST_SKIP() << "no sh or stty";
    }
    const QByteArray program = ScriptedMachine::sampleProgram(512 * 1024);
    const QString path = file(u"cat.nc"_s, program);
    ScriptedMachine::Flow flow;
    flow.emptyRate = 200000;
    m_machine.start(flow, program.size(), false);
    QProcess cat;
    // stty puts the device into raw mode without echo and with ixon, so the tty driver itself
    // obeys XON/XOFF. cat then writes the whole file, so any overfill comes from bytes already
    // buffered below the sender.
    cat.start(sh, {u"-c"_s, u"stty -F '%1' raw -echo ixon && cat '%2' > '%1'"_s.arg(m_machine.devicePath(), path)});
    ASSERT_TRUE(cat.waitForFinished(60000));
    ASSERT_TRUE(ScriptedMachine::waitFor([&] { return m_machine.counts().received >= program.size(); }, 10s));
    // A level above 16 times the buffer's capacity shows that leaving flow control to the driver
    // floods the machine. That is the gap the drip-feed's overshoot bound closes.
    EXPECT_GT(m_machine.counts().maxLevel, 16.0 * flow.capacity);
}

TEST_F(DncLine, FramingEndsOfBlockAndARestartGoOverTheLineAsTheProfileSays)
{
    // One line ends in CRLF among LF ends, so each profile's end-of-block conversion meets both
    // forms.
    const QByteArray program
        = "%\nO0012 (BRACKET)\n(T1 D10)\nN10 G90 G54\nN20 T1 M6\nN30 G0 X0 Y0\nN40 G1 Z-1 F100\r\nM30\n%\n";
    const QString path = file(u"O0012.nc"_s, program);
    DncProfile plain;
    DncProfile framed;
    framed.leaderNuls = 10;
    // The texts are stored with backslash escapes as typed, not as control bytes.
    // DncSendStream::frame and the session must read them the same way for the comparison to hold.
    framed.textBefore = u"%\\r\\n"_s;
    framed.textAfter = u"%\\0"_s;
    framed.endOfBlock = DncEndOfBlock::Cr;
    // drip inherits the leader and texts from framed, then changes the end-of-block and adds the
    // drip-feed settings.
    DncProfile drip = framed;
    drip.dripFeed = true;
    drip.endOfBlock = DncEndOfBlock::Lf;
    drip.lineDelayMs = 3;
    drip.restartText = u"G90 G40 G80\\n"_s;
    const struct
    {
        const char *name;
        DncProfile profile;
        SerialFlow flow;
        qint64 from;
    } cases[] = {
        {"plain send, no flow", plain, SerialFlow::None, 1},
        {"plain send, software flow", plain, SerialFlow::Software, 1},
        {"leader, texts, CR ends", framed, SerialFlow::Software, 1},
        {"drip-feed, LF ends, line delay", drip, SerialFlow::Software, 1},
        {"drip-feed from line 6", drip, SerialFlow::Software, 6},
        {"drip-feed without flow control", drip, SerialFlow::None, 5},
    };
    // One roomy machine serves every case; it is never held, so the comparison tests framing
    // alone.
    m_machine.start(ScriptedMachine::Flow::roomy());
    for (const auto &c : cases) {
        // Clears the machine's received bytes, so received() holds only the current case.
        m_machine.clear();
        // Expected bytes come from the same framing function with the case's start line, so a
        // restart is checked against frame's restart output.
        const QByteArray expected = DncSendStream::frame(program, c.profile, c.from);
        ASSERT_TRUE(send(setup(c.profile, 115200, c.flow), path, c.from)) << c.name;
        EXPECT_TRUE(ScriptedMachine::waitFor([&] { return m_machine.counts().received >= expected.size(); }, 5s));
        EXPECT_EQ(m_machine.received(), expected) << c.name;
    }
    // The last progress: the whole file, its last line, every block.
    EXPECT_EQ(m_lastProgress.fileBytes, program.size());
    EXPECT_EQ(m_lastProgress.fileSize, program.size());
    EXPECT_EQ(m_lastProgress.percent(), 100);
    // The program has 9 lines, from the opening "%" to the closing "%", so 9 is its last line.
    EXPECT_EQ(m_lastProgress.line, 9);
    EXPECT_EQ(m_lastProgress.lineBytes, DncSendStream::frame(program, drip, 5).size());
    const QList<TransferRecord> rows = logRows();
    // One row per case, in case order, because each send writes exactly one row.
    ASSERT_EQ(rows.size(), std::size(cases));
    EXPECT_EQ(rows.at(4).message, u"from line 6"_s);
    EXPECT_EQ(rows.at(4).sha256, TransferLog::sha256Of(program));
}

TEST_F(DncLine, AStopDuringADripFeedHeldByTheMachineEndsItAndLogsIt)
{
    const QByteArray program = ScriptedMachine::sampleProgram(200 * 1024);
    const QString path = file(u"held.nc"_s, program);
    DncProfile profile;
    profile.dripFeed = true;
    ScriptedMachine::Flow flow;
    flow.emptyRate = 0; // a machine that never takes anything: XOFF at 192 and no XON
    m_machine.start(flow);
    DncSession session;
    // Given a threshold of 200, the session is expected to emit waitingForMachine(true) while the
    // machine keeps the line held; the test waits for exactly that.
    session.setHoldThreshold(200);
    QSignalSpy finished(&session, &DncSession::finished);
    QList<bool> waiting;
    // Records every waiting state in order, so the wait below can look for a true anywhere in the
    // list.
    QObject::connect(&session, &DncSession::waitingForMachine, [&](bool w) { waiting << w; });
    ASSERT_TRUE(session.startSend(setup(profile), path));
    ASSERT_TRUE(runUntil([&] { return waiting.contains(true); }, 10000));
    // Held: nothing more comes while the machine keeps its XOFF.
    const qint64 atHold = m_machine.counts().received;
    QTest::qWait(300);
    EXPECT_EQ(m_machine.counts().received, atHold);
    EXPECT_EQ(m_machine.counts().xoffs, 1);
    // Even the single XOFF may be followed by no more than the profile's bytesAfterXoff.
    EXPECT_LE(m_machine.counts().maxOvershoot, profile.bytesAfterXoff);
    // Stopping a held send must end it: finished carries false, the session stops running and the
    // log says Cancelled with fewer bytes than the file.
    session.stop();
    ASSERT_TRUE(runUntil([&] { return !finished.isEmpty(); }));
    EXPECT_FALSE(finished.front().at(0).toBool());
    EXPECT_FALSE(session.isRunning());
    const QList<TransferRecord> rows = logRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.front().result, TransferResult::Cancelled);
    EXPECT_LT(rows.front().bytes, program.size());
    EXPECT_TRUE(rows.front().message.startsWith(u"the send of \""_s)) << rows.front().message.toStdString();
}

/// A listening line.
class DncListen : public DncLine
{
protected:
    // Connects the signals before startListen, so the "listening" event and any early save are not
    // missed.
    void listen(const DncProfile &profile, DncListenOptions options = {})
    {
        // Handed over before the start, so a test that scripts m_counters beforehand has its
        // readings used from the start of listening.
        m_session.setErrorCounterSource(m_counters);
        QObject::connect(&m_session, &DncSession::event, [this](const QString &text) { m_events << text; });
        QObject::connect(&m_session, &DncSession::programSaved,
                         [this](const QString &path, qint64) { m_saved << QFileInfo(path).fileName(); });
        ASSERT_TRUE(m_session.startListen(setup(profile), options)) << m_session.errorString().toStdString();
        ASSERT_TRUE(runUntil([&] { return m_events.contains(u"listening"_s); }));
    }

    void stopListening()
    {
        QSignalSpy finished(&m_session, &DncSession::finished);
        m_session.stop();
        EXPECT_TRUE(runUntil([&] { return !finished.isEmpty(); }));
    }

    // A short receive silence of 300 ms, so a punched program is saved soon after its last byte.
    DncProfile quickProfile()
    {
        DncProfile profile;
        profile.receiveSilenceMs = 300;
        return profile;
    }

    LineErrorCounterSource m_counters;
    DncSession m_session;
    QStringList m_events;
    QStringList m_saved;
};

TEST_F(DncListen, ARemoteRequestIsAnsweredWithTheFileItNames)
{
    const QByteArray program = ScriptedMachine::sampleProgram(4000);
    const QString path = file(u"O1234.nc"_s, program);
    DncProfile profile = quickProfile();
    profile.dripFeed = true;
    profile.textAfter = u"%\\0"_s;
    listen(profile);
    QSignalSpy requests(&m_session, &DncSession::requestReceived);
    ScriptedMachine::Flow flow;
    flow.emptyRate = 20000;
    m_machine.start(flow);
    // The request names "o1234" in lower case, yet O1234.nc is what gets sent. requestReceived
    // still carries the name as punched.
    ASSERT_TRUE(m_machine.punch("%\r\n(PRG=o1234)\r\n%\r\n"));
    const QByteArray expected = DncSendStream::frame(program, profile);
    // The lambda pumps events itself, because the listening session needs the event loop to read
    // the request and answer it.
    ASSERT_TRUE(ScriptedMachine::waitFor(
        [&] {
            QCoreApplication::processEvents();
            return m_machine.counts().received >= expected.size();
        },
        20s));
    EXPECT_EQ(m_machine.received(), expected);
    EXPECT_LE(m_machine.counts().maxOvershoot, 32);
    // The machine has its bytes before the session writes the log row, so the row is awaited
    // separately.
    ASSERT_TRUE(runUntil([&] { return logRows().size() == 1; }));
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.front().at(0).toString(), u"o1234"_s);

    // A request for a program that is not there is logged as failed.
    ASSERT_TRUE(m_machine.punch("%\r\n(PRG=O9999)\r\n%\r\n"));
    ASSERT_TRUE(runUntil([&] { return logRows().size() == 2; }));
    stopListening();
    const QList<TransferRecord> rows = logRows();
    EXPECT_EQ(rows.at(0).direction, TransferDirection::Send);
    // The log stores the absolute path of the file that was served.
    EXPECT_EQ(rows.at(0).file, QFileInfo(path).absoluteFilePath());
    EXPECT_EQ(rows.at(0).sha256, TransferLog::sha256Of(program));
    EXPECT_EQ(rows.at(0).result, TransferResult::Done);
    EXPECT_EQ(rows.at(1).result, TransferResult::Failed);
    EXPECT_TRUE(rows.at(1).message.endsWith(u"no such file."_s)) << rows.at(1).message.toStdString();
    EXPECT_TRUE(m_saved.isEmpty()) << "a request is never saved as a program";
}

TEST_F(DncListen, ARequestedProgramThatWouldAlarmTheControlIsNotSentAndTheLogSaysWhy)
{
    file(u"O77.nc"_s, "%\nO77\nN10 G0 x1\nM30\n%\n");
    DncProfile profile = quickProfile();
    // With the Iso840 character set the lower-case letter is rejected, so the check refuses the
    // program before any byte is sent.
    profile.characterSet = DncCharacterSet::Iso840;
    listen(profile);
    m_machine.start(ScriptedMachine::Flow::roomy());
    ASSERT_TRUE(m_machine.punch("%\r\n(PRG=O77)\r\n%\r\n"));
    ASSERT_TRUE(runUntil([&] { return logRows().size() == 1; }));
    stopListening();
    const TransferRecord row = logRows().front();
    EXPECT_EQ(row.result, TransferResult::Failed);
    EXPECT_TRUE(row.message.contains(u"The check found 1 problems"_s)) << row.message.toStdString();
    EXPECT_TRUE(row.message.contains(u"Line 3, column 8: the lower-case letter"_s)) << row.message.toStdString();
    // Zero received bytes shows the check ran before the send began.
    EXPECT_EQ(m_machine.counts().received, 0);
}

TEST_F(DncListen, ProgramsPunchedOutAreSavedByNameAndNeverOverwritten)
{
    // A file already holding the first name, so the first reception must not replace it.
    TestFiles::write(QDir(m_programs).filePath(u"O1234.nc"_s), "an older program");
    listen(quickProfile());
    m_machine.start(ScriptedMachine::Flow::roomy());
    // The _ba literal keeps the three leading NULs, which a plain C string would cut off. The
    // first program is saved with its leader and CRLF ends as punched.
    const QByteArray first = "\0\0\0%\r\nO1234 (BRACKET)\r\nN10 G0 X1\r\nM30\r\n%\r\n"_ba;
    const QByteArray second = "%\nO1234 (BRACKET REV B)\nN10 G0 X2\nM30\n%\n";
    const QByteArray third = "%\n(FIXTURE PLATE)\nG0 X1\nM30\n%\n";
    // Each punch waits for its save before the next, so the three programs are separate
    // receptions.
    for (const QByteArray &program : {first, second, third}) {
        const qsizetype before = m_saved.size();
        ASSERT_TRUE(m_machine.punch(program));
        ASSERT_TRUE(runUntil([&] { return m_saved.size() > before; }));
    }
    // Leader alone is no program.
    ASSERT_TRUE(m_machine.punch("\0\0\0\0%\r\n"_ba));
    ASSERT_TRUE(runUntil([&] { return m_events.contains(u"ignored bytes that hold no program"_s); }));
    stopListening();

    // Both O1234 programs get numbered names because O1234.nc exists. The third has no O number
    // and is named from its comment text.
    EXPECT_EQ(m_saved, (QStringList {u"O1234 (2).nc"_s, u"O1234 (3).nc"_s, u"FIXTURE PLATE.nc"_s}));
    EXPECT_EQ(TestFiles::read(QDir(m_programs).filePath(u"O1234.nc"_s)), QByteArray("an older program"));
    EXPECT_EQ(TestFiles::read(QDir(m_programs).filePath(u"O1234 (2).nc"_s)), first);
    EXPECT_EQ(TestFiles::read(QDir(m_programs).filePath(u"O1234 (3).nc"_s)), second);
    EXPECT_EQ(TestFiles::read(QDir(m_programs).filePath(u"FIXTURE PLATE.nc"_s)), third);
    const QList<TransferRecord> rows = logRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.at(0).direction, TransferDirection::Receive);
    EXPECT_EQ(rows.at(0).sha256, TransferLog::sha256Of(first));
    EXPECT_EQ(rows.at(0).bytes, first.size());
    EXPECT_EQ(rows.at(2).sha256, TransferLog::sha256Of(third));
    // No hidden or other file with ".vorn-dnc" in its name may be left in the programs directory
    // after the saves.
    EXPECT_TRUE(QDir(m_programs).entryList(QDir::Hidden | QDir::Files).filter(u".vorn-dnc"_s).isEmpty());
}

TEST_F(DncListen, FlowBytesOnADripFeedLineAreNeverPartOfAReceivedProgram)
{
    // The drip-feed reads XON and XOFF itself, so the driver hands them on:
    // a machine's late XOFF/XON after a send came first in the next program.
    DncProfile profile = quickProfile();
    profile.dripFeed = true;
    listen(profile);
    m_machine.start(ScriptedMachine::Flow::roomy());
    const QByteArray program = "%\r\nO4004 (FLOW)\r\nN10 G0 X1\r\nM30\r\n%\r\n";
    // XOFF and XON come before the program and again after its first 12 bytes, "%\r\nO4004 (FL",
    // which is inside the comment text.
    ASSERT_TRUE(m_machine.punch("\x13\x11" + program.left(12) + "\x13\x11" + program.mid(12)));
    ASSERT_TRUE(runUntil([&] { return m_saved.size() == 1; }));
    stopListening();
    EXPECT_EQ(m_saved, QStringList {u"O4004.nc"_s});
    // The saved file is byte for byte the program without any of the flow bytes.
    EXPECT_EQ(TestFiles::read(QDir(m_programs).filePath(u"O4004.nc"_s)), program);
}

TEST_F(DncListen, AReceptionEndsAtItsEndPatternWithoutWaitingForSilence)
{
    DncProfile profile;
    // Silence alone would take 30 s to end this reception, so a save within 10 s can only come
    // from the end pattern.
    profile.receiveSilenceMs = 30000;
    // The backslash is doubled for C++, so the pattern holds \s and matches M30, any whitespace,
    // then "%".
    profile.receiveEndPattern = u"M30\\s*%"_s;
    listen(profile);
    m_machine.start(ScriptedMachine::Flow::roomy());
    // The program ends with "%" and no newline, so the pattern must match at the very last byte.
    const QByteArray program = "%\r\nO88\r\nN10 G0 X1\r\nM30\r\n%";
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(m_machine.punch(program));
    ASSERT_TRUE(runUntil([&] { return m_saved.size() == 1; }, 10000));
    EXPECT_LT(clock.elapsed(), 10000);
    stopListening();
    EXPECT_EQ(TestFiles::read(QDir(m_programs).filePath(u"O88.nc"_s)), program);
}

TEST_F(DncListen, TheMachinesXonAndXoffAreNoPartOfAProgramOnADripFedLine)
{
    DncProfile profile = quickProfile();
    profile.dripFeed = true;
    listen(profile);
    m_machine.start(ScriptedMachine::Flow::roomy());
    const QByteArray program = "%\nO3003 (FROM THE MACHINE)\nN10 G0 X1\nM30\n%\n";
    // The late XOFF and XON of a send just ended arrive around the next program.
    ASSERT_TRUE(m_machine.punch("\x13" + program + "\x11"));
    ASSERT_TRUE(runUntil([&] { return m_saved.size() == 1; }));
    // An XON alone is no reception.
    ASSERT_TRUE(m_machine.punch("\x11"));
    QTest::qWait(300);
    stopListening();
    EXPECT_EQ(m_saved, QStringList {u"O3003.nc"_s});
    EXPECT_EQ(TestFiles::read(QDir(m_programs).filePath(u"O3003.nc"_s)), program);
    EXPECT_FALSE(m_events.contains(u"ignored bytes that hold no program"_s)) << m_events.join(u'|').toStdString();
}

TEST_F(DncListen, ALineErrorIsCountedReportedAndLogged)
{
    // Three scripted readings: the first two report nothing, and the third reports framing 2 and
    // overrun 1. The event text below spells this out field by field.
    m_counters = scriptedCounters({LineErrorCounts {}, LineErrorCounts {}, LineErrorCounts {2, 0, 1, 0}});
    QSignalSpy errors(&m_session, &DncSession::lineErrorsCounted);
    listen(quickProfile());
    m_machine.start(ScriptedMachine::Flow::roomy());
    ASSERT_TRUE(m_machine.punch("%\nO77\nN10 G0 X1\n%\n"));
    ASSERT_TRUE(runUntil([&] { return m_saved.size() == 1; }));
    stopListening();
    ASSERT_FALSE(errors.isEmpty());
    // The last lineErrorsCounted report carries the third reading unchanged.
    EXPECT_EQ(errors.back().at(0).value<LineErrorCounts>(), (LineErrorCounts {2, 0, 1, 0}));
    EXPECT_TRUE(m_events.contains(u"Line errors: framing 2, parity 0, overrun 1, break 0"_s))
        << m_events.join(u'|').toStdString();
    const QList<TransferRecord> rows = logRows();
    ASSERT_EQ(rows.size(), 1);
    // The count also appears in the message of the reception's log row.
    EXPECT_TRUE(rows.front().message.contains(u"framing 2"_s)) << rows.front().message.toStdString();
}

#ifndef VORN_DNC_PATH
#error "VORN_DNC_PATH names the vorn-dnc executable"
#endif

/// vorn-dnc against a register with one serial machine on the scripted machine's line.
class DncService : public DncLine
{
protected:
    void SetUp() override
    {
        DncLine::SetUp();
        qint64 id = 0;
        // Machine number 7 is the one the commands below address with --machine 7.
        ASSERT_TRUE(m_register.appendMachine(u"7"_s, u"Mill"_s, u"SERIAL232"_s, 1, m_programs, id));
        // The serial record names COM1 as its port, which the settings file written below maps to
        // the scripted machine's device.
        ASSERT_TRUE(m_register.insertSerialParameters(id, {13, 4, 3, 2, 0, 4, u"COM1"_s}));
        DncProfile profile;
        profile.dripFeed = true;
        profile.receiveSilenceMs = 300;
        // Iso840 is what makes the lower-case letters in the send test fail the check.
        profile.characterSet = DncCharacterSet::Iso840;
        DncProfileStore profiles(m_register);
        ASSERT_TRUE(profiles.save(id, profile)) << profiles.errorString().toStdString();
        // DIRBD points vorn-dnc at this test's register database, and COMPORTS maps COM1 to the
        // scripted device.
        m_settings = m_dir.filePath(u"VORNTransfer.ini"_s);
        TestFiles::write(m_settings,
                         "[DIRBD]\nVALUE=" + m_register.databasePath().toUtf8()
                             + "\n[COMPORTS]\nCOM1=" + m_machine.devicePath().toUtf8() + "\n");
    }

    // Appends --settings to every command, so the process always uses this test's register. When
    // asked, it returns stdout followed by stderr in out, together with the exit code.
    int run(const QStringList &arguments, QByteArray *out = nullptr)
    {
        QProcess process;
        process.start(QStringLiteral(VORN_DNC_PATH), arguments + QStringList {u"--settings"_s, m_settings});
        EXPECT_TRUE(process.waitForFinished(60000));
        if (out) {
            *out = process.readAllStandardOutput() + process.readAllStandardError();
        }
        return process.exitCode();
    }

    QString m_settings;
};

TEST_F(DncService, ServeAnswersRequestsSavesProgramsAndStopsCleanlyOnSigterm)
{
    const QByteArray program = ScriptedMachine::sampleProgram(3000);
    file(u"O2001.nc"_s, program);
    QProcess serve;
    QByteArray output;
    // Output is gathered as it arrives, because the serve process runs until it is terminated.
    QObject::connect(&serve, &QProcess::readyReadStandardOutput, [&] { output += serve.readAllStandardOutput(); });
    serve.start(QStringLiteral(VORN_DNC_PATH), {u"serve"_s, u"--settings"_s, m_settings});
    ASSERT_TRUE(serve.waitForStarted(10000));
    // The "listening" line is the only sign that the process is ready for the request punched
    // below.
    ASSERT_TRUE(runUntil([&] { return output.contains("machine 7: listening"); }, 20000)) << output.constData();

    ScriptedMachine::Flow flow;
    flow.emptyRate = 20000;
    m_machine.start(flow);
    // The request names "O2001.NC" with an upper-case extension, and O2001.nc is what is served.
    ASSERT_TRUE(m_machine.punch("%\r\n(PRG=O2001.NC)\r\n%\r\n"));
    DncProfile profile;
    // The expected bytes use a profile that, like the saved one, has dripFeed set.
    profile.dripFeed = true;
    const QByteArray expected = DncSendStream::frame(program, profile);
    ASSERT_TRUE(runUntil([&] { return m_machine.counts().received >= expected.size(); }, 20000)) << output.constData();
    EXPECT_EQ(m_machine.received(), expected);
    ASSERT_TRUE(runUntil([&] { return output.contains("sent \""); }, 10000)) << output.constData();

    const QByteArray punched = "%\nO3003 (FROM THE MACHINE)\nN10 G0 X1\nM30\n%\n";
    ASSERT_TRUE(m_machine.punch(punched));
    ASSERT_TRUE(runUntil([&] { return output.contains("received program saved as"); }, 20000)) << output.constData();
    EXPECT_EQ(TestFiles::read(QDir(m_programs).filePath(u"O3003.nc"_s)), punched);

    // On Unix QProcess::terminate sends SIGTERM. The process must then stop its listener, exit
    // normally with code 0 and print "machine 7: stopped".
    serve.terminate(); // SIGTERM
    ASSERT_TRUE(serve.waitForFinished(20000));
    EXPECT_EQ(serve.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(serve.exitCode(), 0) << output.constData();
    // Picks up whatever stdout remained after the last readyRead.
    output += serve.readAllStandardOutput();
    EXPECT_TRUE(output.contains("machine 7: stopped")) << output.constData();

    const QList<TransferRecord> rows = logRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).direction, TransferDirection::Send);
    EXPECT_EQ(rows.at(0).sha256, TransferLog::sha256Of(program));
    // Rows written by vorn-dnc carry the register's machine number "7".
    EXPECT_EQ(rows.at(0).machineNumber, u"7"_s);
    EXPECT_EQ(rows.at(1).direction, TransferDirection::Receive);
    EXPECT_EQ(rows.at(1).sha256, TransferLog::sha256Of(punched));
}

TEST_F(DncService, SendChecksFirstAndScriptsGetTheExitStatus)
{
    const QString bad = file(u"bad.nc"_s, "%\nO1\nN10 g0 x1 (\"NOTE\")\n%\n");
    QByteArray out;
    // --check-only reports each problem with the file name, line and column, and exits 1.
    EXPECT_EQ(run({u"send"_s, u"--machine"_s, u"7"_s, bad, u"--check-only"_s}, &out), 1);
    EXPECT_TRUE(
        out.contains("bad.nc: Line 3, column 5: the lower-case letter \"g\" (0x67) is not accepted by the control."))
        << out.constData();
    EXPECT_TRUE(out.contains("The check found 4 problems")) << out.constData();
    // Without --check-only the same file is refused too, and the output points at --force.
    EXPECT_EQ(run({u"send"_s, u"--machine"_s, u"7"_s, bad}, &out), 1);
    EXPECT_TRUE(out.contains("--force sends anyway")) << out.constData();
    // An unknown machine ends with exit 1. A missing file argument and an unknown command end with
    // exit 2.
    EXPECT_EQ(run({u"send"_s, u"--machine"_s, u"9"_s, bad}, &out), 1);
    EXPECT_TRUE(out.contains("There is no serial machine numbered \"9\".")) << out.constData();
    EXPECT_EQ(run({u"send"_s, u"--machine"_s, u"7"_s}, &out), 2);
    EXPECT_EQ(run({u"launch"_s}, &out), 2);

    const QByteArray program = "%\nO5\nN10 G0 X1\nN20 G1 Y2 F100\nM30\n%\n";
    const QString good = file(u"O5.nc"_s, program);
    m_machine.start(ScriptedMachine::Flow::roomy());
    EXPECT_EQ(run({u"send"_s, u"--machine"_s, u"7"_s, good, u"--from-line"_s, u"4"_s}, &out), 0) << out.constData();
    DncProfile profile;
    profile.dripFeed = true;
    const QByteArray expected = DncSendStream::frame(program, profile, 4);
    ASSERT_TRUE(ScriptedMachine::waitFor([&] { return m_machine.counts().received >= expected.size(); }, 5s));
    EXPECT_EQ(m_machine.received(), expected);
    EXPECT_EQ(logRows().size(), 1);
}

TEST_F(DncService, ReceiveSavesOneProgramWhereTheScriptSays)
{
    const QString out = m_dir.filePath(u"punched.nc"_s);
    // A file already at the --out path; the reception must replace it.
    TestFiles::write(out, "replaced");
    QProcess receive;
    receive.start(
        QStringLiteral(VORN_DNC_PATH),
        {u"receive"_s, u"--machine"_s, u"7"_s, u"--out"_s, out, u"--wait"_s, u"30"_s, u"--settings"_s, m_settings});
    QByteArray output;
    QObject::connect(&receive, &QProcess::readyReadStandardOutput, [&] { output += receive.readAllStandardOutput(); });
    ASSERT_TRUE(runUntil([&] { return output.contains("listening"); }, 20000)) << output.constData();
    const QByteArray program = "%\nO61 (PLATE)\nN10 G0 X1\nM30\n%\n";
    ASSERT_TRUE(m_machine.punch(program));
    // The process exits on its own after one program, well before its 30 s wait runs out.
    ASSERT_TRUE(receive.waitForFinished(30000));
    EXPECT_EQ(receive.exitCode(), 0) << output.constData();
    EXPECT_EQ(TestFiles::read(out), program);
    const QList<TransferRecord> rows = logRows();
    ASSERT_EQ(rows.size(), 1);
    // The log records the --out path as the file.
    EXPECT_EQ(rows.front().file, out);
    EXPECT_EQ(rows.front().sha256, TransferLog::sha256Of(program));

    // Nothing comes: the script learns so from the exit status.
    EXPECT_EQ(run({u"receive"_s, u"--machine"_s, u"7"_s, u"--wait"_s, u"1"_s}, &output), 1);
    EXPECT_TRUE(output.contains("nothing was received")) << output.constData();
}

TEST_F(DncService, TheMachinesFlowCharactersAreNoPartOfAReceivedProgram)
{
    // The machine's XOFF and XON (a late one from a send, one in the middle) come with what it punches.
    const QString out = m_dir.filePath(u"flow.nc"_s);
    QProcess receive;
    receive.start(
        QStringLiteral(VORN_DNC_PATH),
        {u"receive"_s, u"--machine"_s, u"7"_s, u"--out"_s, out, u"--wait"_s, u"30"_s, u"--settings"_s, m_settings});
    QByteArray output;
    QObject::connect(&receive, &QProcess::readyReadStandardOutput, [&] { output += receive.readAllStandardOutput(); });
    ASSERT_TRUE(runUntil([&] { return output.contains("listening"); }, 20000)) << output.constData();
    // XOFF before the program, XON inside it, XOFF right after "X1" inside a block, and a trailing
    // XON. None of them may reach the saved file.
    ASSERT_TRUE(m_machine.punch("\x13%\nO62 (PLATE)\n\x11N10 G0 X1\x13\nM30\n%\n\x11"));
    ASSERT_TRUE(receive.waitForFinished(30000));
    EXPECT_EQ(receive.exitCode(), 0) << output.constData();
    const QByteArray program = "%\nO62 (PLATE)\nN10 G0 X1\nM30\n%\n";
    // The saved bytes equal the program with all four flow characters removed, so the end-of-block
    // stays right after "X1".
    EXPECT_EQ(TestFiles::read(out), program);
    const QList<TransferRecord> rows = logRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.front().sha256, TransferLog::sha256Of(program));
}

} // namespace
