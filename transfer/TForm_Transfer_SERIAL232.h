#pragma once

#include "dnc/DncSession.h"
#include "machines/CurrentMachine.h"
#include "transfer/SerialLine.h"
#include "transfer/SerialSender.h"
#include "transfer/SerialWindowSettings.h"
#include "widgets/FixedDialog.h"

#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class Ribbon;
class Workbench;
class SerialLinePanel;
class QThread;
struct ProgramCheckReport;

/// The serial send window: shows the line settings of the current machine
/// and sends one program file over its RS-232 line with progress and Cancel.
/// The send runs on the port's events; the window stays responsive while the
/// machine holds the line, for as long as it does.
///
/// A machine with a DNC line profile of its own (drip-feed, framing, pacing),
/// or a send that starts at a later line after a tool break, goes through a
/// DncSession instead, with progress in lines and bytes. When the profile
/// names a character set or a longest line, the program is checked first (on
/// a thread of its own) and the operator decides whether it goes anyway.
class TForm_Transfer_SERIAL232 : public FixedDialog
{
    Q_OBJECT

public:
    /// \a settings gives the help directory and the settings file that maps
    /// port names to devices.
    explicit TForm_Transfer_SERIAL232(Workbench &workbench);
    ~TForm_Transfer_SERIAL232() override;

    /// Everything before the modal show: caption, the machine's line settings
    /// applied to the port and shown, the source file, the send button and the
    /// progress reset. False when \a file is not an existing file.
    bool prepareSend(const CurrentMachine &machine, const QString &file);

    /// Where the window reads its machine's DNC profile; without one every
    /// machine has the default profile.
    void setProfileLoader(DncProfileLoader loader) { m_profileLoader = std::move(loader); }

    /// "&Transfer CNC File": checks the program when the profile asks for it,
    /// then opens the port and starts sending the source file.
    void BitBtn1Click();
    /// "&Cancel": stops a running send (which then reports and closes), or closes.
    void BitBtn3Click();

    QString statusText() const;
    bool isSending() const { return m_sender.isRunning() || m_session.isRunning(); }
    /// True while the pre-send check runs.
    bool isChecking() const { return m_check != nullptr; }
    SerialLine &line() { return m_line; }
    SerialSender &sender() { return m_sender; }
    DncSession &session() { return m_session; }

public Q_SLOTS:
    void done(int result) override;
    void reject() override;

private:
    void setStatusText(const QString &text);
    void showProgress(qint64 sent, qint64 total);
    void resetProgress();
    void onFinished();
    void onCancelled();
    void onFailed(const QString &reason);
    void reportSent(const LineErrorCounts &errors);

    /// The send starts at this line; nothing (and a message) when the field holds no line number.
    std::optional<qint64> startLine();
    void startCheck();
    /// Waits for the check's thread and lets it go.
    void endCheck();
    void onChecked(const ProgramCheckReport &report);
    void startSend();
    void startDncSend();
    void showDncProgress(const DncSendProgress &progress);
    void showDncStatus();
    void onDncFinished(bool ok, const QString &message);

    SerialLine m_line;
    SerialSender m_sender;
    SerialWindowSettings m_lineSettings;
    DncSession m_session;
    DncProfileLoader m_profileLoader;
    DncProfile m_profile;
    std::optional<QString> m_profileError; ///< the register could not give the profile
    SerialLinePanel *m_panel;
    QLineEdit *m_origin;
    QLineEdit *m_startLine;
    QWidget *m_progressPanel;
    QProgressBar *m_bar;
    QLabel *m_percent;
    QPushButton *m_send;
    QPushButton *m_cancel;
    QStatusBar *m_statusBar;
    QLabel *m_status;
    QString m_sendingPath;
    qint64 m_fromLine = 1;
    CurrentMachine m_machine; ///< of the send, for its log row
    QThread *m_check = nullptr; ///< the pre-send check while it runs
    int m_checkRun = 0; ///< counts the checks, so that a late finished() of an old one is ignored
    bool m_checkAbandoned = false; ///< Cancel came while the check ran
    bool m_waiting = false; ///< the machine holds the line
    DncSendProgress m_dncProgress;
    LineErrorCounts m_dncErrors;
    TransferResult m_dncResult = TransferResult::Failed;
};
