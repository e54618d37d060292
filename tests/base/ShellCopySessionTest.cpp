/*
 * Tests ShellCopySession, which runs a copy on its own thread and reports to the caller through
 * signals: progress, replace questions and a final outcome. waitForEnd spins a local event loop
 * until finished arrives or 30 seconds pass. main creates the QCoreApplication that these loops,
 * timers and signals need. One test stalls the source with a file lease and checks that a cancel
 * ends the session at once, and that the stalled copy later puts nothing in place. The other
 * answers each question later from the event loop and checks the answers reach the copy in order.
 */
#include "base/ShellCopySession.h"

#include "support/FileLease.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class ShellCopySessionTest : public ::testing::Test
{
protected:
    QString path(const QString &relative) const { return m_dir.filePath(relative); }

    // Makes the parent folders first, since the tests write into nested paths.
    void write(const QString &relative, const QByteArray &bytes) const
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        TestFiles::write(path(relative), bytes);
    }

    // Hidden entries are included, so a leftover temporary file from a copy is seen; the list is
    // sorted by name.
    QStringList entriesIn(const QString &relative) const
    {
        return QDir(path(relative)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    /// Waits for the session's end; an outcome of Failed when none came.
    ShellCopy::Outcome waitForEnd()
    {
        ShellCopy::Outcome result;
        QEventLoop loop;
        // The connection is kept so it can be removed on return. Left in place, a later finished
        // signal would write into this call's dead locals.
        const auto done
            = QObject::connect(&m_session, &ShellCopySession::finished, &loop, [&](const ShellCopy::Outcome &outcome) {
                  result = outcome;
                  loop.quit();
              });
        // Parented to the loop, so the 30-second limit goes away with it; if it fires, result
        // keeps its default value.
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        // Waits only while a copy runs. Once the copy has ended, no finished signal will come, and
        // exec would sit until the limit.
        if (m_session.isRunning()) {
            loop.exec();
        }
        QObject::disconnect(done);
        return result;
    }

    QTemporaryDir m_dir;
    ShellCopySession m_session;
};

TEST_F(ShellCopySessionTest, ACancelIsFinalAtOnceWhileTheSourceStalls)
{
    write(QStringLiteral("share/O1.nc"), "G00 X1\n");
    QDir().mkpath(path(QStringLiteral("local")));
    // While the lease is held, opening the source blocks, so the copy stalls at its first step.
    FileLease stall(path(QStringLiteral("share/O1.nc")));
    if (!stall.isHeld()) {
        GTEST_SKIP() << "this file system gives no leases";
    }
    m_session.copyTo(path(QStringLiteral("share/O1.nc")), path(QStringLiteral("local/O1.nc")));
    EXPECT_TRUE(m_session.isRunning());
    // The copy's thread cannot even open the file; the cancel does not wait for it.
    QTimer::singleShot(200, &m_session, &ShellCopySession::cancel);
    const ShellCopy::Outcome outcome = waitForEnd();
    EXPECT_EQ(outcome.result, ShellCopy::Result::Cancelled);
    EXPECT_EQ(outcome.target, path(QStringLiteral("local/O1.nc")));
    EXPECT_FALSE(m_session.isRunning());
    // The lease is still held, which shows the session finished without waiting for the blocked
    // open.
    EXPECT_TRUE(stall.isHeld());

    // Once the share answers again, the cancelled copy puts nothing in place.
    stall.release();
    m_session.copyTo(path(QStringLiteral("share/O1.nc")), path(QStringLiteral("local/O2.nc")));
    EXPECT_TRUE(waitForEnd().ok());
    const QDeadlineTimer deadline(10000);
    // The first copy's thread may still run after the lease is released, so the folder is polled
    // for up to 10 seconds until only O2.nc is there.
    while (entriesIn(QStringLiteral("local")) != QStringList {QStringLiteral("O2.nc")} && !deadline.hasExpired()) {
        QThread::msleep(20);
    }
    EXPECT_EQ(entriesIn(QStringLiteral("local")), QStringList {QStringLiteral("O2.nc")});
}

TEST_F(ShellCopySessionTest, QuestionsWaitForTheirAnswers)
{
    write(QStringLiteral("src/Parts/a.nc"), "new a");
    write(QStringLiteral("src/Parts/b.nc"), "new b");
    write(QStringLiteral("src/Parts/c.nc"), "new c");
    write(QStringLiteral("dst/Parts/a.nc"), "old a");
    write(QStringLiteral("dst/Parts/b.nc"), "old b");
    write(QStringLiteral("dst/Parts/c.nc"), "old c");
    QStringList asked;
    QObject::connect(&m_session, &ShellCopySession::replaceAsked, &m_session,
                     [&](ShellCopySession::Question question, const QString &target) {
                         asked << QDir(path(QStringLiteral("dst"))).relativeFilePath(target);
                         // Answered later, from the event loop.
                         QTimer::singleShot(10, &m_session, [this, question, count = asked.size()] {
                             m_session.answer(question == ShellCopySession::Question::Replace
                                                  ? ShellCopy::EntryAnswer::Yes
                                                  : count == 2 ? ShellCopy::EntryAnswer::No
                                                               : ShellCopy::EntryAnswer::YesToAll);
                         });
                     });
    qint64 lastDone = -1;
    QObject::connect(&m_session, &ShellCopySession::progress, &m_session,
                     [&](qint64 done, qint64) { lastDone = done; });
    m_session.copyInto(path(QStringLiteral("src/Parts")), path(QStringLiteral("dst")));
    const ShellCopy::Outcome outcome = waitForEnd();
    EXPECT_TRUE(outcome.ok()) << outcome.reason.toStdString();
    EXPECT_EQ(asked,
              (QStringList {QStringLiteral("Parts"), QStringLiteral("Parts/a.nc"), QStringLiteral("Parts/b.nc")}));
    EXPECT_EQ(TestFiles::read(path(QStringLiteral("dst/Parts/a.nc"))), "old a");
    EXPECT_EQ(TestFiles::read(path(QStringLiteral("dst/Parts/b.nc"))), "new b");
    EXPECT_EQ(TestFiles::read(path(QStringLiteral("dst/Parts/c.nc"))), "new c");
    // Only copied bytes count: b.nc and c.nc hold five bytes each, 5 + 5 = 10, and the kept a.nc
    // adds nothing.
    EXPECT_EQ(lastDone, 10);
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // InitGoogleTest first removes its own flags from argv. The QCoreApplication then provides the
    // event loop that the sessions' timers and signals rely on.
    QCoreApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
