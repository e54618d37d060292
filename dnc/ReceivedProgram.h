#pragma once

#include "dnc/DncProfile.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <optional>

/// What becomes of a program a machine sends unasked: a remote request for
/// a program, noise to drop, or a program to keep under an automatic name.
namespace ReceivedProgram {

/// True when \a bytes hold nothing but leader and framing (NUL, blanks,
/// line ends, "%", DC1 to DC4, DEL): no program at all.
bool isNoise(QByteArrayView bytes);

/// The file name a remote request asks for: \a pattern (a regular
/// expression) matches in \a bytes and nothing but "%" lines, blank lines,
/// a program number and comments surround the match, so a program that
/// merely mentions the pattern in a comment is kept as a program. The
/// pattern's first capture group names the file (the whole match without one).
std::optional<QString> requestedName(QByteArrayView bytes, const QString &pattern);

/// The name (without extension) a received program is saved under: its
/// program number ("O1234"), its first comment made fit for a file name, or
/// \a localTime as "yyyyMMdd-HHmmss", in the order \a naming gives.
/// \a head is the start of the program (the first 64 KiB do).
QString automaticBaseName(QByteArrayView head, DncReceiveNaming naming, const QDateTime &localTime);

/// \a text made fit for a file name: no "/", "\\", control characters or
/// characters Windows refuses, blanks collapsed, at most 64 characters; empty
/// when nothing is left.
QString fileNameOf(const QString &text);

/// Puts the finished file \a tempPath into \a directory as base + extension,
/// never replacing a file: "O1234.nc", else "O1234 (2).nc", "O1234 (3).nc"...
/// The file appears complete or not at all. Returns the path it got, or
/// nothing with \a error set (\a tempPath is then left where it is).
std::optional<QString> placeWithoutOverwrite(const QString &tempPath, const QString &directory, const QString &base,
                                             const QString &extension, QString *error);

/// The file in \a directory a remote request for \a name means: the file of
/// that name, else the one whose name differs only in case, else the only
/// file whose name without extension is \a name (in any case). A name with
/// a path in it, "." and ".." mean nothing. Nothing, with \a reason set,
/// when no file (or more than one) fits.
std::optional<QString> findRequested(const QString &directory, const QString &name, QString *reason);

} // namespace ReceivedProgram
