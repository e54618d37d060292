#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

/// Tells CNC part programs from other files, for the "Type" column of the file
/// lists: the system's own type names take a ".nc" program for a NetCDF data
/// set, a ".h" one for a C header, an ".iso" one for a CD image.
///
/// A program is a text file named with one of the extensions controllers and
/// CAM systems use, or a text file without an extension (a controller names
/// its programs "O1234") that starts as programs do: with a line of "%" alone,
/// the tape start, or with "0 BEGIN PGM", a conversational program's first
/// block.
/// Not a program, whatever its name: a file that begins as a NetCDF or HDF5
/// data set, or that holds binary data (a NUL byte without a UTF-16 byte-order
/// mark) such as a CD or tape image. The installed type description
/// (vorn-transfer-mime.xml) names the same extensions.
namespace CncFileType {

/// The program extensions, lower case, without the dot.
const QStringList &programExtensions();

/// How much of a file's beginning isProgram() looks at.
inline constexpr qsizetype kHeadSize = 512;

/// Whether \a fileName can be a program's: a program extension (in any case)
/// or none at all. Only such files need their beginning read.
bool namedLikeProgram(QStringView fileName);

/// Whether the file \a fileName whose first bytes are \a head is a program.
bool isProgram(QStringView fileName, QByteArrayView head);

/// isProgram() for the file at \a path, reading its first kHeadSize bytes;
/// false for a folder and for a file that cannot be read.
bool isProgramFile(const QString &path);

} // namespace CncFileType
