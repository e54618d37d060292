#pragma once

#include "base/ShellCopy.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

/// A ShellCopy on a thread of its own, for windows that stay responsive
/// while a copy runs: a stalled network share can hold a read, or even the
/// opening of a file, for minutes. Progress, the questions before replacing
/// and the end are signals delivered on the session's thread; a question
/// waits for answer().
///
/// cancel() is final at once: finished() reports Cancelled without waiting for
/// the copy's thread, which drops its work when it next gets control and never
/// puts anything in place afterwards. Only a copy that is already taking its
/// place finishes that step and reports how it ended.
class ShellCopySession : public QObject
{
    Q_OBJECT

public:
    /// What a replaceAsked() question is about.
    enum class Question {
        Replace, ///< the copy's target exists: answer Yes or No (for a folder: merge into it)
        ReplaceEntry, ///< an entry of a folder being merged exists: any ShellCopy::EntryAnswer
    };
    Q_ENUM(Question)

    explicit ShellCopySession(QObject *parent = nullptr);
    /// Cancels a running copy; its thread ends on its own.
    ~ShellCopySession() override;

    /// Starts ShellCopy::copyInto() of \a source into \a destinationFolder.
    void copyInto(const QString &source, const QString &destinationFolder);
    /// Starts ShellCopy::copyTo() of \a source to \a target.
    void copyTo(const QString &source, const QString &target);

    /// Answers the question asked last (for Replace, Yes goes on and anything else declines).
    void answer(ShellCopy::EntryAnswer answer);
    /// Stops the copy; the target stays as it was (see the class).
    void cancel();

    /// True from the start of a copy until its finished() has been emitted.
    bool isRunning() const { return m_running; }

Q_SIGNALS:
    /// Bytes copied so far and the total, a few times a second at most.
    void progress(qint64 done, qint64 total);
    /// The copy waits for answer() before it replaces \a target.
    void replaceAsked(ShellCopySession::Question question, const QString &target);
    /// The copy ended.
    void finished(const ShellCopy::Outcome &outcome);

private:
    struct Shared;

    void start(const QString &target, std::function<ShellCopy::Outcome(const ShellCopy &)> copy);
    void finish(const ShellCopy::Outcome &outcome);

    std::shared_ptr<Shared> m_shared;
    QString m_target;
    bool m_running = false;
};

Q_DECLARE_METATYPE(ShellCopy::Outcome)
