/*
 * Runs one tool job at a time behind an application-modal, borderless box. start() resets the bar,
 * shows the box and starts the ToolSession. The session's progress reports are re-emitted as this
 * window's progressed signal, which drives showPercent. Its finished report leads to runEnded,
 * which hides the box, gives input back and hands the result to the stored callback once. The
 * Cancel button, closing and Escape all go through requestCancel, which hides the box and, during
 * a run, asks the session to stop and disables the main window until finished arrives.
 */
#include "tools/TForm_EDT_Progress.h"

#include "widgets/WindowPlacement.h"
#include "widgets/Workbench.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

// The dialog has no parent widget; start() centres it over the main window on each run.
TForm_EDT_Progress::TForm_EDT_Progress(Workbench &workbench)
    : QDialog(nullptr, Qt::Dialog | Qt::FramelessWindowHint)
    , m_workbench(workbench)
    , m_bar(new QProgressBar(this))
    , m_percent(new QLabel(QStringLiteral("0%"), this))
    , m_cancelButton(new QPushButton(QStringLiteral("&Cancelar"), this))
    , m_statusBar(new QStatusBar(this))
    , m_status(new QLabel(this))
{
    setObjectName(QStringLiteral("Form_EDT_Progress"));
    setWindowTitle(QStringLiteral("VORN - Transfer"));
    setWindowModality(Qt::ApplicationModal);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::Box);
    panel->setAutoFillBackground(true);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    panel->setPalette(white);

    m_bar->setObjectName(QStringLiteral("ProgressBar1"));
    // The bar spans 0 to 100, the range of the percentages showPercent receives.
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_bar->setMinimumWidth(360);
    m_percent->setObjectName(QStringLiteral("Label1"));
    m_percent->setAlignment(Qt::AlignCenter);
    m_percent->setMinimumWidth(48);
    m_cancelButton->setObjectName(QStringLiteral("BitBtn3"));
    connect(m_cancelButton, &QPushButton::clicked, this, &TForm_EDT_Progress::BitBtn3Click);

    m_statusBar->setObjectName(QStringLiteral("StatusBar1"));
    m_statusBar->setSizeGripEnabled(false);
    m_status->setObjectName(QStringLiteral("StatusText"));
    m_statusBar->addWidget(m_status, 1);

    auto *row = new QHBoxLayout;
    row->addWidget(m_bar, 1);
    row->addWidget(m_percent);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancelButton);
    buttons->addStretch(1);
    auto *inside = new QVBoxLayout(panel);
    inside->addLayout(row);
    inside->addLayout(buttons);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(panel, 1);
    column->addWidget(m_statusBar);

    // The session reports through the event queue; the window never waits on it.
    connect(&m_session, &ToolSession::progressed, this, &TForm_EDT_Progress::progressed);
    // The bar is fed from the window's own signal, so any other listener to progressed sees the
    // same percentages the bar shows.
    connect(this, &TForm_EDT_Progress::progressed, this, &TForm_EDT_Progress::showPercent);
    connect(&m_session, &ToolSession::finished, this, &TForm_EDT_Progress::runEnded);
}

void TForm_EDT_Progress::start(const QString &description, const Job &job, Done done)
{
    // A start() during a run is ignored: its job is not run and its done is never called.
    if (m_session.isRunning()) {
        return;
    }
    // The callback is stored before the session starts, so runEnded reads this run's callback and
    // not an earlier one.
    m_done = std::move(done);
    m_bar->setValue(0);
    m_percent->setText(QStringLiteral("0%"));
    m_status->setText(description);
    m_bar->setAccessibleName(description);
    setWindowTitle(description);
    // Clears a minimised or maximised state left from an earlier run.
    setWindowState(Qt::WindowNoState);
    WindowPlacement::centreOnScreen(this, m_workbench.mainWindow());
    show();
    m_session.start(job);
    Q_EMIT runStarted();
}

void TForm_EDT_Progress::runEnded(const ToolResult &result)
{
    hide();
    releaseInput();
    // m_done is moved out and cleared before the call, so a done that calls start() again keeps
    // the callback that start() stores. Input was released above, so the main window is enabled
    // while done runs.
    Done done = std::move(m_done);
    m_done = nullptr;
    if (done) {
        done(result);
    }
}

void TForm_EDT_Progress::BitBtn3Click()
{
    requestCancel();
}

void TForm_EDT_Progress::requestCancel()
{
    // The box hides even when no run is going; the session and the main window are touched only
    // during a run.
    hide();
    if (m_session.isRunning()) {
        m_session.cancel();
        holdInput();
    }
}

void TForm_EDT_Progress::holdInput()
{
    // Hidden, this window no longer keeps the user out of the main window,
    // yet the worker may still be rebuilding the text: an edit typed now
    // would be lost under the old snapshot, and a second run would share
    // this one's flag. The main window takes no input until the worker ends.
    if (m_inputHeld) {
        // A second cancel before the run ends stops here and keeps the focus saved by the first.
        return;
    }
    m_inputHeld = true;
    // Focus is saved before the main window is disabled, since disabling it takes focus from its
    // widgets.
    m_focusBeforeHold = QApplication::focusWidget();
    m_workbench.mainWindow()->setEnabled(false);
}

void TForm_EDT_Progress::releaseInput()
{
    if (!m_inputHeld) {
        return;
    }
    m_inputHeld = false;
    m_workbench.mainWindow()->setEnabled(true);
    // The QPointer reads null when that widget was destroyed in the meantime, and focus is then
    // left as it is.
    if (m_focusBeforeHold) {
        m_focusBeforeHold->setFocus();
    }
}

void TForm_EDT_Progress::showPercent(int percent)
{
    // Reports still queued when a run has ended belong to no run.
    if (!m_session.isRunning()) {
        return;
    }
    m_bar->setValue(percent);
    m_percent->setText(QString::number(percent) + u'%');
}

void TForm_EDT_Progress::closeEvent(QCloseEvent *event)
{
    // A close during a run cancels it, and the close itself still goes ahead.
    if (m_session.isRunning()) {
        requestCancel();
    }
    QDialog::closeEvent(event);
}

void TForm_EDT_Progress::reject()
{
    // QDialog calls reject on Escape; a running job is cancelled before the dialog hides.
    if (m_session.isRunning()) {
        requestCancel();
    }
    QDialog::reject();
}
