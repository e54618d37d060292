#pragma once

#include <QString>

#include <functional>
#include <optional>

/// Telling whether a file lies on a network file system, where SQLite's
/// locking is only as good as the mount's.
namespace NetworkFileSystem {

/// The name of the network file system that a statfs() type number stands
/// for ("NFS", "CIFS/SMB", …); empty for any other (local) type.
QString nameOf(qint64 statfsType);

/// The statfs() type of the file system holding \a path; nothing when the
/// system cannot tell.
std::optional<qint64> typeOf(const QString &path);

/// The network file system \a path lies on; empty when it is local or unknown.
QString of(const QString &path);

/// Makes typeOf() ask \a source instead of the system (tests stand in a
/// network mount this way); an empty function restores statfs().
void setTypeSource(std::function<std::optional<qint64>(const QString &)> source);

} // namespace NetworkFileSystem
