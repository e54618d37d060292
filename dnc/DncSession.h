#pragma once

#include "dnc/DncProfile.h"
#include "machines/CurrentMachine.h"
#include "transfer/SerialLineCounters.h"
#include "transfer/SerialPortSettings.h"
#include "transfer/TransferRecord.h"

#include <QObject>
#include <QString>

#include <memory>

/// A serial machine's line as the DNC core runs it.
struct DncLineSetup
{
    SerialPortSettings port; ///< speed, framing and flow from the machine's codes
    QString devicePath; ///< the device the port name stands for
    DncProfile profile;
    /// Where requested programs are looked up and received ones saved.
    QString programDir;
    /// The machine for messages and transfer log rows (Id, Number, TransferType).
    CurrentMachine machine;
};

/// How far a send has come.
struct DncSendProgress
{
    qint64 lineBytes = 0; ///< bytes put on the line (framing and line ends included)
    qint64 fileBytes = 0; ///< bytes of the file read so far
    qint64 fileSize = 0;
    qint64 line = 0; ///< the file's line going out now
    qint64 blocks = 0; ///< ends of block sent

    /// The whole percentage of the file sent.
    int percent() const { return fileSize > 0 ? int(fileBytes * 100 / fileSize) : 100; }
};
Q_DECLARE_METATYPE(DncSendProgress)

/// How a listening line behaves.
struct DncListenOptions
{
    /// Answer a received remote request by sending the program it names.
    bool answerRequests = true;
    /// End after the first program received (vorn-dnc receive).
    bool once = false;
    /// Save the program there (replacing a file) instead of under an
    /// automatic name in the program directory; only with \a once.
    QString outputPath;
    /// With \a once: give up when no byte came in this long; 0 waits for ever.
    int firstByteTimeoutMs = 0;
};

/// One serial machine's line, run on a thread of its own: a send (plain or
/// drip-feed), or listen mode, where the line stays open, a remote request
/// is answered with the program it names and any other program the machine
/// sends is saved under an automatic name, never over an existing file.
///
/// Every signal is delivered on the thread the session lives on. Every
/// transfer ends with one TransferRecord, written to the transfer log
/// (TransferLog::write) and then given by transferEnded(). event() gives one
/// readable line for each thing that happens, for a status bar or a service log.
///
/// A drip-feed streams the file (any size) at the machine's pace: with
/// Software flow the program reads the machine's XON and XOFF itself and has
/// never more than the profile's bytesAfterXoff bytes on their way to the
/// machine (what the driver holds and what the line is still sending,
/// reckoned at the line's speed), so a machine that stops the line gets no
/// more than that after its XOFF. Without drip-feed a send hands the port a
/// quarter second of line time at a time and leaves the flow to the driver,
/// as the serial send window does.
///
/// Window use:
/// \code
///   DncSession session;
///   connect(&session, &DncSession::sendProgress, this, &Window::showProgress);
///   connect(&session, &DncSession::finished, this, &Window::onFinished);
///   if (!session.startSend(setup, path, fromLine)) show(session.errorString());
///   ...
///   session.stop();   // Cancel
/// \endcode
class DncSession : public QObject
{
    Q_OBJECT

public:
    explicit DncSession(QObject *parent = nullptr);
    /// Stops what runs (as stop() does) and waits for the line's thread.
    ~DncSession() override;

    /// Starts sending \a path from line \a fromLine (counted from 1). False,
    /// with errorString(), when a session runs, the profile has a problem or
    /// the file cannot be read; the line is opened on the session's thread
    /// and a failure to open it ends the session with finished(false, ...).
    bool startSend(const DncLineSetup &setup, const QString &path, qint64 fromLine = 1);
    /// Starts listen mode (see DncListenOptions). False, with errorString(),
    /// when a session runs or the profile has a problem.
    bool startListen(const DncLineSetup &setup, const DncListenOptions &options = {});

    /// Ends the session cleanly: a send stops at once (what the port still
    /// holds is dropped; the log row says Cancelled); a reception in progress
    /// ends as if the machine had gone quiet, and what came is saved. Then
    /// finished() follows. Does nothing when nothing runs.
    void stop();

    bool isRunning() const;
    QString errorString() const { return m_error; }
    const DncLineSetup &setup() const { return m_setup; }

    /// Where the line's error counters are read; the driver unless a test says otherwise.
    void setErrorCounterSource(LineErrorCounterSource source) { m_errorSource = std::move(source); }
    /// How long the line may make no progress before waitingForMachine(true).
    void setHoldThreshold(int milliseconds) { m_holdThreshold = milliseconds; }

Q_SIGNALS:
    /// The port is open.
    void lineOpened();
    /// A send of \a path began (also one that answers a request).
    void sendStarted(const QString &path, qint64 fileSize, qint64 fromLine);
    /// Progress of the send, a few times a second and at its end.
    void sendProgress(const DncSendProgress &progress);
    /// True when the machine holds the line (XOFF, CTS, or no progress for a
    /// while), false once it moves again.
    void waitingForMachine(bool waiting);
    /// The machine started sending a program.
    void receiveStarted();
    /// \a count bytes arrived; \a text is how they are shown (SerialReceiver::displayText).
    void bytesReceived(qint64 count, const QString &text);
    /// The machine asked for the program \a name.
    void requestReceived(const QString &name);
    /// A received program was saved as \a path.
    void programSaved(const QString &path, qint64 bytes);
    /// Advice: the line may starve the machine (naming the Spaces tool).
    void warning(const QString &text);
    /// The line counted errors; \a counts are those since the session started.
    void lineErrorsCounted(const LineErrorCounts &counts);
    /// A transfer ended; the row is in the transfer log already.
    void transferEnded(const TransferRecord &record);
    /// One line of text for each event, in the current language.
    void event(const QString &text);
    /// The session ended: the send is over (\a ok when the whole program went),
    /// or listening stopped (\a ok unless the line failed). \a message says how.
    void finished(bool ok, const QString &message);

private:
    class Worker;
    friend class Worker;

    bool begin(const DncLineSetup &setup);
    /// Writes a transfer's row to the log and tells about it (on the session's thread).
    void recordTransfer(const TransferRecord &record);
    void onWorkerDone(bool ok, const QString &message);

    DncLineSetup m_setup;
    std::unique_ptr<Worker> m_worker;
    class QThread *m_thread = nullptr;
    LineErrorCounterSource m_errorSource = readLineErrorCounts;
    int m_holdThreshold = 1000;
    QString m_error;
};
