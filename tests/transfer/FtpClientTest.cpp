/*
 * Tests FtpClient against real pyftpdlib servers on loopback, checking the outcome both through
 * the client and directly in the server's home directory on disk. FtpClientTest starts one server
 * process for the whole suite in SetUpTestSuite and shares its port and home through static
 * members, so files written by one test stay there for later ones. FtpServerKindsTest and
 * FtpThrottledTest use FtpTestServer, one server per test. Those servers vary the listing style,
 * never open the data connection, or throttle traffic so that a transfer can be cancelled while it
 * runs. Every fixture skips when pyftpdlib cannot be imported, and each loads the English
 * catalogue so error texts can be compared word for word.
 */
#include "transfer/FtpClient.h"

#include "i18n/Catalogue.h"
#include "machines/CommunicationTests.h"
#include "support/TestFiles.h"
#include "transfer/FtpTestServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The probe and the server both run with this interpreter, so pyftpdlib must be importable by
// exactly this python3.
const QString kPython = u"/usr/bin/python3"_s;
// The one account each server is started with; tests pass another password to get a 530 reply.
const QString kUser = u"operator"_s;
const QString kPassword = u"s3cret"_s;

/// Connects to 127.0.0.1:port and closes again; true when something listens.
bool accepts(quint16 port)
{
    // A successful connect means something is listening; the socket is closed on either result, so
    // each probe leaves nothing open.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

/// A loopback port nobody listens on (taken from the system, then given back).
quint16 unusedPort()
{
    // Binding with sin_port left at zero makes the system pick a free port; getsockname reads the
    // chosen port back, and the close gives it up, so a connect there is refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

/// A real FTP server (pyftpdlib) on loopback with one user, for the whole suite.
class FtpClientTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Checks the import first; on failure only s_skipReason is set and no server starts, so
        // SetUp skips every test.
        QProcess probe;
        probe.start(kPython, {u"-c"_s, u"import pyftpdlib"_s});
        if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
            s_skipReason = "python3-pyftpdlib is not installed";
            return;
        }
        // The home gets progs/lathe, which the directory and listing tests expect to find.
        s_home = new QTemporaryDir;
        QDir(s_home->path()).mkpath(u"progs/lathe"_s);
        s_server = new QProcess;
        // Merged channels let readAll below see the startup line whichever stream pyftpdlib writes
        // it to.
        s_server->setProcessChannelMode(QProcess::MergedChannels);
        // "-p 0" lets the system choose the port, which is then read from the server's log.
        s_server->start(kPython,
                        {u"-m"_s, u"pyftpdlib"_s, u"-w"_s, u"-i"_s, u"127.0.0.1"_s, u"-p"_s, u"0"_s, u"-u"_s, kUser,
                         u"-P"_s, kPassword, u"-d"_s, s_home->path()});
        ASSERT_TRUE(s_server->waitForStarted(10000));
        // The server reports the port the system gave it.
        const QRegularExpression started(u"starting FTP server on 127\\.0\\.0\\.1:(\\d+)"_s);
        QString log;
        // One 20-second deadline covers both waiting for the log line and waiting for the port to
        // accept.
        const QDeadlineTimer deadline(20000);
        // Output is read in 200 ms slices and matched against the whole log so far, since the line
        // may arrive split across reads.
        while (s_port == 0 && !deadline.hasExpired()) {
            s_server->waitForReadyRead(200);
            log += QString::fromUtf8(s_server->readAll());
            if (const auto match = started.match(log); match.hasMatch()) {
                s_port = quint16(match.captured(1).toUInt());
            }
        }
        ASSERT_NE(s_port, 0) << log.toStdString();
        // Printing the port does not prove the server accepts yet, so connects are retried every
        // 50 ms.
        while (!accepts(s_port) && !deadline.hasExpired()) {
            QThread::msleep(50);
        }
        ASSERT_TRUE(accepts(s_port));
    }

    // The process is killed outright; deleting null is harmless when the probe failed, and
    // resetting the pointers lets a repeated run of the suite start again.
    static void TearDownTestSuite()
    {
        if (s_server) {
            s_server->kill();
            s_server->waitForFinished(5000);
        }
        delete s_server;
        delete s_home;
        s_server = nullptr;
        s_home = nullptr;
    }

    // An ASSERT in SetUpTestSuite only leaves that function, so a zero port is checked again here
    // to stop each test.
    void SetUp() override
    {
        if (!s_skipReason.empty()) {
            GTEST_SKIP() << s_skipReason;
        }
        ASSERT_NE(s_port, 0);
        // English texts are loaded because tests compare client messages word for word.
        Catalogue::current().load(QStringLiteral("EN"));
    }

    // testConnection takes the port as text, so the shared port is handed over as a decimal
    // string.
    static QString port() { return QString::number(s_port); }

    // Shared by every test of FtpClientTest; set in SetUpTestSuite and cleared in
    // TearDownTestSuite.
    static inline QProcess *s_server = nullptr;
    static inline QTemporaryDir *s_home = nullptr;
    static inline quint16 s_port = 0;
    static inline std::string s_skipReason;
};

TEST_F(FtpClientTest, LogsInAndEntersTheDirectory)
{
    FtpClient client;
    // Leading or trailing slashes, padding spaces and the root must all be accepted, as must the
    // padded host and port in the call below; one client serves every attempt.
    for (const QString &directory : {u"/progs/"_s, u"progs"_s, u"/progs/lathe"_s, u" progs/lathe/ "_s, u"/"_s}) {
        EXPECT_TRUE(client.testConnection(u" 127.0.0.1 "_s, u" "_s + port(), kUser, kPassword, directory))
            << directory.toStdString() << ": " << client.errorString().toStdString();
    }
}

// Server failures keep the FTP reply code at the start of errorString (530 for a bad login, 550
// for a missing directory); a refused port gives only a non-empty reason.
TEST_F(FtpClientTest, FailuresCarryTheServersOrLibcurlsReason)
{
    FtpClient client;
    EXPECT_FALSE(client.testConnection(u"127.0.0.1"_s, port(), kUser, u"wrong"_s, u"/progs/"_s));
    EXPECT_TRUE(client.errorString().startsWith(u"530")) << client.errorString().toStdString();

    EXPECT_FALSE(client.testConnection(u"127.0.0.1"_s, port(), kUser, kPassword, u"/missing/"_s));
    EXPECT_TRUE(client.errorString().startsWith(u"550")) << client.errorString().toStdString();

    EXPECT_FALSE(client.testConnection(u"127.0.0.1"_s, QString::number(unusedPort()), kUser, kPassword, u"/"_s));
    EXPECT_FALSE(client.errorString().isEmpty());

    // Letters, zero, a value past 65535, a sign and hex notation all get the same message, with
    // the rejected text quoted.
    for (const QString &bad : {u"21a"_s, u"0"_s, u"65536"_s, u"-21"_s, u"0x15"_s}) {
        EXPECT_FALSE(client.testConnection(u"127.0.0.1"_s, bad, kUser, kPassword, u"/"_s)) << bad.toStdString();
        EXPECT_EQ(client.errorString(), u"The port \""_s + bad + u"\" is not a number from 1 to 65535."_s);
    }

    // A line break would smuggle a command of its own into the session.
    EXPECT_FALSE(client.testConnection(u"127.0.0.1"_s, port(), kUser, kPassword, u"/progs\r\nDELE x"_s));
    EXPECT_EQ(client.errorString(), u"A value holds a line break or another control character."_s);
    // A host holding "/" and "@" is rejected too; its message is not checked.
    EXPECT_FALSE(client.testConnection(u"127.0.0.1/x@y"_s, port(), kUser, kPassword, u"/"_s));
}

TEST_F(FtpClientTest, TheRegisterWindowsTestComposesItsMessages)
{
    // testFtpCommunication wraps the client's result in the register window's message, showing the
    // host and directory in quotes.
    FtpClient client;
    MachineForm form;
    form.FtpHost = u"127.0.0.1"_s;
    form.FtpPort = port();
    form.FtpUser = kUser;
    form.FtpPassword = kPassword;
    form.FtpDirectory = u"/progs/"_s;
    CommunicationTestResult result = testFtpCommunication(form, client);
    EXPECT_TRUE(result.passed);
    EXPECT_EQ(result.message, u"INFORMATION: Testing FTP communication \"127.0.0.1/progs/\" performed successfully."_s);

    // The failure message is two fixed lines followed by the client's own errorString.
    form.FtpPort = u"ftp"_s;
    result = testFtpCommunication(form, client);
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.message,
              u"ERROR: Failed Communication Test FTP \"127.0.0.1/progs/\".\n"
              "Please check the parameters for FTP communication.\n"
              "The port \"ftp\" is not a number from 1 to 65535."_s);

    // A blank user makes the result point at the FtpUser field and carry no message text; the port
    // is still "ftp" here.
    form.FtpUser = u" "_s;
    form.FtpDirectory.clear();
    result = testFtpCommunication(form, client);
    EXPECT_EQ(result.focus, MachineField::FtpUser);
    EXPECT_TRUE(result.message.isEmpty());
}

/// Writes \a bytes to \a path, replacing what was there.
void writeFile(const QString &path, const QByteArray &bytes)
{
    // ASSERT in this void helper only returns from it, but the fatal failure is still recorded for
    // the test.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString &path)
{
    // An unreadable or missing file reads as empty, so it compares unequal to any expected
    // content.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// A program with every byte value and both line-end styles, to catch any conversion.
QByteArray binaryProgram(qsizetype size)
{
    QByteArray bytes;
    bytes.reserve(size);
    // Every seventh index emits "\r\n" in place of a single byte, so the loop can pass size by
    // one; for size 9, indexes 1 to 6 reach 8 bytes, index 7 adds two to make 10, and the truncate
    // brings it back to 9.
    for (qsizetype i = 0; bytes.size() < size; ++i) {
        bytes += (i % 7 == 0) ? QByteArray("\r\n") : QByteArray(1, char(i % 256));
    }
    bytes.truncate(size);
    return bytes;
}

// Builds session options for loopback at the given port, so the same helper serves the shared
// server and the per-test servers.
FtpOptions options(quint16 port, const QString &password = kPassword)
{
    FtpOptions result;
    result.host = u"127.0.0.1"_s;
    result.port = port;
    result.user = kUser;
    result.password = password;
    return result;
}

QStringList namesIn(const QString &directory)
{
    // Counts plain and hidden files but no directories, sorted by name, so a stray partial or
    // temporary file shows up in comparisons.
    return QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

/// A Windows-1252 name and a UTF-8 one that read alike: "PEÇA_Ø€.NC", "EIXO_Ø€.NC".
const QByteArray kCp1252Name = QByteArray("PE\xC7"
                                          "A_\xD8\x80.NC");
// Both names are kept as raw bytes, so the server's home holds exactly these names on disk.
const QByteArray kUtf8Name = QByteArray("EIXO_\xC3\x98\xE2\x82\xAC.NC");

/// A server started for each test, with what the test needs of it.
class FtpServerKindsTest : public ::testing::Test
{
protected:
    // Names in Windows-1252 are more than QTemporaryDir can remove.
    ~FtpServerKindsTest() override { TestFiles::removeTree(m_home.path()); }

    // No server is started here; each test starts one with its own options through start().
    void SetUp() override
    {
        if (!FtpTestServer::available()) {
            GTEST_SKIP() << "python3-pyftpdlib is not installed";
        }
        Catalogue::current().load(QStringLiteral("EN"));
    }

    // A zero port from FtpTestServer::start counts as failure; then the client logs in and moves
    // to the root, so listings see the home directory.
    void start(const FtpTestServer::Options &serverOptions = {})
    {
        ASSERT_NE(m_server.start(m_home.path(), kUser, kPassword, serverOptions), 0);
        ASSERT_TRUE(m_client.connectToHost(options(m_server.port()))) << m_client.errorString().toStdString();
        ASSERT_TRUE(m_client.changeDir(u"/"_s)) << m_client.errorString().toStdString();
    }

    // Keys the listing by decoded name; when list() fails, the failure is reported and the map
    // stays empty, so the key checks below fail rather than crash.
    QMap<QString, FtpListEntry> listed()
    {
        QMap<QString, FtpListEntry> byName;
        const auto entries = m_client.list();
        EXPECT_TRUE(entries.has_value()) << m_client.errorString().toStdString();
        for (const FtpListEntry &entry : entries.value_or(QList<FtpListEntry> {})) {
            byName.insert(entry.name, entry);
        }
        return byName;
    }

    QTemporaryDir m_home;
    QTemporaryDir m_local;
    FtpTestServer m_server;
    FtpClient m_client;
};

TEST_F(FtpServerKindsTest, NamesInWindows1252AndUtf8GoBackAsTheyWereListed)
{
    TestFiles::writeNamed(m_home.path(), kCp1252Name, "O1 (PECA)\n");
    TestFiles::writeNamed(m_home.path(), kUtf8Name, "O2 (EIXO)\n");
    start();

    // The keys are the decoded names, while rawName keeps the exact bytes the server listed.
    const QMap<QString, FtpListEntry> byName = listed();
    ASSERT_EQ(byName.keys(), (QStringList {u"EIXO_Ø€.NC"_s, u"PEÇA_Ø€.NC"_s}));
    const FtpListEntry peca = byName[u"PEÇA_Ø€.NC"_s];
    const FtpListEntry eixo = byName[u"EIXO_Ø€.NC"_s];
    EXPECT_TRUE(peca.isFile);
    EXPECT_TRUE(eixo.isFile);
    EXPECT_EQ(peca.rawName, kCp1252Name);
    EXPECT_EQ(eixo.rawName, kUtf8Name);

    // RETR with the listed bytes finds each file.
    ASSERT_TRUE(m_client.download(peca.rawName, m_local.filePath(u"peca.nc"_s)))
        << m_client.errorString().toStdString();
    // An absolute path made from the listed bytes works as well as a bare name.
    ASSERT_TRUE(m_client.download(QByteArray("/" + eixo.rawName), m_local.filePath(u"eixo.nc"_s)))
        << m_client.errorString().toStdString();
    EXPECT_EQ(readFile(m_local.filePath(u"peca.nc"_s)), "O1 (PECA)\n");
    EXPECT_EQ(readFile(m_local.filePath(u"eixo.nc"_s)), "O2 (EIXO)\n");

    // STOR with the listed bytes replaces that very file instead of adding a UTF-8 twin.
    writeFile(m_local.filePath(u"new.nc"_s), "O1 (NEW)\n");
    ASSERT_TRUE(m_client.upload(m_local.filePath(u"new.nc"_s), peca.rawName)) << m_client.errorString().toStdString();
    // The home still holds exactly the two original names, so the upload overwrote the
    // Windows-1252 file.
    EXPECT_EQ(TestFiles::namesIn(m_home.path()), (QList<QByteArray> {kUtf8Name, kCp1252Name}));
    EXPECT_EQ(TestFiles::readNamed(m_home.path(), kCp1252Name), "O1 (NEW)\n");
}

TEST_F(FtpServerKindsTest, EplfAndMlsdListingsGiveTheirEntries)
{
    QDir(m_home.path()).mkdir(u"sub"_s);
    writeFile(m_home.filePath(u"O1000.NC"_s), QByteArray(2048, 'G'));
    TestFiles::writeNamed(m_home.path(), kCp1252Name, "O1\n");
    // A fixed UTC time written as the file's modification time, to be read back from each listing.
    const QDateTime stamp(QDate(2024, 6, 1), QTime(12, 0, 0), Qt::UTC);
    {
        // The inner scope closes the file before any server lists it.
        QFile file(m_home.filePath(u"O1000.NC"_s));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    // The same home is listed by a server restarted in each style; stop() first replaces the
    // server of the previous round.
    for (const QString &style : {u"eplf"_s, u"facts"_s}) {
        SCOPED_TRACE(style.toStdString());
        FtpTestServer::Options serverOptions;
        serverOptions.listStyle = style;
        m_server.stop();
        start(serverOptions);
        const QMap<QString, FtpListEntry> byName = listed();
        ASSERT_EQ(byName.keys(), (QStringList {u"O1000.NC"_s, u"PEÇA_Ø€.NC"_s, u"sub"_s}));
        EXPECT_TRUE(byName[u"O1000.NC"_s].isFile);
        EXPECT_EQ(byName[u"O1000.NC"_s].size, 2048);
        // Compared in whole seconds since the epoch, as toSecsSinceEpoch drops any milliseconds.
        EXPECT_EQ(byName[u"O1000.NC"_s].modified.toSecsSinceEpoch(), stamp.toSecsSinceEpoch());
        EXPECT_TRUE(byName[u"PEÇA_Ø€.NC"_s].isFile);
        EXPECT_EQ(byName[u"PEÇA_Ø€.NC"_s].rawName, kCp1252Name);
        EXPECT_FALSE(byName[u"sub"_s].isFile);
    }
}

TEST_F(FtpServerKindsTest, TheWaitForTheServerToConnectBackIsBounded)
{
    FtpTestServer::Options serverOptions;
    // The server accepts the listing command but never opens the data connection.
    serverOptions.neverConnectBack = true;
    start(serverOptions);
    QElapsedTimer clock;
    clock.start();
    // The listing must fail on its own within the bound below, with a reason and without counting
    // as aborted.
    EXPECT_FALSE(m_client.list().has_value());
    // libcurl by itself would wait a whole minute.
    EXPECT_LT(clock.elapsed(), 40000);
    EXPECT_FALSE(m_client.wasAborted());
    EXPECT_FALSE(m_client.errorString().isEmpty());
}

TEST_F(FtpServerKindsTest, AnAbortStopsTheWaitForTheServerToConnectBack)
{
    FtpTestServer::Options serverOptions;
    serverOptions.neverConnectBack = true;
    serverOptions.listStyle = u"eplf"_s;
    start(serverOptions);
    // Starts true so the check below proves the listing returned false rather than never
    // assigning.
    bool listedAnything = true;
    std::thread listing([&] { listedAnything = m_client.list().has_value(); });
    const QDeadlineTimer deadline(20000);
    // Polls the server's log every 20 ms, for up to 20 seconds, until the listing is waiting for
    // the data connection, then aborts from this thread.
    while (!m_server.hasSaid(u"waiting for a data connection"_s) && !deadline.hasExpired()) {
        QThread::msleep(20);
    }
    m_client.abort();
    listing.join();
    EXPECT_FALSE(listedAnything);
    EXPECT_TRUE(m_client.wasAborted());
}

TEST_F(FtpClientTest, ASessionListsEntersAndMovesFilesByteForByte)
{
    // Files are written straight into the shared server's home, so the listing must report them.
    const QString progs = s_home->filePath(u"progs"_s);
    writeFile(progs + u"/small.nc"_s, QByteArray(1023, 'G'));
    writeFile(progs + u"/two.nc"_s, QByteArray(2048, 'X'));

    FtpClient client;
    ASSERT_TRUE(client.connectToHost(options(s_port))) << client.errorString().toStdString();
    EXPECT_TRUE(client.isConnected());
    ASSERT_TRUE(client.changeDir(u"/progs"_s)) << client.errorString().toStdString();
    // The current directory comes back with a trailing slash even though "/progs" was given
    // without one.
    EXPECT_EQ(client.currentDirectory(), u"/progs/"_s);

    auto entries = client.list();
    ASSERT_TRUE(entries.has_value()) << client.errorString().toStdString();
    QMap<QString, FtpListEntry> byName;
    for (const FtpListEntry &entry : *entries) {
        byName.insert(entry.name, entry);
    }
    ASSERT_TRUE(byName.contains(u"lathe"_s));
    EXPECT_FALSE(byName[u"lathe"_s].isFile);
    EXPECT_TRUE(byName[u"small.nc"_s].isFile);
    EXPECT_EQ(byName[u"small.nc"_s].size, 1023);
    EXPECT_EQ(byName[u"two.nc"_s].size, 2048);
    EXPECT_TRUE(byName[u"two.nc"_s].modified.isValid());

    // A missing directory fails with the server's reply and leaves the session where it was.
    EXPECT_FALSE(client.changeDir(u"/missing/"_s));
    EXPECT_TRUE(client.errorString().startsWith(u"550")) << client.errorString().toStdString();
    EXPECT_EQ(client.currentDirectory(), u"/progs/"_s);

    // Upload under another name, then fetch it back over an existing local file.
    QTemporaryDir local;
    // 300000 bytes with every byte value and CRLF pairs, so any line-end conversion would change
    // the content; the remote name also holds a space.
    const QByteArray program = binaryProgram(300000);
    writeFile(local.filePath(u"O1000.nc"_s), program);
    client.setTransferType(FtpClient::TransferType::Binary);
    ASSERT_TRUE(client.upload(local.filePath(u"O1000.nc"_s), u"O2000 copy.nc"_s)) << client.errorString().toStdString();
    EXPECT_EQ(readFile(progs + u"/O2000 copy.nc"_s), program);

    // The short "old" content would show through if the download did not replace the whole file.
    writeFile(local.filePath(u"back.nc"_s), "old");
    ASSERT_TRUE(client.download(u"/progs/O2000 copy.nc"_s, local.filePath(u"back.nc"_s)))
        << client.errorString().toStdString();
    EXPECT_EQ(readFile(local.filePath(u"back.nc"_s)), program);
    // Relative to the current directory too.
    ASSERT_TRUE(client.download(u"two.nc"_s, local.filePath(u"two.nc"_s)));
    EXPECT_EQ(readFile(local.filePath(u"two.nc"_s)), QByteArray(2048, 'X'));
    // The local folder holds only the three expected files, so no temporary file is left behind.
    EXPECT_EQ(namesIn(local.path()), (QStringList {u"O1000.nc"_s, u"back.nc"_s, u"two.nc"_s}));
}

TEST_F(FtpClientTest, AFailedDownloadLeavesTheLocalFileAlone)
{
    FtpClient client;
    ASSERT_TRUE(client.connectToHost(options(s_port)));
    ASSERT_TRUE(client.changeDir(u"/progs/"_s));
    QTemporaryDir local;
    writeFile(local.filePath(u"keep.nc"_s), "O1 (KEEP)\n");
    // A missing remote file fails with 550, is not counted as aborted, and leaves the existing
    // local file and folder as they were.
    EXPECT_FALSE(client.download(u"/progs/absent.nc"_s, local.filePath(u"keep.nc"_s)));
    EXPECT_TRUE(client.errorString().startsWith(u"550")) << client.errorString().toStdString();
    EXPECT_FALSE(client.wasAborted());
    EXPECT_EQ(readFile(local.filePath(u"keep.nc"_s)), "O1 (KEEP)\n");
    EXPECT_EQ(namesIn(local.path()), QStringList {u"keep.nc"_s});

    // A local file that cannot be read is refused before the server is asked.
    EXPECT_FALSE(client.upload(local.filePath(u"none.nc"_s), u"none.nc"_s));
    EXPECT_TRUE(client.errorString().contains(local.filePath(u"none.nc"_s)));
    EXPECT_FALSE(QFileInfo::exists(s_home->filePath(u"progs/none.nc"_s)));
}

TEST_F(FtpClientTest, BadLoginAndOperationsWithoutASession)
{
    FtpClient client;
    // A rejected login leaves no session, so later calls fail with the fixed no-connection message
    // instead of a server reply.
    EXPECT_FALSE(client.connectToHost(options(s_port, u"wrong"_s)));
    EXPECT_TRUE(client.errorString().startsWith(u"530")) << client.errorString().toStdString();
    EXPECT_FALSE(client.isConnected());
    EXPECT_FALSE(client.changeDir(u"/progs/"_s));
    EXPECT_EQ(client.errorString(), u"There is no open FTP connection."_s);
    EXPECT_FALSE(client.list().has_value());

    ASSERT_TRUE(client.connectToHost(options(s_port)));
    // Even with a session open, a directory holding CRLF is refused.
    EXPECT_FALSE(client.changeDir(u"/progs\r\nDELE x"_s));
    client.disconnectFromHost();
    EXPECT_FALSE(client.isConnected());
}

TEST_F(FtpClientTest, ACancelArrivingAfterTheTransferDoesNotStopTheNextSession)
{
    // Cancel pressed just as a transfer ended: the abort finds nothing running.
    FtpClient client;
    ASSERT_TRUE(client.connectToHost(options(s_port)));
    // An abort with no transfer running must not carry over: the next login succeeds and
    // wasAborted stays false.
    client.abort();
    client.disconnectFromHost();

    // The window always connects anew; that login must not be taken for the cancelled transfer.
    EXPECT_TRUE(client.connectToHost(options(s_port))) << client.errorString().toStdString();
    EXPECT_FALSE(client.wasAborted());
    EXPECT_TRUE(client.changeDir(u"/progs/"_s)) << client.errorString().toStdString();
}

/// Transfers against a server that sends and takes 128 KB a second.
class FtpThrottledTest : public ::testing::Test
{
protected:
    // Same removal as in FtpServerKindsTest, as tests here upload under the Windows-1252 name.
    ~FtpThrottledTest() override { TestFiles::removeTree(m_home.path()); }

    void SetUp() override
    {
        if (!FtpTestServer::available()) {
            GTEST_SKIP() << "python3-pyftpdlib is not installed";
        }
        Catalogue::current().load(QStringLiteral("EN"));
        ASSERT_TRUE(m_home.isValid());
        // The fourth argument is the rate in bytes per second; every test starts connected and at
        // the root.
        ASSERT_NE(m_server.start(m_home.path(), kUser, kPassword, 128 * 1024), 0);
        ASSERT_TRUE(m_client.connectToHost(options(m_server.port())));
        ASSERT_TRUE(m_client.changeDir(u"/"_s));
    }

    QTemporaryDir m_home;
    QTemporaryDir m_local;
    FtpTestServer m_server;
    FtpClient m_client;
};

TEST_F(FtpThrottledTest, CancelStopsADownloadAndKeepsTheOldFile)
{
    // 4 MiB at 128 KiB a second lasts about 32 seconds, so an abort on the first progress with
    // bytes done lands well inside the transfer.
    writeFile(m_home.filePath(u"big.nc"_s), binaryProgram(4 * 1024 * 1024));
    writeFile(m_local.filePath(u"big.nc"_s), "old contents");
    int progressCalls = 0;
    // The handler aborts from inside the progress signal, so the download itself must stop; every
    // report must carry the size passed as download's third argument.
    QObject::connect(&m_client, &FtpClient::transferProgress, &m_client, [&](qint64 done, qint64 total, auto) {
        ++progressCalls;
        EXPECT_EQ(total, 4 * 1024 * 1024);
        if (done > 0) {
            m_client.abort();
        }
    });
    EXPECT_FALSE(m_client.download(u"big.nc"_s, m_local.filePath(u"big.nc"_s), 4 * 1024 * 1024));
    EXPECT_TRUE(m_client.wasAborted());
    EXPECT_GE(progressCalls, 1);
    EXPECT_EQ(readFile(m_local.filePath(u"big.nc"_s)), "old contents");
    EXPECT_EQ(namesIn(m_local.path()), QStringList {u"big.nc"_s});

    // The session goes on after the abort.
    QObject::disconnect(&m_client, &FtpClient::transferProgress, nullptr, nullptr);
    writeFile(m_home.filePath(u"small.nc"_s), "O2\n");
    EXPECT_TRUE(m_client.download(u"small.nc"_s, m_local.filePath(u"small.nc"_s)))
        << m_client.errorString().toStdString();
    EXPECT_FALSE(m_client.wasAborted());
}

TEST_F(FtpThrottledTest, ACancelledUploadLeavesNoPartialFileOnTheServer)
{
    writeFile(m_local.filePath(u"big.nc"_s), binaryProgram(4 * 1024 * 1024));
    // Aborts on the first progress report with bytes sent; the server home must then be empty, so
    // the partial file was removed.
    QObject::connect(&m_client, &FtpClient::transferProgress, &m_client, [&](qint64 done, qint64, auto) {
        if (done > 0) {
            m_client.abort();
        }
    });
    EXPECT_FALSE(m_client.upload(m_local.filePath(u"big.nc"_s), u"partial.nc"_s));
    EXPECT_TRUE(m_client.wasAborted());
    EXPECT_EQ(m_client.errorString(), u"The transfer was cancelled."_s);
    EXPECT_EQ(namesIn(m_home.path()), QStringList {});
}

TEST_F(FtpThrottledTest, TheIncompleteUploadUnderAWindows1252NameIsRemovedByItsBytes)
{
    writeFile(m_local.filePath(u"big.nc"_s), binaryProgram(4 * 1024 * 1024));
    // Waits until the partial file exists on the server's disk before aborting, so the removal has
    // a Windows-1252 name to find by its bytes.
    QObject::connect(&m_client, &FtpClient::transferProgress, &m_client, [&](qint64 done, qint64, auto) {
        if (done > 0 && !TestFiles::namesIn(m_home.path()).isEmpty()) {
            m_client.abort();
        }
    });
    EXPECT_FALSE(m_client.upload(m_local.filePath(u"big.nc"_s), kCp1252Name));
    EXPECT_TRUE(m_client.wasAborted());
    EXPECT_EQ(m_client.errorString(), u"The transfer was cancelled."_s);
    EXPECT_EQ(TestFiles::namesIn(m_home.path()), QList<QByteArray> {});
}

TEST_F(FtpThrottledTest, ACancelArrivingJustAfterAnUploadStopsNothingLater)
{
    writeFile(m_local.filePath(u"O1.nc"_s), binaryProgram(64 * 1024));
    int ends = 0;
    // Cancel pressed as the upload reports its end, before the listing is refreshed.
    QObject::connect(&m_client, &FtpClient::transferEnded, &m_client, [&] {
        if (++ends == 1) {
            m_client.abort();
        }
    });
    ASSERT_TRUE(m_client.upload(m_local.filePath(u"O1.nc"_s), u"O1.nc"_s)) << m_client.errorString().toStdString();
    EXPECT_FALSE(m_client.wasAborted());
    ASSERT_TRUE(m_client.changeDir(u"/"_s)) << m_client.errorString().toStdString();
    const auto entries = m_client.list();
    ASSERT_TRUE(entries.has_value()) << m_client.errorString().toStdString();
    // Exactly one entry shows that the upload left no extra file next to O1.nc.
    ASSERT_EQ(entries->size(), 1);
    EXPECT_EQ(entries->first().name, u"O1.nc"_s);
    EXPECT_TRUE(m_client.download(u"O1.nc"_s, m_local.filePath(u"back.nc"_s))) << m_client.errorString().toStdString();
    EXPECT_EQ(readFile(m_local.filePath(u"back.nc"_s)), binaryProgram(64 * 1024));
}

TEST_F(FtpThrottledTest, ACancelArrivingAfterAFailedUploadDoesNotStopTheRemovalOfThePart)
{
    // A local file that opens but cannot be read: the server has begun a file
    // when the upload fails (not by the abort), and Cancel is pressed as the
    // upload reports its end.
    const QString source = u"/proc/self/mem"_s;
    int ends = 0;
    // The abort from transferEnded must not stop the client from removing the part the server
    // began.
    QObject::connect(&m_client, &FtpClient::transferEnded, &m_client, [&] {
        if (++ends == 1) {
            m_client.abort();
        }
    });
    EXPECT_FALSE(m_client.upload(source, u"part.nc"_s));
    EXPECT_FALSE(m_client.wasAborted());
    EXPECT_FALSE(m_client.errorString().contains(u"could not be removed"_s)) << m_client.errorString().toStdString();
    // The home is empty, so the part was removed despite the cancel.
    EXPECT_EQ(TestFiles::namesIn(m_home.path()), QList<QByteArray> {});
}

TEST_F(FtpThrottledTest, AnUploadCutOffByTheServerSaysWhenThePartCannotBeRemoved)
{
    writeFile(m_local.filePath(u"big.nc"_s), binaryProgram(4 * 1024 * 1024));
    // Stops the server during the upload, only while its port() is nonzero.
    QObject::connect(&m_client, &FtpClient::transferProgress, &m_client, [&](qint64 done, qint64, auto) {
        if (done > 0 && m_server.port() != 0) {
            m_server.stop();
        }
    });
    EXPECT_FALSE(m_client.upload(m_local.filePath(u"big.nc"_s), u"cut.nc"_s));
    EXPECT_FALSE(m_client.wasAborted());
    // The error must name the part by its full path, the current directory "/" joined to "cut.nc",
    // and say it could not be removed.
    EXPECT_TRUE(
        m_client.errorString().contains(u"The incomplete file \"/cut.nc\" could not be removed from the server: "_s))
        << m_client.errorString().toStdString();
}

} // namespace
