#include "base/ShellCopySession.h"

#include <QElapsedTimer>
#include <QMetaObject>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace {

/// How often the copy's thread reports its byte count.
constexpr qint64 kProgressIntervalMs = 50;

} // namespace

/// What the session and the copy's thread share; it outlives whichever ends first.
struct ShellCopySession::Shared : std::enable_shared_from_this<ShellCopySession::Shared>
{
    enum class State {
        Running,
        Asking, ///< waiting for answer()
        Committing, ///< the copy is taking its place: too late to cancel
        Cancelled,
        Ended,
    };

    std::mutex lock;
    std::condition_variable answered;
    State state = State::Running;
    std::optional<ShellCopy::EntryAnswer> answer;
    ShellCopySession *session = nullptr; ///< null once the session is gone

    /// Runs \a deliver on the session's thread, if the session is still
    /// there and still running this copy: a cancelled copy that winds down
    /// after the next one started must not speak for that one.
    void post(std::function<void(ShellCopySession &)> deliver)
    {
        const std::lock_guard guard(lock);
        if (ShellCopySession *target = session) {
            // Events posted to an object are dropped when it is destroyed.
            QMetaObject::invokeMethod(
                target,
                [target, self = shared_from_this(), deliver = std::move(deliver)] {
                    if (target->m_shared == self) {
                        deliver(*target);
                    }
                },
                Qt::QueuedConnection);
        }
    }

    /// Asks the session's thread and waits for the answer; Cancel once cancelled.
    ShellCopy::EntryAnswer ask(Question question, const QString &target)
    {
        {
            std::unique_lock guard(lock);
            if (state == State::Cancelled) {
                return ShellCopy::EntryAnswer::Cancel;
            }
            state = State::Asking;
            answer.reset();
        }
        post([question, target](ShellCopySession &s) { Q_EMIT s.replaceAsked(question, target); });
        std::unique_lock guard(lock);
        answered.wait(guard, [this] { return answer.has_value() || state == State::Cancelled; });
        if (state == State::Cancelled) {
            return ShellCopy::EntryAnswer::Cancel;
        }
        state = State::Running;
        return *answer;
    }

    bool cancelled()
    {
        const std::lock_guard guard(lock);
        return state == State::Cancelled;
    }

    /// The step past which a cancel comes too late.
    bool commit()
    {
        const std::lock_guard guard(lock);
        if (state == State::Cancelled) {
            return false;
        }
        state = State::Committing;
        return true;
    }
};

ShellCopySession::ShellCopySession(QObject *parent)
    : QObject(parent)
{ }

ShellCopySession::~ShellCopySession()
{
    if (!m_shared) {
        return;
    }
    const std::lock_guard guard(m_shared->lock);
    m_shared->session = nullptr;
    if (m_shared->state == Shared::State::Running || m_shared->state == Shared::State::Asking) {
        m_shared->state = Shared::State::Cancelled;
        m_shared->answered.notify_all();
    }
}

void ShellCopySession::copyInto(const QString &source, const QString &destinationFolder)
{
    start(destinationFolder,
          [source, destinationFolder](const ShellCopy &shell) { return shell.copyInto(source, destinationFolder); });
}

void ShellCopySession::copyTo(const QString &source, const QString &target)
{
    start(target, [source, target](const ShellCopy &shell) { return shell.copyTo(source, target); });
}

void ShellCopySession::start(const QString &target, std::function<ShellCopy::Outcome(const ShellCopy &)> copy)
{
    if (m_shared) {
        // A copy cancelled earlier may still be winding down: it keeps its own state.
        const std::lock_guard guard(m_shared->lock);
        m_shared->session = nullptr;
    }
    m_shared = std::make_shared<Shared>();
    m_shared->session = this;
    m_target = target;
    m_running = true;

    std::thread([shared = m_shared, target, copy = std::move(copy)] {
        ShellCopy shell;
        QElapsedTimer sinceReport;
        std::optional<std::pair<qint64, qint64>> unreported;
        const auto report = [&shared](qint64 done, qint64 total) {
            shared->post([done, total](ShellCopySession &s) { Q_EMIT s.progress(done, total); });
        };
        shell.progress = [&](qint64 done, qint64 total) {
            if (sinceReport.isValid() && sinceReport.elapsed() < kProgressIntervalMs && done < total) {
                unreported = {done, total};
                return;
            }
            unreported.reset();
            sinceReport.start();
            report(done, total);
        };
        shell.cancelled = [&shared] {
            return shared->cancelled();
        };
        shell.confirmReplace = [&shared](const QString &path) {
            return shared->ask(Question::Replace, path) == ShellCopy::EntryAnswer::Yes;
        };
        shell.confirmReplaceEntry = [&shared](const QString &path) {
            return shared->ask(Question::ReplaceEntry, path);
        };
        shell.confirmCommit = [&shared] {
            return shared->commit();
        };
        ShellCopy::Outcome outcome = copy(shell);
        if (unreported) {
            report(unreported->first, unreported->second);
        }
        {
            const std::lock_guard guard(shared->lock);
            shared->state = Shared::State::Ended;
        }
        shared->post([outcome](ShellCopySession &s) { s.finish(outcome); });
    }).detach();
}

void ShellCopySession::answer(ShellCopy::EntryAnswer answer)
{
    if (!m_shared) {
        return;
    }
    const std::lock_guard guard(m_shared->lock);
    if (m_shared->state == Shared::State::Asking) {
        m_shared->answer = answer;
        m_shared->answered.notify_all();
    }
}

void ShellCopySession::cancel()
{
    if (!m_shared || !m_running) {
        return;
    }
    QString target;
    {
        const std::lock_guard guard(m_shared->lock);
        if (m_shared->state != Shared::State::Running && m_shared->state != Shared::State::Asking) {
            return; // taking its place or over: the copy reports how it ended
        }
        m_shared->state = Shared::State::Cancelled;
        m_shared->answered.notify_all();
    }
    ShellCopy::Outcome outcome;
    outcome.result = ShellCopy::Result::Cancelled;
    outcome.target = m_target;
    // Reported from the event loop, like every other end, not from inside cancel().
    QMetaObject::invokeMethod(
        this,
        [this, outcome, shared = m_shared] {
            if (shared == m_shared) {
                finish(outcome);
            }
        },
        Qt::QueuedConnection);
}

void ShellCopySession::finish(const ShellCopy::Outcome &outcome)
{
    if (!m_running) {
        return; // the copy's own end after a cancel already reported
    }
    m_running = false;
    Q_EMIT finished(outcome);
}
