#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

/// Small file helpers for tests.
namespace TestFiles {

QByteArray read(const QString &path);
void write(const QString &path, const QByteArray &bytes);

/// The same for a file in \a folder whose name is the bytes \a name, in
/// whatever encoding (a Windows-1252 name, say).
QByteArray readNamed(const QString &folder, const QByteArray &name);
void writeNamed(const QString &folder, const QByteArray &name, const QByteArray &bytes);
/// The names of the files in \a folder as the file system's bytes, sorted.
QList<QByteArray> namesIn(const QString &folder);
/// Removes \a path and everything below it, names in any encoding included
/// (which QDir cannot remove).
void removeTree(const QString &path);

} // namespace TestFiles
