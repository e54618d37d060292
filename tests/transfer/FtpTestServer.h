#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

/// A pyftpdlib server on loopback for tests and benchmarks: one user with
/// full rights in \a home, data connections optionally limited to a number
/// of bytes per second so that a transfer lasts long enough to be cancelled.
///
/// Like the servers of many controllers it passes names through as bytes: a
/// file named in Windows-1252 is listed with those bytes and found by them.
/// Options make it answer LIST the way small embedded servers do, stall new
/// connections, or never connect back for data.
class FtpTestServer
{
public:
    struct Options
    {
        int bytesPerSecond = 0; ///< data connections' limit; 0 for none
        /// How LIST answers: "unix" (ls -l), "eplf" or "facts" (MLSD lines).
        QString listStyle = QStringLiteral("unix");
        /// While a file of this path exists, a new connection gets no greeting.
        QString stallFile;
        /// Accepts PORT but never connects back.
        bool neverConnectBack = false;
    };

    static inline const QString kPython = QStringLiteral("/usr/bin/python3");

    /// True when python3 and pyftpdlib are there.
    static bool available()
    {
        QProcess probe;
        probe.start(kPython, {QStringLiteral("-c"), QStringLiteral("import pyftpdlib")});
        return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    }

    FtpTestServer() = default;
    FtpTestServer(const FtpTestServer &) = delete;
    FtpTestServer &operator=(const FtpTestServer &) = delete;
    ~FtpTestServer() { stop(); }

    /// Starts the server; the port it listens on, or 0 when it did not start.
    quint16 start(const QString &home, const QString &user, const QString &password, int bytesPerSecond = 0)
    {
        Options options;
        options.bytesPerSecond = bytesPerSecond;
        return start(home, user, password, options);
    }

    quint16 start(const QString &home, const QString &user, const QString &password, const Options &options)
    {
        static const QString script = QStringLiteral(
            "import os, sys, time\n"
            "from pyftpdlib.authorizers import DummyAuthorizer\n"
            "from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler\n"
            "from pyftpdlib.servers import FTPServer\n"
            "home, user, password, rate = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])\n"
            "style, stall, lonely = sys.argv[5], sys.argv[6], sys.argv[7] == '1'\n"
            "authorizer = DummyAuthorizer()\n"
            "authorizer.add_user(user, password, home, perm='elradfmwMT')\n"
            "class Handler(FTPHandler):\n"
            // Names are bytes: undecodable ones travel as surrogates both ways.
            "    unicode_errors = 'surrogateescape'\n"
            "    def handle(self):\n"
            "        if stall and os.path.exists(stall):\n"
            "            print('stalled a connection', flush=True)\n"
            "            return\n"
            "        FTPHandler.handle(self)\n"
            "    def ftp_PORT(self, line):\n"
            "        if lonely:\n"
            "            self.respond('200 Active data connection established.')\n"
            "            return\n"
            "        return FTPHandler.ftp_PORT(self, line)\n"
            "    def ftp_LIST(self, path):\n"
            "        if style == 'unix':\n"
            "            return FTPHandler.ftp_LIST(self, path)\n"
            "        if lonely:\n"
            "            print('waiting for a data connection', flush=True)\n"
            "        names = sorted(self.run_as_current_user(self.fs.listdir, path))\n"
            "        if style == 'facts':\n"
            "            perms = self.authorizer.get_perms(self.username)\n"
            "            data = b''.join(self.fs.format_mlsx(path, names, perms, self._current_facts))\n"
            "        else:\n"
            "            lines = []\n"
            "            for name in names:\n"
            "                st = os.lstat(os.path.join(path, name))\n"
            "                kind = '/' if os.path.isdir(os.path.join(path, name)) else 'r'\n"
            "                lines.append('+i%d,m%d,%s,s%d,\\t%s\\r\\n' % (st.st_ino, int(st.st_mtime), kind, "
            "st.st_size, name))\n"
            "            data = ''.join(lines).encode('utf8', 'surrogateescape')\n"
            "        self.push_dtp_data(data, isproducer=False, cmd='LIST')\n"
            "        return path\n"
            "Handler.authorizer = authorizer\n"
            "if rate > 0:\n"
            "    class Throttled(ThrottledDTPHandler):\n"
            "        pass\n"
            "    Throttled.read_limit = rate\n"
            "    Throttled.write_limit = rate\n"
            "    Handler.dtp_handler = Throttled\n"
            "server = FTPServer(('127.0.0.1', 0), Handler)\n"
            "print('listening on', server.socket.getsockname()[1], flush=True)\n"
            "server.serve_forever()\n");
        m_output.clear();
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(kPython,
                        {QStringLiteral("-c"), script, home, user, password, QString::number(options.bytesPerSecond),
                         options.listStyle, options.stallFile,
                         options.neverConnectBack ? QStringLiteral("1") : QStringLiteral("0")});
        if (!m_process.waitForStarted(10000)) {
            return 0;
        }
        const QRegularExpression listening(QStringLiteral("listening on (\\d+)"));
        const QDeadlineTimer deadline(20000);
        while (m_port == 0 && !deadline.hasExpired() && m_process.state() == QProcess::Running) {
            m_process.waitForReadyRead(200);
            m_output += QString::fromUtf8(m_process.readAllStandardOutput());
            if (const auto match = listening.match(m_output); match.hasMatch()) {
                m_port = quint16(match.captured(1).toUInt());
            }
        }
        while (m_port != 0 && !accepts(m_port) && !deadline.hasExpired()) {
            QThread::msleep(50);
        }
        return m_port;
    }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        m_port = 0;
    }

    quint16 port() const { return m_port; }

    /// True once the server has printed \a text ("stalled a connection",
    /// "waiting for a data connection"); does not block.
    bool hasSaid(const QString &text)
    {
        m_process.waitForReadyRead(0);
        m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_output.contains(text);
    }

private:
    static bool accepts(quint16 port)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        ::close(fd);
        return ok;
    }

    QProcess m_process;
    QString m_output;
    quint16 m_port = 0;
};
