#pragma once

#include "machines/CurrentMachine.h"
#include "transfer/FtpClient.h"
#include "transfer/FtpSession.h"
#include "transfer/TransferPaths.h"
#include "widgets/FixedDialog.h"

#include <QHash>

#include <functional>
#include <initializer_list>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTreeWidget;
class Ribbon;
class Workbench;

/// The FTP transfer window: sends one program into a machine's FTP directory
/// under a name the user may change, or receives one chosen from that
/// directory's listing into the machine's program directory.
///
/// The FTP work runs in an FtpSession on a thread of its own while the window
/// keeps handling its events, so that Cancel stops connecting, listing and
/// transferring alike; the window only starts the session's operations and
/// shows what they report. The window owns the session and its client.
class TForm_Transfer_FTP : public FixedDialog
{
    Q_OBJECT

public:
    /// \a helpDir gives the help directory of the current language, ending in "/".
    explicit TForm_Transfer_FTP(Workbench &workbench);
    ~TForm_Transfer_FTP() override;

    /// Fills the window for sending \a file to \a machine, connects anew and
    /// lists the machine's FTP directory. On failure reports why and returns
    /// false: the window is then not to be shown.
    bool prepareSend(const CurrentMachine &machine, const QString &file);

    /// The same for receiving a program from \a machine into its program directory.
    bool prepareReceive(const CurrentMachine &machine);

    /// Connects the client anew (any earlier connection is closed) and lists
    /// \a directory. False with the reason in connectError().
    bool FUNC_Conectar_FTP(const QString &user, const QString &password, const QString &host, const QString &directory,
                           const QString &port);

    /// Enters \a directory on the server and fills the listing with its files.
    bool ChangeDir(const QString &directory);

    /// "&Transfer CNC File": uploads the program.
    void BitBtn1Click();
    /// "&Receive CNC File": downloads the chosen program.
    void BitBtn2Click();
    /// "&Cancel": stops a running transfer, or closes the window.
    void BitBtn3Click();
    /// "&Select File" (and a double click in the listing): takes the selected
    /// row as the file to receive. Does nothing in send mode.
    void BitBtn4Click();

    /// False for send, true for receive.
    bool FtpReceiveMode() const { return m_receiveMode; }
    /// True while an upload or download runs.
    bool isTransferring() const { return m_transferring; }
    /// The session's client; only to be used while nothing runs.
    FtpClient &IdFTP1() { return m_session.client(); }
    /// Why the last connection or listing failed.
    QString connectError() const { return m_connectError; }
    /// The status bar's text.
    QString statusText() const;

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool prepare(const CurrentMachine &machine, const QString &file, bool receive);
    /// Starts a session operation with \a start and handles the window's
    /// events until it has finished, user input only when \a userInput.
    FtpSession::Outcome runSession(const std::function<void()> &start, bool userInput);
    void showConnectFailure();
    /// Shows how a send or receive ended: \a status and \a message after a
    /// success, "Operation Cancelled." after a cancel (both close the window
    /// with \a buttons enabled again), \a failure with the reason after a
    /// failure (the window stays open unless Cancel was pressed meanwhile).
    void endTransfer(const FtpSession::Outcome &outcome, std::initializer_list<QPushButton *> buttons,
                     const QString &failure, const QString &status, const QString &message);
    void setStatus(const QString &text);
    void onListed(const QString &directory, const QList<FtpListEntry> &entries);
    /// The server's bytes for a remote file named \a name in the listing (as
    /// listed when it is there, else its UTF-8 form).
    QByteArray remoteNameOf(const QString &name) const;
    void onTransferStarted(qint64 total, FtpClient::Direction direction);
    void onTransferProgress(qint64 done, qint64 total, FtpClient::Direction direction);
    void onTransferEnded();
    void showPosition(qint64 position);

    CurrentMachine m_machine; ///< of the transfer, for its log row
    FtpSession m_session;
    QString m_ftpDirectory; ///< normalised
    bool m_receiveMode = false;
    bool m_transferring = false;
    bool m_cancelFlag = false;
    QString m_connectError;
    qint64 m_progressMax = 0;
    QHash<QByteArray, qint64> m_remoteSizes; ///< bytes of each listed file, by remote path (the server's bytes)
    QString m_chosenOrigin; ///< "CNC File Origin :" as "&Select File" set it
    QByteArray m_chosenRemote; ///< the server's bytes for that path

    QLabel *m_directoryLabel;
    QLineEdit *m_number;
    QLineEdit *m_description;
    QLineEdit *m_host;
    QLineEdit *m_user;
    QLineEdit *m_directory;
    QLineEdit *m_origin;
    QLineEdit *m_destination;
    QTreeWidget *m_list;
    QProgressBar *m_progress;
    QLabel *m_percent;
    QStatusBar *m_status;
    QPushButton *m_send;
    QPushButton *m_receive;
    QPushButton *m_cancel;
    QPushButton *m_select;
};
