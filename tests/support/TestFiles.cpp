/*
 * Reads and writes whole test files in two ways: through Qt paths, or through raw byte names
 * passed straight to the POSIX calls so that a name in any encoding reaches the file system
 * unchanged. The byte-name helpers join the folder, encoded with QFile::encodeName, to the name
 * with a slash. Reading gives an empty array when the file cannot be opened, while writing throws
 * std::runtime_error, so a test stops at a file it failed to create rather than running on without
 * it.
 */
#include "TestFiles.h"

#include <QFile>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace TestFiles {

QByteArray read(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty array, the same as an empty file.
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as a failure, just as a failed open does, so no test runs on a cut-off
    // file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write test file " + path.toStdString());
    }
}

namespace {

QByteArray pathOf(const QString &folder, const QByteArray &name)
{
    // Only the folder goes through the file-name encoding; the name bytes are appended exactly as
    // given.
    return QFile::encodeName(folder) + '/' + name;
}

} // namespace

QByteArray readNamed(const QString &folder, const QByteArray &name)
{
    const int fd = ::open(pathOf(folder, name).constData(), O_RDONLY);
    if (fd < 0) {
        return {};
    }
    QByteArray bytes;
    char buffer[4096];
    // The loop ends at end of file (0) or on an error (-1); after an error the bytes read so far
    // are returned.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        bytes.append(buffer, n);
    }
    ::close(fd);
    return bytes;
}

void writeNamed(const QString &folder, const QByteArray &name, const QByteArray &bytes)
{
    const int fd = ::open(pathOf(folder, name).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A single write call must take the whole buffer; a partial write throws even though the file
    // now exists.
    const bool written = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    if (fd >= 0) {
        ::close(fd);
    }
    if (!written) {
        throw std::runtime_error("cannot write test file " + pathOf(folder, name).toStdString());
    }
}

QList<QByteArray> namesIn(const QString &folder)
{
    QList<QByteArray> names;
    if (DIR *dir = ::opendir(QFile::encodeName(folder).constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            // Only regular files are listed; directories, links and entries reported as DT_UNKNOWN
            // are left out.
            if (entry->d_type == DT_REG) {
                names << QByteArray(entry->d_name);
            }
        }
        ::closedir(dir);
    }
    // Sorted bytewise so the order never depends on readdir; a folder that cannot be opened gives
    // an empty list.
    std::sort(names.begin(), names.end());
    return names;
}

void removeTree(const QString &path)
{
    // Errors are swallowed, so a path that does not exist is no failure.
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(path).toStdString()), ignored);
}

} // namespace TestFiles
