#pragma once

#include "tools/ToolRun.h"
#include "tools/ToolSession.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;
class Workbench;

/// The progress window of the CNC program tools: a borderless box with a
/// progress bar, the percentage, Cancel and the running tool's description.
/// It shows one tool run of its ToolSession at a time; Cancel (or closing
/// the window) asks the tool to stop.
class TForm_EDT_Progress : public QDialog
{
    Q_OBJECT

public:
    using Job = ToolSession::Job;
    /// What a run's caller does with its result, once the window is closed.
    using Done = std::function<void(const ToolResult &result)>;

    explicit TForm_EDT_Progress(Workbench &workbench);

    /// Shows the window modally for the whole application with
    /// \a description in its status bar and runs \a job in the session; once
    /// the run has ended and the window is closed, \a done gets the result.
    void start(const QString &description, const Job &job, Done done);

    /// True from start() until \a done has been called.
    bool isRunning() const { return m_session.isRunning(); }
    /// True once Cancel was pressed during the current run.
    bool cancelRequested() const { return m_session.cancelRequested(); }

    ToolSession &session() { return m_session; }

    /// The Cancel button: asks the running tool to stop and closes the window.
    void BitBtn3Click();

Q_SIGNALS:
    /// The window is shown and the job has started.
    void runStarted();
    /// The percentage reached (the session's report, shown by the window).
    void progressed(int percent);

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void showPercent(int percent);
    void runEnded(const ToolResult &result);
    /// Cancel by any way: the request, the window hidden, and the main window
    /// kept from input until the run has ended.
    void requestCancel();
    void holdInput();
    void releaseInput();

    Workbench &m_workbench;
    QProgressBar *m_bar;
    QLabel *m_percent;
    QPushButton *m_cancelButton;
    QStatusBar *m_statusBar;
    QLabel *m_status;
    ToolSession m_session;
    Done m_done;
    bool m_inputHeld = false;
    QPointer<QWidget> m_focusBeforeHold;
};
