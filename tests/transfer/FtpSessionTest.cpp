/*
 * Drives FtpSession against a local pyftpdlib server and observes it only through its signals and
 * isBusy, the way a window would. The run helper starts one operation, spins an event loop until
 * finished arrives, and returns the outcome. A poll callback lets a test act at a given moment,
 * such as cancelling once the server reports a stalled connection. The listed signal keeps
 * m_listed up to date after every refresh, so each test can check what listing an operation left
 * behind.
 */
#include "transfer/FtpSession.h"

#include "i18n/Catalogue.h"
#include "support/TestFiles.h"
#include "transfer/FtpTestServer.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMetaObject>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

/// The session against a real server: what a window sees of it.
class FtpSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!FtpTestServer::available()) {
            GTEST_SKIP() << "python3-pyftpdlib is not installed";
        }
        // English texts are loaded so that error strings in outcomes come out in a known language.
        Catalogue::current().load(QStringLiteral("EN"));
        // The list is rebuilt on every listed signal, so m_listed always holds the latest listing
        // and never an accumulation of earlier ones.
        QObject::connect(&m_session, &FtpSession::listed, &m_session,
                         [this](const QString &, const QList<FtpListEntry> &entries) {
                             m_listed.clear();
                             for (const FtpListEntry &entry : entries) {
                                 m_listed << entry.name;
                             }
                         });
    }

    FtpOptions options() const
    {
        FtpOptions result;
        result.host = u"127.0.0.1"_s;
        result.port = m_server.port();
        result.user = u"operator"_s;
        result.password = u"s3cret"_s;
        return result;
    }

    /// Starts an operation with \a start and waits for its end; \a whileRunning
    /// is polled meanwhile.
    FtpSession::Outcome run(const std::function<void()> &start, const std::function<void()> &whileRunning = {})
    {
        // Holds the outcome from the finished signal; if the 60-second guard ends the loop first,
        // it stays default-constructed and the ended check fails.
        FtpSession::Outcome result;
        bool ended = false;
        QEventLoop loop;
        // The lambda captures locals by reference, so it is disconnected before run returns;
        // otherwise a later finished signal would write into a dead stack frame.
        const auto connection
            = QObject::connect(&m_session, &FtpSession::finished, &loop, [&](const FtpSession::Outcome &outcome) {
                  result = outcome;
                  ended = true;
                  loop.quit();
              });
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (whileRunning) {
                whileRunning();
            }
        });
        // Guards against an operation that never finishes: the loop quits after 60 seconds rather
        // than hanging the test run.
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        poll.start(20);
        start();
        // Checked right after start, before any event is processed: an operation must report busy
        // from the moment it begins.
        EXPECT_TRUE(m_session.isBusy());
        loop.exec();
        QObject::disconnect(connection);
        EXPECT_TRUE(ended);
        EXPECT_FALSE(m_session.isBusy());
        return result;
    }

    QTemporaryDir m_home;
    QTemporaryDir m_local;
    FtpTestServer m_server;
    FtpSession m_session;
    QStringList m_listed;
};

TEST_F(FtpSessionTest, ACancelWhileConnectingEndsTheOperation)
{
    const QString stall = m_local.filePath(u"stall"_s);
    FtpTestServer::Options serverOptions;
    serverOptions.stallFile = stall;
    ASSERT_NE(m_server.start(m_home.path(), u"operator"_s, u"s3cret"_s, serverOptions), 0);
    // The stall file is written only after start returned a port, since start itself waits until a
    // connection is accepted and that connection must not be stalled.
    TestFiles::write(stall, "");

    // The server takes the connection but never greets.
    bool cancelled = false;
    // Cancel is pressed only once the server has printed that it stalled a connection, so it lands
    // during connecting and not before.
    const FtpSession::Outcome outcome = run([&] { m_session.open(options(), u"/"_s); },
                                            [&] {
                                                if (!cancelled && m_server.hasSaid(u"stalled a connection"_s)) {
                                                    cancelled = true;
                                                    m_session.cancel();
                                                }
                                            });
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(outcome.result, FtpSession::Outcome::Result::Cancelled) << outcome.error.toStdString();

    // The next operation is not cancelled by the last one's Cancel.
    QFile::remove(stall);
    // A file is put on the server so that a successful second open proves itself through a
    // non-empty listing.
    TestFiles::write(m_home.filePath(u"O1.nc"_s), "O1\n");
    EXPECT_EQ(run([&] { m_session.open(options(), u"/"_s); }).result, FtpSession::Outcome::Result::Done);
    EXPECT_EQ(m_listed, QStringList {u"O1.nc"_s});
}

TEST_F(FtpSessionTest, ACancelAfterTheUploadLeavesTheRefreshedListing)
{
    ASSERT_NE(m_server.start(m_home.path(), u"operator"_s, u"s3cret"_s), 0);
    ASSERT_EQ(run([&] { m_session.open(options(), u"/"_s); }).result, FtpSession::Outcome::Result::Done);
    EXPECT_EQ(m_listed, QStringList {});

    // Cancel pressed on another thread just as the upload reports its end.
    TestFiles::write(m_local.filePath(u"O2.nc"_s), "O2\n");
    int ends = 0;
    // A direct connection runs cancel on whatever thread emits transferEnded, just as the upload
    // finishes; the counter limits this to the first emission so the later receive runs
    // undisturbed.
    QObject::connect(
        &m_session.client(), &FtpClient::transferEnded, &m_session,
        [&] {
            if (++ends == 1) {
                m_session.cancel();
            }
        },
        Qt::DirectConnection);
    const FtpSession::Outcome sent = run([&] { m_session.send(m_local.filePath(u"O2.nc"_s), "O2.nc"); });
    EXPECT_EQ(sent.result, FtpSession::Outcome::Result::Done) << sent.error.toStdString();
    EXPECT_EQ(m_listed, QStringList {u"O2.nc"_s});
    EXPECT_EQ(TestFiles::read(m_home.filePath(u"O2.nc"_s)), "O2\n");

    // A size of -1 is passed for the download; the check is that the bytes round-trip unchanged.
    const FtpSession::Outcome received = run([&] { m_session.receive("/O2.nc", m_local.filePath(u"back.nc"_s), -1); });
    EXPECT_EQ(received.result, FtpSession::Outcome::Result::Done) << received.error.toStdString();
    EXPECT_EQ(TestFiles::read(m_local.filePath(u"back.nc"_s)), "O2\n");
}

TEST_F(FtpSessionTest, AConnectionThatWasClosedIsOpenedAgainBeforeTheTransfer)
{
    ASSERT_NE(m_server.start(m_home.path(), u"operator"_s, u"s3cret"_s), 0);
    QDir(m_home.path()).mkdir(u"progs"_s);
    TestFiles::write(m_home.filePath(u"progs/P1.nc"_s), "P1\n");
    ASSERT_EQ(run([&] { m_session.open(options(), u"/progs/"_s); }).result, FtpSession::Outcome::Result::Done);
    // The control connection is closed behind the session's back, so the next receive must notice
    // and reconnect by itself.
    m_session.client().disconnectFromHost();
    m_listed.clear();

    QStringList connecting;
    QObject::connect(&m_session, &FtpSession::connecting, &m_session, [&](const QString &host) { connecting << host; });
    const FtpSession::Outcome outcome
        = run([&] { m_session.receive("/progs/P1.nc", m_local.filePath(u"P1.nc"_s), -1); });
    EXPECT_EQ(outcome.result, FtpSession::Outcome::Result::Done) << outcome.error.toStdString();
    // One connecting signal carrying the host proves the session reconnected exactly once before
    // the transfer.
    EXPECT_EQ(connecting, QStringList {u"127.0.0.1"_s});
    EXPECT_EQ(m_listed, QStringList {u"P1.nc"_s});
    EXPECT_EQ(TestFiles::read(m_local.filePath(u"P1.nc"_s)), "P1\n");
}

} // namespace
