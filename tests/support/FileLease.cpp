#include "FileLease.h"

#include <QFile>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

FileLease::FileLease(const QString &path)
{
    // The holder is told of every opener by SIGIO, which would end the process.
    std::signal(SIGIO, SIG_IGN);
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (m_fd >= 0 && ::fcntl(m_fd, F_SETLEASE, F_WRLCK) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

FileLease::~FileLease()
{
    release();
}

void FileLease::release()
{
    if (m_fd >= 0) {
        ::fcntl(m_fd, F_SETLEASE, F_UNLCK);
        ::close(m_fd);
        m_fd = -1;
    }
}
