/*
 * Runs one job at a time on a new QThread and reports its end back on the thread this object lives
 * in. Each start() makes a shared Run that both the worker lambda and the queued finished handler
 * hold. That Run carries the cancel flag and the result, so each side can still reach them after
 * the other is done.
 */
#include "tools/ToolSession.h"

#include "base/VectorState.h"

#include <QThread>

/// What the session and its thread share.
struct ToolSession::Run
{
    std::atomic<bool> cancel {false};
    ToolResult result;
    std::unique_ptr<QThread> thread;
};

ToolSession::ToolSession(QObject *parent)
    : QObject(parent)
{ }

ToolSession::~ToolSession()
{
    if (m_run && m_run->thread) {
        m_run->cancel.store(true);
        m_run->thread->wait();
    }
}

void ToolSession::start(Job job)
{
    if (m_running) {
        return;
    }
    auto run = std::make_shared<Run>();
    m_run = run;
    m_running = true;

    run->thread.reset(QThread::create([this, run, job = std::move(job)] {
        VectorState::clearUpperVectorState();
        ToolControl control;
        control.isCancelled = [run] {
            return run->cancel.load(std::memory_order_relaxed);
        };
        control.progress = [this](int percent) {
            Q_EMIT progressed(percent);
        };
        run->result = job(control);
        if (m_jobReturned) {
            m_jobReturned();
        }
    }));
    run->thread->setObjectName(QStringLiteral("ToolRun"));
    // The end is reported from this object's thread once the job's thread is over.
    connect(
        run->thread.get(), &QThread::finished, this,
        [this, run] {
            run->thread->wait();
            // A finished signal from an earlier run that m_run no longer points at is ignored.
            if (run != m_run) {
                return;
            }
            ToolResult result = std::move(run->result);
            // A cancel that came after the job returned still turns the result into a bare
            // Cancelled one, so none of its changes reach the caller.
            if (run->cancel.load() && result.status != ToolStatus::Cancelled) {
                result = ToolResult();
                result.status = ToolStatus::Cancelled;
            }
            m_running = false;
            Q_EMIT finished(result);
        },
        Qt::QueuedConnection);
    run->thread->start();
}

void ToolSession::cancel()
{
    if (m_running && m_run) {
        m_run->cancel.store(true);
    }
}

bool ToolSession::cancelRequested() const
{
    return m_running && m_run && m_run->cancel.load();
}
