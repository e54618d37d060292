/*
 * Tells which network file system, if any, holds a path. typeOf() asks the replaceable source when
 * one is set, and otherwise statfs(), which is used only on Linux. nameOf() looks the resulting
 * type number up in a fixed table. setTypeSource() changes the one static source that every later
 * call shares.
 */
#include "machines/NetworkFileSystem.h"

#include <QFile>

#include <array>
#include <utility>

#if defined(Q_OS_LINUX)
#include <sys/vfs.h>
#endif

namespace NetworkFileSystem {

namespace {

// A function-local static, so the empty function exists on first use.
std::function<std::optional<qint64>(const QString &)> &typeSource()
{
    static std::function<std::optional<qint64>(const QString &)> source;
    return source;
}

std::optional<qint64> systemTypeOf(const QString &path)
{
#if defined(Q_OS_LINUX)
    struct statfs info
    {
    };
    // A failing statfs(), for instance on a missing path, gives nothing, and of() then returns an
    // empty name.
    if (::statfs(QFile::encodeName(path).constData(), &info) != 0) {
        return std::nullopt;
    }
    return qint64(info.f_type);
#else
    Q_UNUSED(path);
    return std::nullopt;
#endif
}

} // namespace

QString nameOf(qint64 statfsType)
{
    // The type numbers of <linux/magic.h> and statfs(2). FUSE is left out:
    // its number is the same for local and remote file systems.
    static constexpr std::array<std::pair<quint32, const char *>, 14> kNetworkTypes = {{
        {0x6969, "NFS"},
        {0xFF534D42, "CIFS/SMB"},
        {0xFE534D42, "SMB2/SMB3"},
        {0x517B, "SMB"},
        {0x01021997, "9P"},
        {0x5346414F, "AFS"},
        {0x6B414653, "AFS"},
        {0x73757245, "Coda"},
        {0x00C36400, "Ceph"},
        {0x564C, "NCP"},
        {0x0BD00BD0, "Lustre"},
        {0x47504653, "GPFS"},
        {0x7461636F, "OCFS2"},
        {0x01161970, "GFS2"},
    }};
    // f_type is a signed word: the high numbers may arrive sign-extended.
    const auto type = quint32(statfsType);
    // The type has been cut to its low 32 bits, so a high number that arrived as a negative qint64
    // still matches its entry.
    for (const auto &[number, name] : kNetworkTypes) {
        if (number == type) {
            return QString::fromLatin1(name);
        }
    }
    return QString();
}

std::optional<qint64> typeOf(const QString &path)
{
    // A set source replaces statfs() completely, including its "cannot tell" answer.
    return typeSource() ? typeSource()(path) : systemTypeOf(path);
}

QString of(const QString &path)
{
    const std::optional<qint64> type = typeOf(path);
    return type ? nameOf(*type) : QString();
}

void setTypeSource(std::function<std::optional<qint64>(const QString &)> source)
{
    typeSource() = std::move(source);
}

} // namespace NetworkFileSystem
