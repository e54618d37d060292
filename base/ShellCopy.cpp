#include "base/ShellCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

/// Temporary names start with a dot so that file lists do not show them.
const QString kTemporaryPattern = QStringLiteral("/.vorn-copy-XXXXXX");

fs::path fsPath(const QString &path)
{
#ifdef Q_OS_WIN
    return fs::path(path.toStdWString());
#else
    return fs::path(QFile::encodeName(path).toStdString());
#endif
}

QString fromFsPath(const fs::path &path)
{
#ifdef Q_OS_WIN
    return QString::fromStdWString(path.native());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

QString reasonOf(const std::error_code &error)
{
    return QString::fromLocal8Bit(error.message());
}

QString reasonOf(std::errc error)
{
    return reasonOf(std::make_error_code(error));
}

/// True for anything at \a path, a dangling symbolic link included.
bool entryExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

/// A directory itself, not a symbolic link to one.
bool isRealFolder(const QString &path)
{
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
}

/// Puts \a built in the place of \a target in one step and leaves what was
/// at \a target at \a built.
std::error_code exchange(const QString &built, const QString &target)
{
#ifdef Q_OS_LINUX
    if (::renameat2(AT_FDCWD, QFile::encodeName(built).constData(), AT_FDCWD, QFile::encodeName(target).constData(),
                    RENAME_EXCHANGE)
        == 0) {
        return {};
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return std::error_code(errno, std::generic_category());
    }
#endif
    // A file system without an exchange: the target aside, the copy in, and
    // the target back should that fail.
    const QString aside = built + QStringLiteral(".old");
    std::error_code error;
    fs::rename(fsPath(target), fsPath(aside), error);
    if (error) {
        return error;
    }
    fs::rename(fsPath(built), fsPath(target), error);
    if (error) {
        std::error_code ignored;
        fs::rename(fsPath(aside), fsPath(target), ignored);
        return error;
    }
    fs::rename(fsPath(aside), fsPath(built), error);
    return {};
}

/// Removes the tree at \a path without following links; its folders are
/// made writable first, the files (which may be shared as hard links) are
/// left as they are.
void removeTree(const QString &path)
{
    std::error_code error;
    const fs::path root = fsPath(path);
    if (fs::is_directory(fs::symlink_status(root, error))) {
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, error);
        for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            std::error_code ignored;
            if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
            }
        }
    }
    fs::remove_all(root, error);
}

/// "name - Copy.ext", then "name - Copy (2).ext", … : the first name free in \a folder.
QString duplicateName(const QString &folder, const QString &name, bool isFolder)
{
    qsizetype dot = isFolder ? -1 : name.lastIndexOf(u'.');
    if (dot <= 0) {
        dot = name.size();
    }
    const QString base = name.left(dot) + u" - Copy";
    const QString suffix = name.mid(dot);
    QString candidate = QDir(folder).filePath(base + suffix);
    for (int n = 2; entryExists(candidate); ++n) {
        candidate = QDir(folder).filePath(base + u" (" + QString::number(n) + u')' + suffix);
    }
    return candidate;
}

/// Sum of the sizes of the regular files below \a folder (links not followed).
qint64 treeSize(const QString &folder)
{
    qint64 total = 0;
    std::error_code error;
    const auto options = fs::directory_options::skip_permission_denied;
    for (auto it = fs::recursive_directory_iterator(fsPath(folder), options, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::error_code ignored;
        if (it->is_regular_file(ignored) && !it->is_symlink(ignored)) {
            total += qint64(it->file_size(ignored));
        }
    }
    return total;
}

} // namespace

/// One copy operation: its progress so far and how it failed.
class ShellCopy::Run
{
public:
    explicit Run(const ShellCopy &options)
        : m_options(options)
    { }

    Outcome copy(const QString &source, const QString &target);

private:
    /// Copies \a source to \a target through a temporary file beside it; a
    /// \a final copy is the one that takes the place of the copy's target.
    bool copyFile(const QString &source, const QString &target, bool final = false);
    /// Copies the entries of \a sourceFolder into the new, empty \a targetFolder.
    bool copyEntries(const QString &sourceFolder, const QString &targetFolder);
    bool copyLink(const QString &source, const QString &target);
    /// Copies one entry of a source tree (folder, file or link) to the free path \a target.
    bool copyEntry(const QString &source, const fs::file_status &status, const QString &target);
    /// Builds the folder \a source beside \a target and puts it in place; a
    /// link standing at \a target is replaced.
    bool copyNewFolder(const QFileInfo &source, const QString &target);
    /// Builds the merge of \a source and the existing folder \a target beside
    /// it and exchanges the two.
    bool mergeFolder(const QString &source, const QString &target);
    /// Fills \a buildFolder with the merge of \a sourceFolder and \a targetFolder.
    bool mergeEntries(const QString &sourceFolder, const QString &targetFolder, const QString &buildFolder);
    /// Puts the target's own entry \a kept at \a built: folders are made anew
    /// and filled, anything else is hard-linked (copied where the file system
    /// cannot link), links stay links.
    bool keepEntry(const QString &kept, const QString &built);
    /// Puts \a built in place of \a target, which may exist (a link, a folder being merged).
    bool putInPlace(const QString &built, const QString &target, bool targetExists);
    /// Gives the folders created the permissions of their sources. Done at the
    /// end, so that a read-only source folder does not stop the copy (or the
    /// removal of a failed one) from writing into its copy.
    void applyFolderPermissions(bool restoreOwnerAccess = false);
    bool fail(const QString &path, const QString &reason)
    {
        m_failedPath = path;
        m_reason = reason;
        return false;
    }
    /// Counts \a bytes as copied; false when the copy is to stop.
    bool advance(qint64 bytes);
    bool confirm(const QString &target) const { return m_options.confirmReplace && m_options.confirmReplace(target); }
    /// Whether the source's entry replaces the target's \a target; false with
    /// m_cancelled set when the answer was Cancel.
    bool replaceEntry(const QString &target, bool &replace);
    /// Asked right before the copy takes its target's place.
    bool mayCommit()
    {
        if (m_options.confirmCommit ? !m_options.confirmCommit() : m_options.cancelled && m_options.cancelled()) {
            m_cancelled = true;
            return false;
        }
        return true;
    }

    const ShellCopy &m_options;
    qint64 m_total = 0;
    qint64 m_done = 0;
    bool m_cancelled = false;
    bool m_replaceAll = false;
    QString m_failedPath;
    QString m_reason;
    QList<std::pair<QString, QFile::Permissions>> m_createdFolders; ///< deepest first
};

void ShellCopy::Run::applyFolderPermissions(bool restoreOwnerAccess)
{
    for (const auto &[folder, permissions] : std::as_const(m_createdFolders)) {
        QFile::setPermissions(folder,
                              restoreOwnerAccess ? permissions | QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                 : permissions);
    }
}

bool ShellCopy::Run::advance(qint64 bytes)
{
    m_done += bytes;
    if (m_options.progress) {
        m_options.progress(m_done, m_total);
    }
    if (m_options.cancelled && m_options.cancelled()) {
        m_cancelled = true;
        return false;
    }
    return true;
}

bool ShellCopy::Run::replaceEntry(const QString &target, bool &replace)
{
    if (m_replaceAll || !m_options.confirmReplaceEntry) {
        replace = true;
        return true;
    }
    switch (m_options.confirmReplaceEntry(target)) {
    case EntryAnswer::YesToAll:
        m_replaceAll = true;
        [[fallthrough]];
    case EntryAnswer::Yes:
        replace = true;
        return true;
    case EntryAnswer::No:
        replace = false;
        return true;
    case EntryAnswer::Cancel:
        break;
    }
    m_cancelled = true;
    return false;
}

ShellCopy::Outcome ShellCopy::Run::copy(const QString &source, const QString &target)
{
    Outcome outcome;
    outcome.target = target;
    const QFileInfo from(source);
    const bool targetExists = entryExists(target);
    const bool targetIsFolder = isRealFolder(target);
    bool copied = false;

    if (!from.exists()) {
        fail(source, reasonOf(std::errc::no_such_file_or_directory));
    } else if (from.isDir()) {
        // Refuse a target inside the source tree before anything is written.
        const QString sourceTree = from.canonicalFilePath();
        const QFileInfo to(target);
        const QString targetParent = QFileInfo(to.absolutePath()).canonicalFilePath();
        if (!targetParent.isEmpty()) {
            const QString targetPath = QDir(targetParent).filePath(to.fileName());
            const QString prefix = sourceTree.endsWith(u'/') ? sourceTree : sourceTree + u'/';
            if (targetPath == sourceTree || targetPath.startsWith(prefix)) {
                outcome.result = Result::IntoItself;
                outcome.failedPath = source;
                return outcome;
            }
        }
        if (targetExists && !targetIsFolder && !QFileInfo(target).isSymLink()) {
            fail(target, reasonOf(std::errc::not_a_directory));
        } else if (targetExists && !confirm(target)) {
            outcome.result = Result::Declined;
            return outcome;
        } else {
            m_total = treeSize(source);
            // A link standing at the target is replaced, never followed.
            copied = targetIsFolder ? mergeFolder(source, target) : copyNewFolder(from, target);
        }
    } else if (from.isFile()) {
        if (targetIsFolder) {
            fail(target, reasonOf(std::errc::is_a_directory));
        } else if (targetExists && !confirm(target)) {
            outcome.result = Result::Declined;
            return outcome;
        } else {
            m_total = from.size();
            copied = copyFile(source, target, true);
        }
    } else {
        fail(source, reasonOf(std::errc::not_supported));
    }

    outcome.result = copied ? Result::Copied : m_cancelled ? Result::Cancelled : Result::Failed;
    if (outcome.result == Result::Failed) {
        outcome.failedPath = m_failedPath;
        outcome.reason = m_reason;
    }
    return outcome;
}

bool ShellCopy::Run::copyFile(const QString &source, const QString &target, bool final)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        return fail(source, in.errorString());
    }
    QTemporaryFile out(QFileInfo(target).absolutePath() + kTemporaryPattern);
    if (!out.open()) {
        return fail(target, out.errorString());
    }
    QByteArray buffer(kChunkSize, Qt::Uninitialized);
    for (;;) {
        const qint64 read = in.read(buffer.data(), buffer.size());
        if (read < 0) {
            return fail(source, in.errorString());
        }
        if (read == 0) {
            break;
        }
        if (out.write(buffer.constData(), read) != read) {
            return fail(target, out.errorString());
        }
        if (!advance(read)) {
            return false;
        }
    }
    if (!out.flush()) {
        return fail(target, out.errorString());
    }
#ifdef Q_OS_UNIX
    // The copy is on the disk before it takes the target's name.
    if (::fsync(out.handle()) != 0) {
        return fail(target, reasonOf(std::error_code(errno, std::generic_category())));
    }
#endif
    out.setFileTime(in.fileTime(QFileDevice::FileModificationTime), QFileDevice::FileModificationTime);
    out.setPermissions(in.permissions());
    out.close();

    if (final && !mayCommit()) {
        return false;
    }
    std::error_code error;
    fs::rename(fsPath(out.fileName()), fsPath(target), error);
    if (error) {
        return fail(target, reasonOf(error));
    }
    out.setAutoRemove(false);
    return true;
}

bool ShellCopy::Run::putInPlace(const QString &built, const QString &target, bool targetExists)
{
    if (!mayCommit()) {
        return false;
    }
    std::error_code error = targetExists ? exchange(built, target) : std::error_code();
    if (!targetExists) {
        fs::rename(fsPath(built), fsPath(target), error);
    }
    if (error) {
        return fail(target, reasonOf(error));
    }
    if (targetExists) {
        // What stood at the target is now at the temporary name.
        removeTree(built);
    }
    return true;
}

bool ShellCopy::Run::copyNewFolder(const QFileInfo &source, const QString &target)
{
    QTemporaryDir building(QFileInfo(target).absolutePath() + kTemporaryPattern);
    if (!building.isValid()) {
        return fail(target, building.errorString());
    }
    if (!copyEntries(source.filePath(), building.path())) {
        applyFolderPermissions(true);
        return false;
    }
    m_createdFolders.append({building.path(), source.permissions()});
    applyFolderPermissions();
    if (!putInPlace(building.path(), target, entryExists(target))) {
        applyFolderPermissions(true);
        return false;
    }
    building.setAutoRemove(false);
    return true;
}

bool ShellCopy::Run::mergeFolder(const QString &source, const QString &target)
{
    QTemporaryDir building(QFileInfo(target).absolutePath() + kTemporaryPattern);
    if (!building.isValid()) {
        return fail(target, building.errorString());
    }
    if (!mergeEntries(source, target, building.path())) {
        applyFolderPermissions(true);
        return false;
    }
    m_createdFolders.append({building.path(), QFileInfo(target).permissions()});
    applyFolderPermissions();
    if (!putInPlace(building.path(), target, true)) {
        applyFolderPermissions(true);
        return false;
    }
    building.setAutoRemove(false);
    return true;
}

bool ShellCopy::Run::copyLink(const QString &source, const QString &target)
{
    std::error_code error;
    if (entryExists(target)) {
        if (isRealFolder(target)) {
            return fail(target, reasonOf(std::errc::is_a_directory));
        }
        fs::remove(fsPath(target), error);
        if (error) {
            return fail(target, reasonOf(error));
        }
    }
    fs::copy_symlink(fsPath(source), fsPath(target), error);
    return error ? fail(target, reasonOf(error)) : true;
}

bool ShellCopy::Run::copyEntry(const QString &source, const fs::file_status &status, const QString &target)
{
    if (fs::is_symlink(status)) {
        return copyLink(source, target);
    }
    if (fs::is_directory(status)) {
        std::error_code error;
        fs::create_directory(fsPath(target), error);
        if (error) {
            return fail(target, reasonOf(error));
        }
        if (!copyEntries(source, target)) {
            return false;
        }
        m_createdFolders.append({target, QFileInfo(source).permissions()});
        return true;
    }
    if (fs::is_regular_file(status)) {
        return copyFile(source, target);
    }
    // Devices, sockets and pipes have no content to copy.
    return true;
}

bool ShellCopy::Run::copyEntries(const QString &sourceFolder, const QString &targetFolder)
{
    std::error_code error;
    for (auto it = fs::directory_iterator(fsPath(sourceFolder), error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        const QString name = fromFsPath(it->path().filename());
        std::error_code statusError;
        const fs::file_status status = it->symlink_status(statusError);
        if (statusError) {
            return fail(QDir(sourceFolder).filePath(name), reasonOf(statusError));
        }
        if (!copyEntry(QDir(sourceFolder).filePath(name), status, QDir(targetFolder).filePath(name))) {
            return false;
        }
    }
    return error ? fail(sourceFolder, reasonOf(error)) : true;
}

bool ShellCopy::Run::keepEntry(const QString &kept, const QString &built)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(fsPath(kept), error);
    if (error) {
        return fail(kept, reasonOf(error));
    }
    if (fs::is_symlink(status)) {
        fs::copy_symlink(fsPath(kept), fsPath(built), error);
        return error ? fail(kept, reasonOf(error)) : true;
    }
    if (fs::is_directory(status)) {
        fs::create_directory(fsPath(built), error);
        if (error) {
            return fail(built, reasonOf(error));
        }
        for (auto it = fs::directory_iterator(fsPath(kept), error); !error && it != fs::directory_iterator();
             it.increment(error)) {
            const QString name = fromFsPath(it->path().filename());
            if (!keepEntry(QDir(kept).filePath(name), QDir(built).filePath(name))) {
                return false;
            }
        }
        if (error) {
            return fail(kept, reasonOf(error));
        }
        m_createdFolders.append({built, QFileInfo(kept).permissions()});
        return true;
    }
    fs::create_hard_link(fsPath(kept), fsPath(built), error);
    if (!error) {
        return true;
    }
    if (fs::is_regular_file(status)) {
        // A file system without hard links: the target's file is copied.
        return copyFile(kept, built);
    }
    return fail(kept, reasonOf(error));
}

bool ShellCopy::Run::mergeEntries(const QString &sourceFolder, const QString &targetFolder, const QString &buildFolder)
{
    // Both folders' entries, by name, as they are: links are not followed.
    const auto entriesOf = [this](const QString &folder, std::map<QString, fs::file_status> &entries) {
        std::error_code error;
        for (auto it = fs::directory_iterator(fsPath(folder), error); !error && it != fs::directory_iterator();
             it.increment(error)) {
            std::error_code statusError;
            const fs::file_status status = it->symlink_status(statusError);
            const QString name = fromFsPath(it->path().filename());
            if (statusError) {
                return fail(QDir(folder).filePath(name), reasonOf(statusError));
            }
            entries.emplace(name, status);
        }
        return error ? fail(folder, reasonOf(error)) : true;
    };
    std::map<QString, fs::file_status> sources;
    std::map<QString, fs::file_status> targets;
    if (!entriesOf(sourceFolder, sources) || !entriesOf(targetFolder, targets)) {
        return false;
    }

    for (const auto &[name, status] : sources) {
        const QString source = QDir(sourceFolder).filePath(name);
        const QString target = QDir(targetFolder).filePath(name);
        const QString built = QDir(buildFolder).filePath(name);
        const auto existing = targets.find(name);
        if (existing == targets.end()) {
            if (!copyEntry(source, status, built)) {
                return false;
            }
            continue;
        }
        const fs::file_status targetStatus = existing->second;
        targets.erase(existing);
        const bool targetIsFolder = fs::is_directory(targetStatus) && !fs::is_symlink(targetStatus);
        if (fs::is_directory(status) && !fs::is_symlink(status) && targetIsFolder) {
            // Folder meets folder: merged entry by entry.
            std::error_code error;
            fs::create_directory(fsPath(built), error);
            if (error) {
                return fail(built, reasonOf(error));
            }
            if (!mergeEntries(source, target, built)) {
                return false;
            }
            m_createdFolders.append({built, QFileInfo(target).permissions()});
            continue;
        }
        const bool copyable = fs::is_directory(status) || fs::is_symlink(status) || fs::is_regular_file(status);
        if (!copyable) {
            // A device, socket or pipe of the source is skipped; the target's entry stays.
            if (!keepEntry(target, built)) {
                return false;
            }
            continue;
        }
        if (targetIsFolder) {
            return fail(target, reasonOf(std::errc::is_a_directory));
        }
        if (fs::is_directory(status) && !fs::is_symlink(status) && !fs::is_symlink(targetStatus)) {
            return fail(target, reasonOf(std::errc::not_a_directory));
        }
        bool replace = false;
        if (!replaceEntry(target, replace)) {
            return false;
        }
        if (!(replace ? copyEntry(source, status, built) : keepEntry(target, built))) {
            return false;
        }
    }
    // The target's entries that the source does not have.
    for (const auto &[name, status] : targets) {
        Q_UNUSED(status);
        if (!keepEntry(QDir(targetFolder).filePath(name), QDir(buildFolder).filePath(name))) {
            return false;
        }
    }
    return true;
}

ShellCopy::Outcome ShellCopy::copyTo(const QString &source, const QString &target) const
{
    Run run(*this);
    return run.copy(QDir::cleanPath(source), QDir::cleanPath(target));
}

ShellCopy::Outcome ShellCopy::copyInto(const QString &source, const QString &destinationFolder) const
{
    const QFileInfo from(QDir::cleanPath(source));
    QString target = QDir(destinationFolder).filePath(from.fileName());
    const QFileInfo to(target);
    if (from.exists() && to.exists() && from.canonicalFilePath() == to.canonicalFilePath()) {
        target = duplicateName(destinationFolder, from.fileName(), from.isDir());
    }
    return copyTo(from.filePath(), target);
}

QString MakeUniqueFolderName(const QString &parent, const QString &name)
{
    QString candidate = parent + name;
    for (int n = 1; entryExists(candidate); ++n) {
        candidate = parent + name + u' ' + QString::number(n);
    }
    return candidate;
}

bool MakeDirectoryPath(const QString &path, QString *reason)
{
    const auto failed = [reason](const QString &why) {
        if (reason) {
            *reason = why;
        }
        return false;
    };
    // A NUL would cut the name short at the system call; "." and ".." would
    // put the directory somewhere else than the path reads.
    const QStringList parts = path.split(u'/');
    if (path.isEmpty() || path.contains(QChar(0)) || parts.contains(QStringLiteral("."))
        || parts.contains(QStringLiteral(".."))) {
        return failed(reasonOf(std::errc::invalid_argument));
    }
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList missing;
    while (!entryExists(existing)) {
        missing.prepend(existing);
        const QString parent = QFileInfo(existing).path();
        if (parent == existing) {
            break;
        }
        existing = parent;
    }
    if (!QFileInfo(existing).isDir()) {
        return failed(reasonOf(missing.isEmpty() ? std::errc::file_exists : std::errc::not_a_directory));
    }
    QStringList created;
    for (const QString &folder : std::as_const(missing)) {
        std::error_code error;
        if (!fs::create_directory(fsPath(folder), error)) {
            if (!error) {
                error = std::make_error_code(std::errc::file_exists);
            }
            for (auto it = created.crbegin(); it != created.crend(); ++it) {
                std::error_code ignored;
                fs::remove(fsPath(*it), ignored);
            }
            return failed(reasonOf(error));
        }
        created << folder;
    }
    return true;
}
