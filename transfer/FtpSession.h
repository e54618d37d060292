#pragma once

#include "transfer/FtpClient.h"
#include "transfer/FtpListing.h"
#include "transfer/TransferRecord.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

/// The FTP work of the transfer window on a thread of its own: connecting
/// and listing the machine's directory, sending one program into it and
/// receiving one from it. Operations are started from the thread the session
/// lives on, one at a time, and report by signals delivered there; finished()
/// ends each one.
///
/// cancel() stops the connecting, the listing and the transfer of the running
/// operation. Once the transfer itself is over a cancel comes too late and is
/// ignored: it never stops the refresh of the listing after an upload or the
/// removal of an incomplete upload, and it never reaches a later operation.
class FtpSession : public QObject
{
    Q_OBJECT

public:
    /// How an operation ended.
    struct Outcome
    {
        enum class Result {
            Done,
            Cancelled, ///< stopped by cancel(); nothing half-done is left
            ConnectFailed, ///< connecting, logging in or entering the directory failed
            Failed, ///< the listing or the transfer failed
        };
        Result result = Result::Failed;
        /// The reason of a failure; after a cancelled upload whose part could
        /// not be removed, the line saying so.
        QString error;

        /// How the transfer reads in the transfer log.
        TransferResult logResult() const
        {
            return result == Result::Done     ? TransferResult::Done
                : result == Result::Cancelled ? TransferResult::Cancelled
                                              : TransferResult::Failed;
        }
    };

    explicit FtpSession(QObject *parent = nullptr);
    /// Cancels a running operation and waits for its thread to end.
    ~FtpSession() override;

    /// Connects anew (closing any earlier connection) with \a options, enters
    /// \a directory and lists it.
    void open(const FtpOptions &options, const QString &directory);
    /// Enters \a directory and lists it.
    void list(const QString &directory);
    /// Uploads \a localPath as \a remoteName (the server's bytes) into the
    /// current directory, then lists that directory again, after a cancelled
    /// upload too. A connection that is not open is opened first, as open()
    /// last did.
    void send(const QString &localPath, const QByteArray &remoteName);
    /// Downloads \a remotePath (the server's bytes) to \a localPath, connecting
    /// first like send(). \a expectedSize is the progress total when the server
    /// announces none (negative: unknown).
    void receive(const QByteArray &remotePath, const QString &localPath, qint64 expectedSize);

    /// Stops the running operation's connecting, listing or transfer. May be
    /// called from any thread; without a running operation it does nothing.
    void cancel();

    /// True from the start of an operation until its finished() has been emitted.
    bool isBusy() const { return m_busy; }
    /// The client; only to be used while no operation runs.
    FtpClient &client() { return m_client; }

Q_SIGNALS:
    /// A connection is being opened to \a host (also inside send() and receive()).
    void connecting(const QString &host);
    /// A listing of \a directory was asked for: what was listed before is gone.
    void listingStarted(const QString &directory);
    /// The entries of \a directory, in the server's order.
    void listed(const QString &directory, const QList<FtpListEntry> &entries);
    void transferStarted(qint64 total, FtpClient::Direction direction);
    void transferProgress(qint64 done, qint64 total, FtpClient::Direction direction);
    void transferEnded();
    /// The operation ended.
    void finished(const FtpSession::Outcome &outcome);

private:
    using Result = Outcome::Result;

    void start(std::function<Outcome()> work);
    /// Opens the connection with the last options and enters the last directory.
    Outcome connectAndList();
    /// Enters \a directory and lists it; Done, Cancelled or \a failure.
    Outcome enterAndList(const QString &directory, Result failure);
    /// Reconnects when the connection is not open; Done when it is open.
    Outcome ensureConnected();
    Outcome failure(Result result);

    FtpClient m_client;
    QThread m_thread;
    QObject *m_worker; ///< lives on m_thread; operations run in its events
    FtpOptions m_options; ///< written by open() before the work is queued, read by the work
    QString m_directory;
    std::atomic<bool> m_cancelRequested {false};
    std::atomic<bool> m_cancellable {false}; ///< whether a cancel may stop the client's present run
    bool m_busy = false;
};

Q_DECLARE_METATYPE(FtpSession::Outcome)
