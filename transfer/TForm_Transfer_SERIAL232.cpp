#include "transfer/TForm_Transfer_SERIAL232.h"

#include "base/ProgramSettings.h"
#include "dnc/DncMachines.h"
#include "dnc/ProgramCheck.h"
#include "i18n/Catalogue.h"
#include "machines/CurrentMachine.h"
#include "transfer/SerialLinePanel.h"
#include "transfer/TransferLog.h"
#include "widgets/HelpPages.h"
#include "widgets/MessageBoxes.h"
#include "widgets/Ribbon.h"
#include "widgets/WindowPlacement.h"
#include "widgets/Workbench.h"

#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>
#include <memory>

namespace {

/// The findings a question lists; the rest are counted. The check reports far
/// more, but a box taller than the screen helps nobody.
constexpr int kFindingsAsked = 20;

/// True when \a profile asks for the pre-send check.
bool wantsCheck(const DncProfile &profile)
{
    // For example, a profile with no character-set rule and a maximum line length of 0 skips the
    // check.
    return profile.characterSet != DncCharacterSet::None || profile.maxLineLength > 0;
}

} // namespace

// The line starts without flow control; the panel is given it, shows its settings and holds the
// fields added below.
TForm_Transfer_SERIAL232::TForm_Transfer_SERIAL232(Workbench &workbench)
    : FixedDialog(workbench, QStringLiteral("Form_Transfer_SERIAL232"),
                  QStringLiteral("VORN Transfer - Vs.2.3.0 - Transferir Programa"), QStringLiteral("func03.4.3.html"))
    , m_line(SerialFlow::None)
    , m_panel(new SerialLinePanel(m_line, this))
    , m_progressPanel(new QWidget(this))
    , m_bar(new QProgressBar(m_progressPanel))
    , m_percent(new QLabel(QStringLiteral("0%"), m_progressPanel))
    , m_send(new QPushButton(QStringLiteral("&Transferir Arquivo CNC"), this))
    , m_cancel(new QPushButton(QStringLiteral("&Cancelar"), this))
    , m_statusBar(new QStatusBar(this))
    , m_status(new QLabel(this))
{

    // The panel adds a labelled field to its own layout and returns the edit.
    m_origin
        = m_panel->addField(QStringLiteral("Label7"), QStringLiteral("Arquivo CNC Origem :"), QStringLiteral("Edit7"));
    m_origin->setMinimumWidth(360);
    // A restart after a tool break goes on from a later line.
    m_startLine
        = m_panel->addField(QStringLiteral("Label15"), QStringLiteral("Iniciar na linha :"), QStringLiteral("Edit15"));
    // Editable so that a later line can be typed; the validator allows 1 up to the largest int.
    m_startLine->setReadOnly(false);
    m_startLine->setValidator(new QIntValidator(1, std::numeric_limits<int>::max(), m_startLine));

    m_progressPanel->setObjectName(QStringLiteral("Panel1"));
    m_bar->setObjectName(QStringLiteral("ProgressBar1"));
    m_bar->setMinimum(0);
    // The percentage is shown in the separate label instead.
    m_bar->setTextVisible(false);
    m_percent->setObjectName(QStringLiteral("Label14"));
    m_percent->setMinimumWidth(48);
    auto *progressRow = new QHBoxLayout(m_progressPanel);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->addWidget(m_bar, 1);
    progressRow->addWidget(m_percent);

    m_send->setObjectName(QStringLiteral("BitBtn1"));
    // Default, so Enter starts the send.
    m_send->setDefault(true);
    m_cancel->setObjectName(QStringLiteral("BitBtn3"));
    connect(m_send, &QPushButton::clicked, this, &TForm_Transfer_SERIAL232::BitBtn1Click);
    connect(m_cancel, &QPushButton::clicked, this, &TForm_Transfer_SERIAL232::BitBtn3Click);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_send);
    buttons->addWidget(m_cancel);

    m_statusBar->setObjectName(QStringLiteral("StatusBar1"));
    m_statusBar->setSizeGripEnabled(false);
    m_status->setObjectName(QStringLiteral("StatusText"));
    m_statusBar->addWidget(m_status, 1);

    auto *column = new QVBoxLayout(this);
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->addWidget(ribbon());
    column->addWidget(m_panel);
    column->addWidget(m_progressPanel);
    column->addLayout(buttons);
    column->addWidget(m_statusBar);

    connect(&m_sender, &SerialSender::progressed, this, &TForm_Transfer_SERIAL232::showProgress);
    connect(&m_sender, &SerialSender::receivedDiscarded, this,
            [this](qint64 count) { setStatusText(T(u"Msg.Serial.ReceivedData") + QString::number(count)); });
    connect(&m_sender, &SerialSender::waitingForMachine, this, [this](bool waiting) {
        // Only the sending text gets the path and the closing quote: the concatenation belongs to
        // the second branch of the conditional.
        setStatusText(waiting ? T(u"Msg.Serial.WaitingForMachine") : T(u"Msg.Serial.Sending") + m_sendingPath + u'"');
    });
    connect(&m_sender, &SerialSender::lineErrorsCounted, this, [this](const LineErrorCounts &counts) {
        setStatusText(T(u"Msg.Serial.StatusLineErrors") + counts.text());
    });
    connect(&m_sender, &SerialSender::finished, this, &TForm_Transfer_SERIAL232::onFinished);
    connect(&m_sender, &SerialSender::cancelled, this, &TForm_Transfer_SERIAL232::onCancelled);
    connect(&m_sender, &SerialSender::failed, this, &TForm_Transfer_SERIAL232::onFailed);

    // The session's signals store the progress, waiting state, error counts and result, which
    // showDncStatus and onDncFinished read later.
    connect(&m_session, &DncSession::sendProgress, this, &TForm_Transfer_SERIAL232::showDncProgress);
    connect(&m_session, &DncSession::waitingForMachine, this, [this](bool waiting) {
        m_waiting = waiting;
        showDncStatus();
    });
    connect(&m_session, &DncSession::lineErrorsCounted, this, [this](const LineErrorCounts &counts) {
        m_dncErrors = counts;
        setStatusText(T(u"Msg.Serial.StatusLineErrors") + counts.text());
    });
    connect(&m_session, &DncSession::transferEnded, this,
            [this](const TransferRecord &record) { m_dncResult = record.result; });
    connect(&m_session, &DncSession::finished, this, &TForm_Transfer_SERIAL232::onDncFinished);
    resetProgress();
}

TForm_Transfer_SERIAL232::~TForm_Transfer_SERIAL232()
{
    // The window disconnects first, so cancelling during destruction cannot call back into a
    // half-destroyed window. Then it cancels the sender, closes the port and waits for any check
    // thread.
    disconnect(&m_sender, nullptr, this, nullptr);
    disconnect(&m_session, nullptr, this, nullptr);
    m_sender.cancel();
    m_line.close();
    endCheck();
}

// Blocks until the check thread has returned, then deletes it. Raising m_checkRun gives that
// thread's queued finished handler an old run number, so it returns without acting.
void TForm_Transfer_SERIAL232::endCheck()
{
    if (m_check) {
        m_check->wait();
        delete m_check;
        m_check = nullptr;
        ++m_checkRun; // its finished() may still be on its way
    }
}

bool TForm_Transfer_SERIAL232::prepareSend(const CurrentMachine &machine, const QString &file)
{
    // A window used before may still have a send, a session or a check running; each is stopped
    // before reuse.
    m_sender.cancel();
    m_line.close();
    m_session.stop();
    endCheck(); // a check abandoned by Cancel may still be reading
    ribbon()->setCaption(T(u"Form_Transfer_SERIAL232.Ribbon1"));
    m_machine = machine;
    // Starts from the default profile. A loader failure puts the default back and keeps the error,
    // and BitBtn1Click then refuses to send.
    m_profile = DncProfile();
    m_profileError.reset();
    QString profileError;
    // Without a loader the default profile stays and no error is recorded.
    if (m_profileLoader && !m_profileLoader(machine, m_profile, &profileError)) {
        m_profile = DncProfile();
        m_profileError = profileError;
    }
    m_startLine->setText(QStringLiteral("1"));
    m_lineSettings.apply(machine);
    // The device path is built from the port name and the transfer ini path.
    m_line.configure(
        m_lineSettings.port,
        SerialPortSettings::devicePath(m_lineSettings.port.portName, m_workbench.settings().transferIniPath()));
    m_panel->showSettings(m_lineSettings);
    m_origin->setText(file);
    m_send->setVisible(true);
    m_send->setEnabled(true);
    m_cancel->setEnabled(true);
    m_progressPanel->setVisible(true);
    resetProgress();
    setStatusText(QString());
    // The result starts as Rejected, so closing the window without a completed send counts as
    // rejected.
    setResult(QDialog::Rejected);
    placeForShowing();
    // False when the origin is not an existing regular file; the window is filled in either case.
    return QFileInfo(file).isFile();
}

void TForm_Transfer_SERIAL232::BitBtn1Click()
{
    // Ignored while a send or a check runs.
    if (isSending() || m_check) {
        return;
    }
    if (m_profileError) {
        // Sending with the default profile could flood a drip-fed machine.
        MessageBoxes::showStandardError(this, *m_profileError);
        return;
    }
    // No value means startLine has already said why.
    const std::optional<qint64> from = startLine();
    if (!from) {
        return;
    }
    m_fromLine = *from;
    // The path in the field at this moment is the one checked and sent.
    m_sendingPath = m_origin->text();
    if (wantsCheck(m_profile)) {
        startCheck();
        return;
    }
    startSend();
}

std::optional<qint64> TForm_Transfer_SERIAL232::startLine()
{
    bool ok = false;
    // For example, " 12 " gives 12, while an empty field, "0" or "-3" is refused with a message.
    const qint64 line = m_startLine->text().trimmed().toLongLong(&ok);
    if (!ok || line < 1) {
        MessageBoxes::show(this, T(u"Msg.Serial.StartLineInvalid"));
        m_startLine->setFocus();
        return std::nullopt;
    }
    return line;
}

void TForm_Transfer_SERIAL232::startCheck()
{
    m_send->setEnabled(false);
    m_checkAbandoned = false;
    setStatusText(T(u"Msg.Serial.Checking"));
    // A program of hundreds of megabytes takes a while to read: the window stays responsive.
    auto report = std::make_shared<ProgramCheckReport>();
    // The lambda takes copies of the path, profile and port, so the thread does not read the
    // window's members. The shared report outlives both the thread and the handler.
    m_check = QThread::create([report, path = m_sendingPath, profile = m_profile, port = m_lineSettings.port] {
        *report = checkProgram(path, profile, port);
    });
    // Each check takes a new run number. After endCheck raises m_checkRun, from prepareSend or the
    // destructor, the old thread's queued finished sees a mismatch and returns.
    connect(m_check, &QThread::finished, this, [this, report, run = ++m_checkRun] {
        if (run != m_checkRun || !m_check) {
            return; // a check that prepareSend or Cancel has let go of
        }
        endCheck();
        // Cancel during the check sets m_checkAbandoned, and the report is then dropped without
        // asking.
        if (!m_checkAbandoned) {
            onChecked(*report);
        }
    });
    m_check->start();
}

void TForm_Transfer_SERIAL232::onChecked(const ProgramCheckReport &report)
{
    m_send->setEnabled(true);
    setStatusText(QString());
    // A read error stops the send, with the button on again.
    if (!report.error.isEmpty()) {
        MessageBoxes::showStandardError(this, report.error);
        return;
    }
    // A report with no findings and no warnings goes straight to sending, without a question.
    if (report.findingCount == 0 && report.warnings.isEmpty()) {
        startSend();
        return;
    }
    QStringList lines;
    // The summary and at most kFindingsAsked finding texts come first; each warning follows after
    // a blank line.
    if (report.findingCount > 0) {
        lines.append(report.summary());
        lines.append(report.findingTexts(kFindingsAsked));
    }
    for (const QString &warning : report.warnings) {
        lines.append(QString());
        lines.append(warning);
    }
    // The closing question depends on whether there are findings or only warnings.
    const QString question = T(u"Msg.Serial.CheckQuestionPrefix") + lines.join(u'\n')
        + (report.findingCount > 0 ? T(u"Msg.Serial.CheckQuestionSuffix") : T(u"Msg.Serial.AdviceQuestionSuffix"));
    if (!MessageBoxes::ask(this, question)) {
        // A refusal leaves the window open, with the status saying nothing was sent.
        setStatusText(T(u"Msg.Serial.StatusNotSent"));
        return;
    }
    startSend();
}

void TForm_Transfer_SERIAL232::startSend()
{
    if (!m_profile.isDefault() || m_fromLine > 1) {
        startDncSend();
        return;
    }
    m_send->setEnabled(false);
    if (!m_line.open()) {
        // The send button stays off: the settings must be put right in the register first.
        MessageBoxes::showStandardError(this, m_line.errorString());
        return;
    }
    m_panel->refreshLamps();
    // Read from the field again just before the send.
    m_sendingPath = m_origin->text();
    setStatusText(T(u"Msg.Serial.Sending") + m_sendingPath + u'"');
    if (!m_sender.start(m_line.port(), m_sendingPath)) {
        // The port is closed again after a failed start, and the send button stays off.
        m_line.close();
        MessageBoxes::showStandardError(this, m_sender.errorString());
    }
}

void TForm_Transfer_SERIAL232::startDncSend()
{
    // Resets the state that the session's signals fill. The result starts as Failed, so a finish
    // without transferEnded counts as a failure.
    m_send->setEnabled(false);
    m_waiting = false;
    m_dncProgress = DncSendProgress();
    m_dncErrors = LineErrorCounts();
    m_dncResult = TransferResult::Failed;
    // setupFor builds the line setup from the machine, the profile and the ini path.
    const DncLineSetup setup = DncMachines::setupFor(m_machine, m_profile, m_workbench.settings().transferIniPath());
    setStatusText(T(u"Msg.Serial.Sending") + m_sendingPath + u'"');
    if (!m_session.startSend(setup, m_sendingPath, m_fromLine)) {
        // Nothing went: the profile or the file is to be put right first.
        m_send->setEnabled(true);
        setStatusText(QString());
        MessageBoxes::showStandardError(this, m_session.errorString());
    }
}

void TForm_Transfer_SERIAL232::showDncProgress(const DncSendProgress &progress)
{
    m_dncProgress = progress;
    // The bar follows the file's bytes; the status bar adds the line and the bytes within it.
    showProgress(progress.fileBytes, progress.fileSize);
    showDncStatus();
}

void TForm_Transfer_SERIAL232::showDncStatus()
{
    const QString what
        = m_waiting ? T(u"Msg.Serial.WaitingForMachine") : T(u"Msg.Serial.Sending") + m_sendingPath + u'"';
    const QString where = m_dncProgress.line > 0 ? T(u"Msg.Serial.ProgressLine") + QString::number(m_dncProgress.line)
            + T(u"Msg.Serial.ProgressBytes") + QString::number(m_dncProgress.lineBytes)
                                                 : QString();
    setStatusText(what + where);
}

void TForm_Transfer_SERIAL232::onDncFinished(bool ok, const QString &message)
{
    // The session has written the transfer's log row.
    if (ok) {
        // The counts come from the lineErrorsCounted signal stored above.
        reportSent(m_dncErrors);
        return;
    }
    m_send->setEnabled(true);
    resetProgress();
    if (m_dncResult == TransferResult::Cancelled) {
        setStatusText(T(u"Msg.Serial.StatusCancelled"));
        MessageBoxes::show(this, T(u"Msg.Transfer.Cancelled"));
    } else {
        // The window closes: the reason goes with the box, not only to the status bar.
        setStatusText(message);
        MessageBoxes::show(this, T(u"Msg.Serial.Failure") + u"\n\n" + message, MessageKind::Error);
    }
    // Calls QDialog::reject directly; the override would go back through BitBtn3Click.
    QDialog::reject();
}

void TForm_Transfer_SERIAL232::BitBtn3Click()
{
    // Checked in this order: plain sender, DNC session, then check. The first two close the window
    // through their own end handlers.
    if (m_sender.isRunning()) {
        m_sender.cancel(); // reports and closes the window
    } else if (m_session.isRunning()) {
        m_session.stop(); // reports and closes the window when the line is let go
    } else if (m_check) {
        // The check ends on its own; nothing was sent.
        m_checkAbandoned = true;
        m_send->setEnabled(true);
        setStatusText(QString());
        QDialog::reject();
    } else {
        QDialog::reject();
    }
}

void TForm_Transfer_SERIAL232::reject()
{
    // Escape and closing the window come here, so a running send is stopped rather than left
    // behind.
    BitBtn3Click();
}

void TForm_Transfer_SERIAL232::done(int result)
{
    // Every way out leaves the port closed.
    m_line.close();
    m_session.stop();
    QDialog::done(result);
}

void TForm_Transfer_SERIAL232::onFinished()
{
    m_line.close();
    // The error text goes into the log row only when some line errors were counted; no byte count
    // is passed here.
    TransferLog::writeFor(m_machine, TransferDirection::Send, m_sendingPath, TransferResult::Done,
                          m_sender.lineErrors().any() ? m_sender.lineErrors().text() : QString());
    reportSent(m_sender.lineErrors());
}

void TForm_Transfer_SERIAL232::reportSent(const LineErrorCounts &errors)
{
    // Both paths end here after a success; accept() closes the window as Accepted.
    m_send->setEnabled(true);
    if (errors.any()) {
        // The machine's XON and XOFF come in over the line that counted the errors.
        setStatusText(T(u"Msg.Serial.StatusLineErrors") + errors.text());
        MessageBoxes::show(this,
                           T(u"Msg.Serial.SentWithErrorsPrefix") + m_sendingPath + T(u"Msg.Serial.SentWithErrorsMiddle")
                               + errors.text() + T(u"Msg.Serial.SentWithErrorsSuffix"));
    } else {
        setStatusText(T(u"Msg.Serial.StatusSentPrefix") + m_sendingPath + T(u"Msg.Serial.StatusSentSuffix"));
        MessageBoxes::show(this, T(u"Msg.Serial.SentPrefix") + m_sendingPath + T(u"Msg.Serial.SentSuffix"));
    }
    resetProgress();
    accept();
}

void TForm_Transfer_SERIAL232::onCancelled()
{
    m_line.close();
    // A cancelled row records the bytes sent so far.
    TransferLog::writeFor(m_machine, TransferDirection::Send, m_sendingPath, TransferResult::Cancelled,
                          T(u"Msg.Transfer.Cancelled"), m_sender.sentBytes());
    setStatusText(T(u"Msg.Serial.StatusCancelled"));
    MessageBoxes::show(this, T(u"Msg.Transfer.Cancelled"));
    resetProgress();
    QDialog::reject();
}

void TForm_Transfer_SERIAL232::onFailed(const QString &reason)
{
    m_line.close();
    // A failed row records the reason and the bytes sent so far; the box shows only the generic
    // failure text.
    TransferLog::writeFor(m_machine, TransferDirection::Send, m_sendingPath, TransferResult::Failed, reason,
                          m_sender.sentBytes());
    setStatusText(reason);
    MessageBoxes::show(this, T(u"Msg.Serial.Failure"), MessageKind::Error);
    resetProgress();
    QDialog::reject();
}

void TForm_Transfer_SERIAL232::showProgress(qint64 sent, qint64 total)
{
    // A bar counts in int: files beyond its range are shown in larger units.
    qint64 unit = 1;
    // For example, a total of 5,000,000,000 is too large for an int: the unit doubles to 2, which
    // still gives 2,500,000,000, then to 4, giving a maximum of 1,250,000,000 with the value
    // sent/4. A total of 0 keeps the unit at 1 and the maximum at 0.
    while (total / unit > std::numeric_limits<int>::max()) {
        unit *= 2;
    }
    m_bar->setMaximum(int(total / unit));
    m_bar->setValue(int(sent / unit));
    // The percentage comes from the byte counts themselves, not from the scaled bar.
    m_percent->setText(QString::number(SerialSender::percent(sent, total)) + u'%');
}

void TForm_Transfer_SERIAL232::resetProgress()
{
    // Only the value and the label are reset; the maximum stays until the next progress.
    m_bar->setValue(0);
    m_percent->setText(QStringLiteral("0%"));
}

QString TForm_Transfer_SERIAL232::statusText() const
{
    return m_status->text();
}

void TForm_Transfer_SERIAL232::setStatusText(const QString &text)
{
    m_status->setText(text);
}
