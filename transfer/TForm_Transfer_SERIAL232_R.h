#pragma once

#include "dnc/DncSession.h"
#include "machines/CurrentMachine.h"
#include "transfer/SerialLine.h"
#include "transfer/SerialReceiver.h"
#include "transfer/SerialWindowSettings.h"
#include "widgets/FixedDialog.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class Ribbon;
class Workbench;
class SerialLinePanel;

/// The serial receive window: receives a program the machine sends over its
/// RS-232 line, shows it while it arrives, notices when the machine has
/// finished, and saves exactly the bytes received into the machine's local
/// program directory.
///
/// With "Listen" on, the line stays open in a DncSession's listen mode: a
/// remote request is answered with the program it names from the machine's
/// program directory, and every other program the machine sends is saved
/// there under an automatic name, never over an existing file, and shown as
/// it arrives.
class TForm_Transfer_SERIAL232_R : public FixedDialog
{
    Q_OBJECT

public:
    explicit TForm_Transfer_SERIAL232_R(Workbench &workbench);
    ~TForm_Transfer_SERIAL232_R() override;

    /// Everything before the modal show: caption, the machine's line settings
    /// applied to the port and shown, the local directory, an empty
    /// destination and text, the buttons enabled. The port stays closed.
    bool prepareReceive(const CurrentMachine &machine);

    /// Where the window reads its machine's DNC profile; without one every
    /// machine has the default profile.
    void setProfileLoader(DncProfileLoader loader) { m_profileLoader = std::move(loader); }

    /// "Listen" on: keeps the line open for requests and programs; off: ends it.
    void setListening(bool on);
    bool isListening() const { return m_session.isRunning(); }

    /// "&Receive CNC File": starts a new reception.
    void BitBtn2Click();
    /// "&Save CNC File": saves the received bytes; true when saved (the window then closes).
    bool BitBtn4Click();
    /// "&Cancel": closes, first offering to save what was received.
    void BitBtn3Click();

    QString statusText() const;
    SerialLine &line() { return m_line; }
    SerialReceiver &receiver() { return m_receiver; }
    DncSession &session() { return m_session; }

public Q_SLOTS:
    void done(int result) override;
    void reject() override;

private:
    void setStatusText(const QString &text);
    void onBytesArrived(qsizetype count, const QString &text);
    void onCompleted();
    void saveLateBytes(QString path, qsizetype saved);
    void onFailed(const QString &reason);
    void setButtonsEnabled(bool enabled);
    void startListening();
    void onListenFinished(bool ok, const QString &message);
    /// Shows the box as \a on without starting or stopping anything.
    void showListening(bool on);

    CurrentMachine m_machine; ///< of the reception, for its log row
    SerialLine m_line;
    SerialReceiver m_receiver;
    SerialWindowSettings m_lineSettings;
    DncSession m_session;
    DncProfileLoader m_profileLoader;
    bool m_closeWhenStopped = false; ///< Cancel came while listening
    SerialLinePanel *m_panel;
    QLineEdit *m_directory;
    QLabel *m_destinationLabel;
    QLineEdit *m_destination;
    QGroupBox *m_textFrame;
    QPlainTextEdit *m_text;
    QCheckBox *m_listen;
    QPushButton *m_receive;
    QPushButton *m_save;
    QPushButton *m_cancel;
    QStatusBar *m_statusBar;
    QLabel *m_status;
};
