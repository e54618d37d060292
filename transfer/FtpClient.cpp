/*
 * Runs FTP operations through libcurl in active mode over IPv4. A Session keeps one easy handle
 * and one multi handle across operations, so the login connection is reused. startSession, through
 * connectToHost or testConnection, must come first; the other operations fail with a not-connected
 * message until a Session exists. Each operation fills a Transfer and hands it to run, which
 * drives the multi loop while callbacks move data and report progress. abort sets a flag under a
 * lock and wakes the poll; run clears that flag at its start and end. Errors reach m_error through
 * fail.
 */
#include "transfer/FtpClient.h"

#include "i18n/Catalogue.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <curl/curl.h>

namespace {

void initialiseCurl()
{
    // Once per process, before the first handle; thread-safe as a static.
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    Q_UNUSED(initialised);
}

/// Line breaks in a value would let it add commands of its own to the session.
bool hasControlCharacter(const QString &text)
{
    // Tab (0x09) also counts, since every code below 0x20 is rejected, as is DEL (0x7f).
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return true;
        }
    }
    return false;
}

bool hasControlByte(const QByteArray &bytes)
{
    for (const char c : bytes) {
        // The cast makes bytes from 0x80 upward, such as UTF-8 or other 8-bit names, pass instead
        // of reading as negative chars below 0x20.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return true;
        }
    }
    return false;
}

bool isErrorReply(const QByteArray &reply)
{
    // FTP reply codes starting with 4 or 5 mean failure: "550 No such file" is an error reply,
    // "226 Transfer complete" is not.
    return reply.size() >= 3 && (reply.at(0) == '4' || reply.at(0) == '5');
}

/// How often a running transfer reports its byte count.
constexpr qint64 kProgressIntervalMs = 50;
/// How long the transfer loop sleeps at most before it looks at abort() again.
constexpr int kPollMs = 100;

} // namespace

struct FtpClient::Session
{
    // The single easy handle reused by every run; run resets the options that differ between
    // operations each time.
    CURL *curl = nullptr;
    CURLM *multi = nullptr; ///< owns the connection kept between operations
    QByteArray url; ///< the server's root, "ftp://host:port/"
    QByteArray lastReply; ///< the server's last reply line
    // Filled by libcurl with its own message for the last failure; run empties it before each
    // operation.
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~Session()
    {
        if (curl) {
            curl_easy_cleanup(curl);
        }
        if (multi) {
            curl_multi_cleanup(multi); // says goodbye on the kept connection
        }
    }

    /// libcurl hands every FTP server reply line to the header callback.
    static size_t onReply(char *data, size_t size, size_t count, void *userData)
    {
        auto *session = static_cast<Session *>(userData);
        // Only the last non-empty line is kept, so reason() sees the reply that ended the
        // operation.
        const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
        if (!line.isEmpty()) {
            session->lastReply = line;
        }
        // Returning the full count keeps libcurl going; a different count would make it stop the
        // transfer.
        return size * count;
    }

    /// The server's error reply, or libcurl's own words for \a code.
    QString reason(CURLcode code) const
    {
        // The server's 4xx or 5xx reply wins over libcurl's text because it names the cause on the
        // server side.
        if (isErrorReply(lastReply)) {
            return QString::fromUtf8(lastReply);
        }
        if (errorBuffer[0] != '\0') {
            return QString::fromUtf8(errorBuffer);
        }
        return QString::fromUtf8(curl_easy_strerror(code));
    }
};

/// One operation on the session: what to send, where the bytes go, and its progress.
struct FtpClient::Transfer
{
    enum class Kind { Command, List, Upload, Download };

    FtpClient *client = nullptr;
    Kind kind = Kind::Command;
    bool abortable = true;
    QByteArray url;
    curl_slist *commands = nullptr; ///< run before the transfer (Command only)
    QFile *source = nullptr;
    QSaveFile *target = nullptr;
    QByteArray listing;
    // -1 means the size is unknown.
    qint64 total = -1;
    qint64 done = 0;
    // Starts at -1, so the first report goes out even when nothing has moved yet.
    qint64 reported = -1;
    bool readStarted = false; ///< the server accepted the upload and asked for data
    QString localError; ///< a local file that could not be read or written
    QElapsedTimer sinceReport;

    bool reportsProgress() const { return kind == Kind::Upload || kind == Kind::Download; }
    Direction direction() const { return kind == Kind::Upload ? Direction::Sending : Direction::Receiving; }

    void report(bool force)
    {
        // Only uploads and downloads report, and only when the byte count changed since the last
        // report.
        if (!reportsProgress() || done == reported) {
            return;
        }
        // Throttles to one signal per 50 ms; force, used at the end of a run, sends the final
        // count at once.
        if (force || !sinceReport.isValid() || sinceReport.elapsed() >= kProgressIntervalMs) {
            reported = done;
            sinceReport.start();
            Q_EMIT client->transferProgress(done, total, direction());
        }
    }

    static size_t onWrite(char *data, size_t size, size_t count, void *userData)
    {
        auto *transfer = static_cast<Transfer *>(userData);
        const qsizetype bytes = qsizetype(size * count);
        // Data for a download goes to the target file; for any other kind it is collected as
        // listing text.
        if (transfer->kind == Kind::Download) {
            if (transfer->target->write(data, bytes) != bytes) {
                transfer->localError = transfer->target->errorString();
                // Returning 0 makes libcurl end the transfer with a write error; localError tells
                // run that the local file is at fault.
                return 0;
            }
        } else {
            transfer->listing.append(data, bytes);
        }
        return size_t(bytes);
    }

    static size_t onRead(char *buffer, size_t size, size_t count, void *userData)
    {
        auto *transfer = static_cast<Transfer *>(userData);
        // Marks that the server accepted the upload and asked for data, which decides whether
        // upload must delete a partial file.
        transfer->readStarted = true;
        const qint64 bytes = transfer->source->read(buffer, qint64(size * count));
        if (bytes < 0) {
            transfer->localError = transfer->source->errorString();
            // The abort code makes libcurl stop as if cancelled; run tells the two apart because
            // localError is set.
            return CURL_READFUNC_ABORT;
        }
        return size_t(bytes);
    }

    static int onProgress(void *userData, curl_off_t downTotal, curl_off_t downNow, curl_off_t, curl_off_t upNow)
    {
        auto *transfer = static_cast<Transfer *>(userData);
        // A non-zero return makes libcurl abort with CURLE_ABORTED_BY_CALLBACK; runs marked not
        // abortable ignore a stop request.
        if (transfer->abortable && transfer->client->stopRequested()) {
            return 1;
        }
        if (transfer->kind == Kind::Download) {
            // libcurl gives 0 while the size is unknown, in which case the expected size from the
            // caller is kept.
            if (downTotal > 0) {
                transfer->total = downTotal;
            }
            transfer->done = downNow;
        } else if (transfer->kind == Kind::Upload) {
            transfer->done = upNow;
        }
        transfer->report(false);
        return 0;
    }
};

FtpClient::FtpClient(QObject *parent)
    : QObject(parent)
{
    initialiseCurl();
}

FtpClient::~FtpClient() = default;

std::optional<quint16> FtpClient::parsePort(const QString &text)
{
    const QString digits = text.trimmed();
    // Allows 1 to 5 characters and only ASCII digits, so no sign reaches toInt. E.g. "021" gives
    // 21, "70000" passes the digit check but is over 65535, and "0" is below 1.
    if (digits.isEmpty() || digits.size() > 5) {
        return std::nullopt;
    }
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9') {
            return std::nullopt;
        }
    }
    const int value = digits.toInt();
    if (value < 1 || value > 65535) {
        return std::nullopt;
    }
    return quint16(value);
}

bool FtpClient::fail(const QString &reason)
{
    // Returns false so that callers can end with "return fail(...)".
    m_error = reason;
    return false;
}

bool FtpClient::startSession(const FtpOptions &options)
{
    // Drops any old session first, so a failed start leaves the client disconnected rather than on
    // the previous server.
    disconnectFromHost();
    if (hasControlCharacter(options.host) || hasControlCharacter(options.user)
        || hasControlCharacter(options.password)) {
        return fail(T(u"Msg.Ftp.ControlCharacters"));
    }
    QUrl url;
    url.setScheme(QStringLiteral("ftp"));
    url.setHost(options.host, QUrl::StrictMode);
    // StrictMode leaves the host empty when it cannot be parsed, and that is refused here.
    if (url.host().isEmpty() || !url.isValid()) {
        return fail(T(u"Msg.Ftp.InvalidHostPrefix") + options.host + T(u"Msg.Ftp.InvalidHostSuffix"));
    }
    url.setPort(options.port);
    url.setPath(QStringLiteral("/"));

    auto session = std::make_unique<Session>();
    session->curl = curl_easy_init();
    session->multi = curl_multi_init();
    if (!session->curl || !session->multi) {
        // The unique_ptr still owns the session here, so its destructor frees whichever handle was
        // created.
        return fail(QString::fromUtf8(curl_easy_strerror(CURLE_FAILED_INIT)));
    }
    session->url = url.toEncoded();
    CURL *curl = session->curl;
    const QByteArray user = options.user.toUtf8();
    const QByteArray password = options.password.toUtf8();
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, session->errorBuffer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Session::onReply);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, session.get());
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
#if LIBCURL_VERSION_NUM >= 0x075500
    // Restricts the handle to FTP when libcurl is new enough to take protocol names.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
#endif
    curl_easy_setopt(curl, CURLOPT_IPRESOLVE, long(CURL_IPRESOLVE_V4));
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    // Active mode: the server opens data connections to us, over PORT (IPv4 only).
    curl_easy_setopt(curl, CURLOPT_FTPPORT, "-");
    // Off, so libcurl sends PORT, which only IPv4 supports, matching the IPv4-only resolve above.
    curl_easy_setopt(curl, CURLOPT_FTP_USE_EPRT, 0L);
    // libcurl would wait a minute for the server to connect back.
    curl_easy_setopt(curl, CURLOPT_ACCEPTTIMEOUT_MS, long(options.dataConnectTimeoutSeconds) * 1000L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(options.connectTimeoutSeconds));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(options.responseTimeoutSeconds));
    // Keeps libcurl from using signals for its timeouts.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Larger buffers than the default: fewer calls and writes per megabyte on fast links.
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 256L * 1024L);
    curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, 64L * 1024L);
    m_session = std::move(session);
    m_options = options;
    // The current directory always starts and ends with '/', which absolutePath and the path joins
    // below rely on.
    m_currentDir = QStringLiteral("/");
    return true;
}

bool FtpClient::ensureSession()
{
    // Checks only that a session exists; connectToHost has not necessarily succeeded yet.
    if (m_session) {
        return true;
    }
    return fail(T(u"Msg.Ftp.NotConnected"));
}

void FtpClient::disconnectFromHost()
{
    m_session.reset();
    m_connected = false;
}

bool FtpClient::isConnected() const
{
    // True only after connectToHost logged in and until the session is dropped.
    return m_connected && m_session;
}

QByteArray FtpClient::absolutePath(const QByteArray &path) const
{
    // A relative name is joined to the current directory, e.g. "a.nc" in "/progs/" gives
    // "/progs/a.nc".
    return path.startsWith('/') ? path : m_currentDir.toUtf8() + path;
}

QByteArray FtpClient::urlFor(const QByteArray &path) const
{
    // "%2F/" makes libcurl start at the server's root instead of the login
    // directory. libcurl decodes the percent escapes and sends the bytes as
    // they are, so a name listed in any encoding goes back unchanged.
    QByteArray url = m_session->url + "%2F/";
    const QList<QByteArray> segments = path.mid(1).split('/');
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (i > 0) {
            url += '/';
        }
        url += segments[i].toPercentEncoding();
    }
    return url;
}

void FtpClient::abort()
{
    const std::lock_guard lock(m_abortLock);
    // m_running is set only for abortable runs, so a non-abortable run such as the partial-file
    // removal cannot be cancelled.
    if (!m_running) {
        return; // nothing runs: a late Cancel must not stop what comes next
    }
    m_abortRequested = true;
    if (m_wakeHandle) {
        // Wakes curl_multi_poll, so the loop sees the request at once instead of after up to 100
        // ms.
        curl_multi_wakeup(static_cast<CURLM *>(m_wakeHandle));
    }
}

bool FtpClient::stopRequested() const
{
    {
        const std::lock_guard lock(m_abortLock);
        if (m_abortRequested) {
            return true;
        }
    }
    // The lock is released before the optional cancel check is called.
    return m_cancelCheck && m_cancelCheck();
}

bool FtpClient::run(Transfer &transfer, Abortable abortable)
{
    // A session must exist; every caller checks that or has just started one.
    Session &session = *m_session;
    CURL *curl = session.curl;
    transfer.client = this;
    transfer.abortable = abortable == Abortable::Yes;
    {
        // Every run starts with no abort pending.
        const std::lock_guard lock(m_abortLock);
        m_running = transfer.abortable;
        m_abortRequested = false;
        m_wakeHandle = transfer.abortable ? session.multi : nullptr;
    }
    session.lastReply.clear();
    session.errorBuffer[0] = '\0';
    m_aborted = false;

    const bool isList = transfer.kind == Transfer::Kind::List;
    curl_easy_setopt(curl, CURLOPT_URL, transfer.url.constData());
    // Command runs send only the raw commands and the login, with no data transfer.
    curl_easy_setopt(curl, CURLOPT_NOBODY, long(transfer.kind == Transfer::Kind::Command));
    curl_easy_setopt(curl, CURLOPT_QUOTE, transfer.commands);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, long(transfer.kind == Transfer::Kind::Upload));
    curl_easy_setopt(curl, CURLOPT_DIRLISTONLY, 0L);
    // Listings always go in text mode; files go in text mode only when the ASCII type is chosen.
    curl_easy_setopt(curl, CURLOPT_TRANSFERTEXT, long(isList || m_type == TransferType::Ascii));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Transfer::onWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &Transfer::onRead);
    curl_easy_setopt(curl, CURLOPT_READDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE,
                     curl_off_t(transfer.kind == Transfer::Kind::Upload ? transfer.total : -1));
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);

    if (transfer.reportsProgress()) {
        Q_EMIT transferStarted(transfer.total, transfer.direction());
    }
    CURLcode code = CURLE_OK;
    bool aborted = false;
    curl_multi_add_handle(session.multi, curl);
    // Performs, stops when nothing runs any more, checks for a stop request, then waits up to
    // kPollMs for socket activity or a wakeup.
    for (int running = 1; running;) {
        const CURLMcode status = curl_multi_perform(session.multi, &running);
        if (status != CURLM_OK) {
            code = CURLE_RECV_ERROR;
            break;
        }
        if (!running) {
            break;
        }
        if (transfer.abortable && stopRequested()) {
            aborted = true;
            break;
        }
        curl_multi_poll(session.multi, nullptr, 0, kPollMs, nullptr);
    }
    int queued = 0;
    // The run's real result comes from the multi handle's done message; the loop only noted
    // multi-level failures.
    while (CURLMsg *message = curl_multi_info_read(session.multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == curl) {
            code = message->data.result;
        }
    }
    // Removing the handle leaves the connection with the multi handle for the next operation.
    curl_multi_remove_handle(session.multi, curl);
    // Cleared because the caller frees the command list after run returns.
    curl_easy_setopt(curl, CURLOPT_QUOTE, nullptr);
    {
        // From here on a Cancel comes too late for this run and is ignored.
        const std::lock_guard lock(m_abortLock);
        m_running = false;
        m_abortRequested = false;
        m_wakeHandle = nullptr;
    }

    aborted = aborted || code == CURLE_ABORTED_BY_CALLBACK;
    // A local file error also ends the transfer through an abort, so it is reported as itself, not
    // as a cancellation.
    if (aborted && transfer.localError.isEmpty()) {
        m_aborted = true;
        if (transfer.reportsProgress()) {
            Q_EMIT transferEnded();
        }
        return fail(T(u"Msg.Ftp.Aborted"));
    }
    if (transfer.reportsProgress()) {
        transfer.report(true);
        Q_EMIT transferEnded();
    }
    if (!transfer.localError.isEmpty()) {
        return fail(transfer.localError);
    }
    if (code != CURLE_OK) {
        return fail(session.reason(code));
    }
    return true;
}

bool FtpClient::testConnection(const FtpOptions &options, const QString &directory)
{
    m_error.clear();
    if (hasControlCharacter(directory)) {
        return fail(T(u"Msg.Ftp.ControlCharacters"));
    }
    if (!startSession(options)) {
        return false;
    }
    Transfer transfer;
    transfer.url = m_session->url;
    if (!directory.isEmpty()) {
        // The directory is checked through a CWD sent after login; the test needs no data
        // transfer.
        transfer.commands = curl_slist_append(nullptr, QByteArray("CWD " + directory.toUtf8()).constData());
    }
    // No transfer: log in, run the directory change, done.
    const bool ok = run(transfer);
    curl_slist_free_all(transfer.commands);
    // A test never keeps its session, whether it passed or not.
    disconnectFromHost();
    return ok;
}

bool FtpClient::testConnection(const QString &host, const QString &port, const QString &user, const QString &password,
                               const QString &directory)
{
    const std::optional<quint16> number = parsePort(port);
    if (!number) {
        m_error.clear();
        return fail(T(u"Msg.Ftp.InvalidPortPrefix") + port.trimmed() + T(u"Msg.Ftp.InvalidPortSuffix"));
    }
    FtpOptions options;
    options.host = host.trimmed();
    options.port = *number;
    options.user = user.trimmed();
    options.password = password.trimmed();
    return testConnection(options, directory.trimmed());
}

bool FtpClient::connectToHost(const FtpOptions &options)
{
    m_error.clear();
    if (!startSession(options)) {
        return false;
    }
    Transfer transfer;
    transfer.url = m_session->url;
    // A bare run on the root URL only logs in; m_connected is set only after that succeeds.
    if (!run(transfer)) {
        disconnectFromHost();
        return false;
    }
    m_connected = true;
    return true;
}

bool FtpClient::changeDir(const QString &directory)
{
    m_error.clear();
    if (!ensureSession()) {
        return false;
    }
    if (hasControlCharacter(directory)) {
        return fail(T(u"Msg.Ftp.ControlCharacters"));
    }
    // The new path always ends with '/', e.g. "progs" from "/" gives "/progs/", so the URL names a
    // directory.
    QString path = directory.startsWith(u'/') ? directory : m_currentDir + directory;
    if (!path.endsWith(u'/')) {
        path += u'/';
    }
    Transfer transfer;
    transfer.url = urlFor(path.toUtf8());
    if (!run(transfer)) {
        return false;
    }
    // Changed only after the server accepted the directory, so a failure keeps the old one.
    m_currentDir = path;
    return true;
}

std::optional<QList<FtpListEntry>> FtpClient::list()
{
    m_error.clear();
    if (!ensureSession()) {
        return std::nullopt;
    }
    Transfer transfer;
    transfer.kind = Transfer::Kind::List;
    transfer.url = urlFor(m_currentDir.toUtf8());
    if (!run(transfer)) {
        return std::nullopt;
    }
    return parseFtpListing(transfer.listing);
}

bool FtpClient::upload(const QString &localPath, const QString &remoteName)
{
    return upload(localPath, remoteName.toUtf8());
}

bool FtpClient::upload(const QString &localPath, const QByteArray &remoteName)
{
    m_error.clear();
    if (!ensureSession()) {
        return false;
    }
    if (hasControlByte(remoteName)) {
        return fail(T(u"Msg.Ftp.ControlCharacters"));
    }
    QFile source(localPath);
    if (!source.open(QIODevice::ReadOnly)) {
        return fail(source.errorString() + u": " + localPath);
    }
    const QByteArray remotePath = m_currentDir.toUtf8() + remoteName;
    Transfer transfer;
    transfer.kind = Transfer::Kind::Upload;
    transfer.url = urlFor(remotePath);
    transfer.source = &source;
    transfer.total = source.size();
    if (run(transfer)) {
        return true;
    }
    // Nothing was sent yet, so there is no partial file on the server to remove.
    if (!transfer.readStarted) {
        return false; // refused before anything was stored
    }
    // Whatever reached the server is an incomplete program: remove it.
    const QString reason = m_error;
    const bool aborted = m_aborted;
    Transfer removal;
    removal.url = m_session->url;
    removal.commands = curl_slist_append(nullptr, QByteArray("DELE " + remotePath).constData());
    // Not abortable, so a cancel cannot stop the removal of the partial file.
    const bool removed = run(removal, Abortable::No);
    curl_slist_free_all(removal.commands);
    const QString removalError = m_error;
    m_aborted = aborted;
    m_error = reason;
    if (!removed) {
        m_error += u'\n' + T(u"Msg.Ftp.PartialNotRemovedPrefix") + FtpDisplayName(remotePath)
            + T(u"Msg.Ftp.PartialNotRemovedSuffix") + removalError;
    }
    return false;
}

bool FtpClient::download(const QString &remotePath, const QString &localPath, qint64 expectedSize)
{
    return download(remotePath.toUtf8(), localPath, expectedSize);
}

bool FtpClient::download(const QByteArray &remotePath, const QString &localPath, qint64 expectedSize)
{
    m_error.clear();
    if (!ensureSession()) {
        return false;
    }
    if (hasControlByte(remotePath)) {
        return fail(T(u"Msg.Ftp.ControlCharacters"));
    }
    // A folder as the target is refused before the QSaveFile is opened.
    if (QFileInfo(localPath).isDir()) {
        return fail(T(u"Msg.Ftp.TargetIsFolderPrefix") + localPath + T(u"Msg.Ftp.TargetIsFolderSuffix"));
    }
    QSaveFile target(localPath);
    if (!target.open(QIODevice::WriteOnly)) {
        return fail(target.errorString() + u": " + localPath);
    }
    Transfer transfer;
    transfer.kind = Transfer::Kind::Download;
    transfer.url = urlFor(absolutePath(remotePath));
    transfer.target = &target;
    transfer.total = expectedSize;
    if (!run(transfer)) {
        // Discards the temporary file, so a failed download leaves localPath as it was.
        target.cancelWriting();
        return false;
    }
    if (!target.commit()) {
        return fail(target.errorString() + u": " + localPath);
    }
    return true;
}
