/*
 * Runs the interpreter over a text on one pool thread, in 64 KiB pieces, and posts what it has
 * made back to the builder's thread by queued calls. Each run carries its own number. m_run holds
 * the number of the run still wanted, and each queued report checks it on arrival. cancel() sets
 * the run's shared flag, which stops the worker at its next check, and zeroes m_run, which drops
 * any report already queued. The destructor cancels and then waits, so no worker is still using
 * `this` when the builder goes.
 */
#include "backplot/ToolpathBuilder.h"

#include <QElapsedTimer>

namespace {

/// Bytes read between two looks at the cancel flag: well under a millisecond of work.
constexpr qsizetype kPiece = 64 * 1024;

} // namespace

ToolpathBuilder::ToolpathBuilder(QObject *parent)
    : QObject(parent)
{
    // One worker: a cancelled run ends within a piece, and the next one waits for that.
    m_pool.setMaxThreadCount(1);
    // A negative timeout keeps the one thread alive between runs, so each start() reuses it.
    m_pool.setExpiryTimeout(-1);
}

ToolpathBuilder::~ToolpathBuilder()
{
    cancel();
    m_pool.waitForDone();
}

void ToolpathBuilder::cancel()
{
    // The worker holds its own copy of this pointer; setting the flag stops it at its next check,
    // and reset() only drops the builder's share.
    if (m_cancel) {
        m_cancel->store(true);
        m_cancel.reset();
    }
    m_run = 0;
}

quint64 ToolpathBuilder::start(QByteArray text, const BackplotOptions &options)
{
    cancel();
    // Pre-increment, so the first run is 1 and 0 stays free to mean "no run".
    const quint64 run = ++m_lastRun;
    m_run = run;
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    m_cancel = cancelled;
    // Copied into the lambda, so setters called during a run do not reach a worker already going.
    const auto interval = m_interval;
    const auto hook = m_pieceHook;
    m_pool.start([this, run, cancelled, interval, hook, text = std::move(text), options] {
        BackplotInterpreter interpreter(options);
        QElapsedTimer sinceReport;
        sinceReport.start();
        const qsizetype total = text.size();
        for (qsizetype done = 0; done < total;) {
            if (cancelled->load()) {
                return;
            }
            const qsizetype piece = std::min(kPiece, total - done);
            interpreter.feed(text.constData() + done, piece);
            done += piece;
            if (hook) {
                hook(run, done);
            }
            // The last piece is never reported here; finished() carries it. With a zero interval,
            // elapsed() >= 0 holds after every piece.
            if (done < total && sinceReport.elapsed() >= interval.count()) {
                sinceReport.restart();
                QMetaObject::invokeMethod(
                    this,
                    [this, run, path = interpreter.snapshot(), done, total] {
                        if (run == m_run) {
                            Q_EMIT progressed(run, path, done, total);
                        }
                    },
                    Qt::QueuedConnection);
            }
        }
        // The loop can end right after the flag was set, so the flag is checked again before the
        // costly finish.
        if (cancelled->load()) {
            return;
        }
        interpreter.finish();
        Toolpath path = interpreter.result();
        // The click index is built on the worker as well, so the receiving thread gets it ready to
        // use.
        auto index = std::make_shared<const PathIndex>(path);
        if (cancelled->load()) {
            return;
        }
        QMetaObject::invokeMethod(
            this,
            [this, run, path = std::move(path), index = std::move(index)] {
                if (run == m_run) {
                    // Clearing these makes currentRun() report 0 once the run has delivered its
                    // result.
                    m_run = 0;
                    m_cancel.reset();
                    Q_EMIT finished(run, path, index);
                }
            },
            Qt::QueuedConnection);
    });
    return run;
}
