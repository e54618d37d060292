#include "tools/ToolSession.h"

#include "support/VectorRegisters.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <gtest/gtest.h>
#include <optional>

namespace {

/// Waits in the event loop for \a session's end.
std::optional<ToolResult> waitForEnd(ToolSession &session)
{
    std::optional<ToolResult> result;
    QEventLoop loop;
    QObject::connect(&session, &ToolSession::finished, &loop, [&](const ToolResult &r) {
        result = r;
        loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    if (session.isRunning()) {
        loop.exec();
    }
    return result;
}

/// A job that completes with one changed line after reporting its progress,
/// and that stops as cancelled when it sees the request.
ToolResult lines(const ToolControl &control, std::atomic<bool> *started = nullptr)
{
    if (started) {
        started->store(true);
    }
    for (int percent = 0; percent <= 100; percent += 50) {
        if (control.isCancelled()) {
            ToolResult cancelled;
            cancelled.status = ToolStatus::Cancelled;
            return cancelled;
        }
        control.progress(percent);
        QThread::msleep(started ? 100 : 1);
    }
    ToolResult done;
    done.changedText = QStringLiteral("G01 X2");
    done.changes = {{0, QStringView(done.changedText)}};
    done.log.title = QStringLiteral("Translation");
    return done;
}

TEST(ToolSession, ARunReportsItsProgressAndItsResult)
{
    ToolSession session;
    QList<int> percents;
    QObject::connect(&session, &ToolSession::progressed, [&](int percent) { percents << percent; });
    session.start([](const ToolControl &control) { return lines(control); });
    EXPECT_TRUE(session.isRunning());
    const std::optional<ToolResult> result = waitForEnd(session);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, ToolStatus::Completed);
    EXPECT_EQ(result->changes.size(), 1);
    EXPECT_EQ(result->changes.front().text, QStringLiteral("G01 X2"));
    EXPECT_EQ(percents, (QList<int> {0, 50, 100}));
    EXPECT_FALSE(session.isRunning());
}

TEST(ToolSession, ACancelDuringTheRunEndsItAsCancelled)
{
    ToolSession session;
    std::atomic<bool> started {false};
    session.start([&](const ToolControl &control) { return lines(control, &started); });
    while (!started.load()) {
        QThread::msleep(1);
    }
    session.cancel();
    EXPECT_TRUE(session.cancelRequested());
    const std::optional<ToolResult> result = waitForEnd(session);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, ToolStatus::Cancelled);
    EXPECT_TRUE(result->changes.isEmpty());
}

TEST(ToolSession, ACancelAfterTheToolsLastLookStillDropsTheResult)
{
    // The tool has completed and will never look at the request again: the
    // session, not the tool, must turn the result into a cancelled one.
    ToolSession session;
    session.setJobReturnedHook([&session] {
        QMetaObject::invokeMethod(
            &session, [&session] { session.cancel(); }, Qt::BlockingQueuedConnection);
    });
    session.start([](const ToolControl &control) { return lines(control); });
    const std::optional<ToolResult> result = waitForEnd(session);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, ToolStatus::Cancelled);
    EXPECT_TRUE(result->changes.isEmpty());
    EXPECT_TRUE(result->log.title.isEmpty());
}

TEST(ToolSession, ASecondStartWhileRunningIsIgnoredAndTheNextRunStartsClean)
{
    ToolSession session;
    int runs = 0;
    session.start([&](const ToolControl &control) {
        ++runs;
        return lines(control);
    });
    session.start([&](const ToolControl &) {
        ++runs;
        return ToolResult();
    });
    session.cancel();
    ASSERT_TRUE(waitForEnd(session));
    EXPECT_EQ(runs, 1);

    // The cancel of the last run belongs to that run only.
    session.start([](const ToolControl &control) { return lines(control); });
    EXPECT_FALSE(session.cancelRequested());
    const std::optional<ToolResult> result = waitForEnd(session);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, ToolStatus::Completed);
}

TEST(ToolSession, ASessionGoneWhileItsToolRunsWaitsForIt)
{
    std::atomic<bool> started {false};
    {
        ToolSession session;
        session.start([&](const ToolControl &control) { return lines(control, &started); });
        while (!started.load()) {
            QThread::msleep(1);
        }
    }
    SUCCEED();
}

TEST(ToolSession, TheRunStartsWithTheUpperVectorHalvesUnused)
{
    // The run's thread takes the state of the thread that starts it, which the window
    // system's drawing may have left with the upper vector halves in use; the tools'
    // arithmetic is several times slower then.
    if (!dirtyUpperVectorState()) {
        GTEST_SKIP() << "the processor does not tell whether the upper vector halves are in use";
    }
    ToolSession session;
    std::atomic<int> inUse {-2};
    session.start([&inUse](const ToolControl &control) {
        inUse = VectorState::upperVectorStateInUse();
        return lines(control);
    });
    ASSERT_TRUE(waitForEnd(session));
    EXPECT_EQ(inUse.load(), 0);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
