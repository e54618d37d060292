/*
 * Runs FtpClient operations one after another on a worker thread and reports how each ended as
 * signals. Each request wraps its work in a closure and passes it to start(), which queues the
 * closure to a worker object living on m_thread. There the closure calls the blocking client, and
 * a second queued call back to this object clears m_busy and emits finished. The client's transfer
 * signals are forwarded. A cancel reaches the client through the cancel check, which stops it only
 * while m_cancellable is set. Later operations reconnect on demand with the options and directory
 * of the last open().
 */
#include "transfer/FtpSession.h"

#include <QMetaObject>

FtpSession::FtpSession(QObject *parent)
    : QObject(parent)
    , m_worker(new QObject)
{
    m_client.setObjectName(QStringLiteral("IdFTP1"));
    // Polled on the worker thread, while cancel() and start() set the flags from other threads,
    // hence the atomic loads.
    m_client.setCancelCheck([this] { return m_cancellable.load() && m_cancelRequested.load(); });
    connect(&m_client, &FtpClient::transferStarted, this, &FtpSession::transferStarted);
    connect(&m_client, &FtpClient::transferProgress, this, &FtpSession::transferProgress);
    connect(&m_client, &FtpClient::transferEnded, this, &FtpSession::transferEnded);
    // The worker gives queued closures their thread, and it is deleted on that thread once the
    // thread finishes.
    m_worker->moveToThread(&m_thread);
    connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.setObjectName(QStringLiteral("FtpSession"));
    m_thread.start();
}

FtpSession::~FtpSession()
{
    // Stops the running operation first, because quit() ends the event loop only after the current
    // closure returns; without the cancel, the wait could last until a transfer ends.
    cancel();
    m_thread.quit();
    m_thread.wait();
}

void FtpSession::cancel()
{
    m_cancelRequested.store(true);
}

void FtpSession::start(std::function<Outcome()> work)
{
    // Cleared here, on the starting thread, so that a cancel that came
    // before belongs to the operation before and one that comes after the
    // start is never lost.
    m_cancelRequested.store(false);
    m_busy = true;
    QMetaObject::invokeMethod(m_worker, [this, work = std::move(work)] {
        m_cancellable.store(true);
        const Outcome outcome = work();
        m_cancellable.store(false);
        // Queued to the session's thread after every signal of the work.
        QMetaObject::invokeMethod(this, [this, outcome] {
            m_busy = false;
            Q_EMIT finished(outcome);
        });
    });
}

FtpSession::Outcome FtpSession::failure(Result result)
{
    // A Cancel followed by a failure of another kind is that failure.
    if (m_client.wasAborted()) {
        return {Result::Cancelled, QString()};
    }
    return {result, m_client.errorString()};
}

FtpSession::Outcome FtpSession::enterAndList(const QString &directory, Result failed)
{
    if (!m_client.changeDir(directory)) {
        return failure(failed);
    }
    Q_EMIT listingStarted(m_client.currentDirectory());
    // Listings are fetched in ASCII so the server may convert line ends; send and receive switch
    // back to Binary themselves.
    m_client.setTransferType(FtpClient::TransferType::Ascii);
    const std::optional<QList<FtpListEntry>> entries = m_client.list();
    if (!entries) {
        return failure(failed);
    }
    Q_EMIT listed(m_client.currentDirectory(), *entries);
    return {Result::Done, QString()};
}

FtpSession::Outcome FtpSession::connectAndList()
{
    Q_EMIT connecting(m_options.host);
    if (!m_client.connectToHost(m_options)) {
        return failure(Result::ConnectFailed);
    }
    // A failure to enter the starting directory counts as a failed connection.
    return enterAndList(m_directory, Result::ConnectFailed);
}

FtpSession::Outcome FtpSession::ensureConnected()
{
    if (m_client.isConnected()) {
        return {Result::Done, QString()};
    }
    return connectAndList();
}

void FtpSession::open(const FtpOptions &options, const QString &directory)
{
    start([this, options, directory] {
        // Closes any earlier session before the new options and directory replace the old ones, so
        // later reconnects use these.
        m_client.disconnectFromHost();
        m_options = options;
        m_directory = directory;
        return connectAndList();
    });
}

void FtpSession::list(const QString &directory)
{
    start([this, directory] {
        // A reconnect first lists the stored starting directory, and then the requested directory
        // is entered and listed.
        if (const Outcome connected = ensureConnected(); connected.result != Result::Done) {
            return connected;
        }
        return enterAndList(directory, Result::Failed);
    });
}

void FtpSession::send(const QString &localPath, const QByteArray &remoteName)
{
    start([this, localPath, remoteName] {
        if (const Outcome connected = ensureConnected(); connected.result != Result::Done) {
            return connected;
        }
        // A cancel that came while reconnecting, or just after it, stops the operation here before
        // any upload starts.
        if (m_cancelRequested.load()) {
            return Outcome {Result::Cancelled, QString()};
        }
        m_client.setTransferType(FtpClient::TransferType::Binary);
        const bool sent = m_client.upload(localPath, remoteName);
        // The transfer is over: a cancel from now on changes nothing.
        m_cancellable.store(false);
        const bool aborted = !sent && m_client.wasAborted();
        const QString reason = m_client.errorString();
        if (sent || aborted) {
            // The listing shows what the server holds now; a failure here
            // does not change how the upload ended.
            enterAndList(m_client.currentDirectory(), Result::Failed);
        }
        if (sent) {
            return Outcome {Result::Done, QString()};
        }
        if (aborted) {
            // Only a note about an incomplete file that could not be removed.
            const qsizetype lineBreak = reason.indexOf(u'\n');
            // Passes on whatever follows the first line break of the client's error, and nothing
            // when there is no line break.
            return Outcome {Result::Cancelled, lineBreak < 0 ? QString() : reason.mid(lineBreak + 1)};
        }
        return Outcome {Result::Failed, reason};
    });
}

void FtpSession::receive(const QByteArray &remotePath, const QString &localPath, qint64 expectedSize)
{
    start([this, remotePath, localPath, expectedSize] {
        if (const Outcome connected = ensureConnected(); connected.result != Result::Done) {
            return connected;
        }
        if (m_cancelRequested.load()) {
            return Outcome {Result::Cancelled, QString()};
        }
        m_client.setTransferType(FtpClient::TransferType::Binary);
        if (m_client.download(remotePath, localPath, expectedSize)) {
            return Outcome {Result::Done, QString()};
        }
        // failure() reports an aborted download as Cancelled and any other failure with the
        // client's error.
        return failure(Result::Failed);
    });
}
