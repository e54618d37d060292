#pragma once

#include "backplot/BackplotInterpreter.h"
#include "backplot/HitTest.h"

#include <QByteArray>
#include <QObject>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

/// Interprets a document's text into a toolpath on a worker thread, for a
/// pane that shows the picture while the window stays responsive.
///
/// Each start() is a run of its own with a number; starting a run cancels
/// the one going on, and a cancelled run reports nothing more, whatever it
/// had reached. A run reports the toolpath of the lines read so far now and
/// then (progressed), so that a large program's picture grows while it is
/// read, and at its end the whole toolpath with its index for clicks
/// (finished). The signals come on the builder's own thread.
class ToolpathBuilder : public QObject
{
    Q_OBJECT

public:
    explicit ToolpathBuilder(QObject *parent = nullptr);
    /// Cancels the run going on and waits for the worker to let go of it.
    ~ToolpathBuilder() override;

    /// Starts interpreting \a text (8-bit text as the editor holds it: UTF-8
    /// or any code page that keeps ASCII) with \a options, cancelling the run
    /// going on. Returns the new run's number (never 0).
    quint64 start(QByteArray text, const BackplotOptions &options);

    /// Cancels the run going on, if any; it reports nothing more.
    void cancel();

    /// The number of the run going on, 0 when none is.
    quint64 currentRun() const { return m_run; }

    /// How long a run reads before it reports the next part (100 ms); zero
    /// reports after every piece of text.
    void setProgressInterval(std::chrono::milliseconds interval) { m_interval = interval; }

    /// Called on the worker thread after each piece of text a run has read,
    /// with the run's number and the bytes read so far: lets tests hold a run
    /// at a known point.
    void setPieceHook(std::function<void(quint64 run, qsizetype done)> hook) { m_pieceHook = std::move(hook); }

Q_SIGNALS:
    /// Run \a run has read \a done of \a total bytes; \a path holds the moves of the lines read.
    void progressed(quint64 run, const Toolpath &path, qsizetype done, qsizetype total);
    /// Run \a run has read the whole text: its toolpath and the index that finds a move under the pointer.
    void finished(quint64 run, const Toolpath &path, std::shared_ptr<const PathIndex> index);

private:
    QThreadPool m_pool;
    quint64 m_run = 0;
    quint64 m_lastRun = 0;
    std::shared_ptr<std::atomic_bool> m_cancel;
    std::chrono::milliseconds m_interval {100};
    std::function<void(quint64, qsizetype)> m_pieceHook;
};
