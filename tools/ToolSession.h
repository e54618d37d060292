#pragma once

#include "tools/ToolRun.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

/// One run of a CNC program tool on a thread of its own, for windows that
/// stay responsive while a large program is rewritten. The tool reports its
/// coarse progress and the run's end by signals on the session's thread; the
/// window only connects and shows.
///
/// A cancel() at any moment before finished() drops the result: a tool that
/// completed its last line before it saw the request still ends as cancelled,
/// so nothing of it is applied.
class ToolSession : public QObject
{
    Q_OBJECT

public:
    /// The tool's work: called once on the session's thread with the cancel
    /// check and the progress report to pass on to the tool.
    using Job = std::function<ToolResult(const ToolControl &control)>;

    explicit ToolSession(QObject *parent = nullptr);
    /// Waits for a running job; it is asked to stop first.
    ~ToolSession() override;

    /// Runs \a job; does nothing while a run is going on.
    void start(Job job);

    /// Asks the running job to stop; its result will not be applied.
    void cancel();

    /// True from start() until finished() has been emitted.
    bool isRunning() const { return m_running; }
    /// True once cancel() was called during the current run.
    bool cancelRequested() const;

    /// Called on the job's thread each time a job has returned, before its
    /// end is reported: lets tests land a cancel after the tool's last look.
    void setJobReturnedHook(std::function<void()> hook) { m_jobReturned = std::move(hook); }

Q_SIGNALS:
    /// The percentage of the document's lines reached.
    void progressed(int percent);
    /// The run has ended; \a result is Cancelled when cancel() came first.
    void finished(const ToolResult &result);

private:
    struct Run;
    std::shared_ptr<Run> m_run;
    bool m_running = false;
    std::function<void()> m_jobReturned;
};
