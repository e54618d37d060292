/*
 * Runs a ShellCopySession started by the caller's function while a local event loop on this thread
 * serves its signals. Progress updates the counters, questions go to message boxes and their
 * answers go back to the session, and finished stores the outcome and ends the loop. The loop
 * first runs for a short quiet period without user input. If the copy is still going after that,
 * an application-modal progress window with Cancel appears and the loop runs again until finished.
 * Failures are reported afterwards, and the outcome goes to the caller.
 */
#include "widgets/ShellCopyDialog.h"

#include "base/Messages.h"
#include "base/ShellCopy.h"
#include "base/ShellCopySession.h"
#include "i18n/Catalogue.h"
#include "widgets/MessageBoxes.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

/// A copy that takes longer than this shows its progress window.
constexpr int kQuietMilliseconds = 400;
// The bar runs from 0 to 1000, each step a thousandth of the total.
constexpr int kProgressSteps = 1000;

/// The question before \a target is replaced: for a folder, whether to copy into it.
QString replaceQuestion(const QString &target)
{
    const QFileInfo info(target);
    // A symbolic link to a folder is asked about as a replace, not a merge.
    if (info.isDir() && !info.isSymLink()) {
        return T(u"Msg.Copy.MergePrefix") + target + T(u"Msg.Copy.MergeSuffix");
    }
    return T(u"Msg.Copy.ReplacePrefix") + target + T(u"Msg.Copy.ReplaceSuffix");
}

ShellCopy::EntryAnswer entryAnswerOf(UserDialogs::Answer answer)
{
    // Only the three explicit answers map through; Ok, Cancel and Escaped all become Cancel.
    switch (answer) {
    case UserDialogs::Answer::Yes:
        return ShellCopy::EntryAnswer::Yes;
    case UserDialogs::Answer::YesToAll:
        return ShellCopy::EntryAnswer::YesToAll;
    case UserDialogs::Answer::No:
        return ShellCopy::EntryAnswer::No;
    case UserDialogs::Answer::Ok:
    case UserDialogs::Answer::Cancel:
    case UserDialogs::Answer::Escaped:
        break;
    }
    return ShellCopy::EntryAnswer::Cancel;
}

bool run(QWidget *parent, const QString &source, const std::function<void(ShellCopySession &)> &start,
         ShellCopy::Outcome *finalOutcome = nullptr)
{
    // The copy runs on a thread of its own, so that a stalled share cannot
    // freeze the program: this thread shows the progress, asks the questions
    // and takes the Cancel.
    ShellCopySession session;
    std::unique_ptr<QProgressDialog> window;
    ShellCopy::Outcome outcome;
    bool ended = false;
    qint64 done = 0;
    qint64 total = 0;
    QEventLoop loop;
    const auto showProgress = [&] {
        if (window) {
            // Clamped and scaled: done 1000 of total 4000 gives 250, and done beyond total stays
            // at 1000. A total of 0 shows 0 and avoids dividing by zero.
            window->setValue(total > 0 ? int(qMin(done, total) * kProgressSteps / total) : 0);
        }
    };
    // The loop is the context of every connection, so they end when it is destroyed on return.
    QObject::connect(&session, &ShellCopySession::progress, &loop, [&](qint64 copied, qint64 size) {
        done = copied;
        total = size;
        showProgress();
    });
    QObject::connect(&session, &ShellCopySession::replaceAsked, &loop,
                     [&](ShellCopySession::Question question, const QString &target) {
                         // A Replace question takes only Yes or No, and Esc counts as No. The
                         // other kind offers Yes to All and Cancel.
                         if (question == ShellCopySession::Question::Replace) {
                             session.answer(MessageBoxes::ask(parent, replaceQuestion(target))
                                                ? ShellCopy::EntryAnswer::Yes
                                                : ShellCopy::EntryAnswer::No);
                         } else {
                             session.answer(entryAnswerOf(MessageBoxes::askForEach(
                                 parent, T(u"Msg.Copy.ReplacePrefix") + target + T(u"Msg.Copy.ReplaceSuffix"))));
                         }
                     });
    QObject::connect(&session, &ShellCopySession::finished, &loop, [&](const ShellCopy::Outcome &result) {
        outcome = result;
        ended = true;
        loop.quit();
    });
    // Started only after every connection is made, so no early signal is missed.
    start(session);

    // A short copy ends without a window, and meanwhile nothing else is clicked.
    QTimer quiet;
    quiet.setSingleShot(true);
    QObject::connect(&quiet, &QTimer::timeout, &loop, &QEventLoop::quit);
    quiet.start(kQuietMilliseconds);
    // Either finished or the timer quits this loop; ended tells which.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    quiet.stop();
    if (!ended) {
        window = std::make_unique<QProgressDialog>(parent);
        window->setObjectName(QStringLiteral("ShellCopyProgress"));
        window->setWindowTitle(Messages::kBoxTitle.toString());
        window->setLabelText(T(u"Msg.Copy.CopyingPrefix") + QFileInfo(source).fileName()
                             + T(u"Msg.Copy.CopyingSuffix"));
        window->setCancelButtonText(T(u"Msg.Copy.Cancel"));
        // Nothing else takes input until the copy has ended.
        window->setWindowModality(Qt::ApplicationModal);
        // Auto reset and close would rewind or hide the window once the value reaches the maximum,
        // before finished arrives.
        window->setAutoClose(false);
        window->setAutoReset(false);
        // Zero shows the window at once, as the quiet period has already passed.
        window->setMinimumDuration(0);
        window->setRange(0, kProgressSteps);
        // Cancel only asks the session to stop; the loop still waits for finished, which brings
        // the outcome.
        QObject::connect(window.get(), &QProgressDialog::canceled, &session, &ShellCopySession::cancel);
        window->show();
        showProgress();
        // This run takes user input, which the modal window confines to itself.
        loop.exec();
    }
    // The window closes before any failure message appears.
    window.reset();

    // Only Failed and IntoItself are reported; the other results end silently.
    switch (outcome.result) {
    case ShellCopy::Result::Failed:
        MessageBoxes::show(
            parent, T(u"Msg.Copy.FailedPrefix") + outcome.failedPath + T(u"Msg.Copy.FailedSuffix") + outcome.reason);
        break;
    case ShellCopy::Result::IntoItself:
        MessageBoxes::show(parent,
                           T(u"Msg.Copy.FailedPrefix") + outcome.failedPath + T(u"Msg.Copy.FailedSuffix")
                               + T(u"Msg.Copy.IntoItself"));
        break;
    case ShellCopy::Result::Copied:
    case ShellCopy::Result::Declined:
    case ShellCopy::Result::Cancelled:
        break;
    }
    if (finalOutcome) {
        *finalOutcome = outcome;
    }
    // The bool is what outcome.ok() reports, whether or not finalOutcome was given.
    return outcome.ok();
}

} // namespace

namespace ShellCopyDialog {

bool copyInto(QWidget *parent, const QString &source, const QString &destinationFolder)
{
    // The lambda captures by reference; run calls it at once, while source and destinationFolder
    // are still live.
    return run(parent, source, [&](ShellCopySession &session) { session.copyInto(source, destinationFolder); });
}

bool copyTo(QWidget *parent, const QString &source, const QString &target, ShellCopy::Outcome *outcome)
{
    return run(
        parent, source, [&](ShellCopySession &session) { session.copyTo(source, target); }, outcome);
}

} // namespace ShellCopyDialog
