#include "base/CncFileType.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

/// The beginnings of NetCDF data sets, which share ".nc" with programs:
/// classic, 64-bit offset and 64-bit data formats, and NetCDF-4 (an HDF5 file).
constexpr QByteArrayView kDataSetSignatures[] = {"CDF\x01", "CDF\x02", "CDF\x05", "\x89HDF\r\n\x1a\n"};

QStringView extensionOf(QStringView fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // ".profile" is a name, not an extension.
    return dot <= 0 ? QStringView() : fileName.mid(dot + 1);
}

bool isDataSet(QByteArrayView head)
{
    for (QByteArrayView signature : kDataSetSignatures) {
        if (head.startsWith(signature)) {
            return true;
        }
    }
    return false;
}

bool isBinary(QByteArrayView head)
{
    const bool utf16 = head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF");
    return !utf16 && head.contains('\0');
}

/// A first line of "%" alone, blanks after it allowed: a controller's tape start.
bool startsWithPercentLine(QByteArrayView head)
{
    if (!head.startsWith('%')) {
        return false;
    }
    for (char c : head.sliced(1)) {
        if (c == '\n' || c == '\r') {
            return true;
        }
        if (c != ' ' && c != '\t') {
            return false;
        }
    }
    return true; // the whole beginning is that line
}

/// "BEGIN PGM" after a block number: the first line of a conversational program.
bool startsWithBeginPgm(QByteArrayView head)
{
    constexpr QByteArrayView kBegin = "BEGIN PGM";
    constexpr qsizetype kLatestStart = 8;
    return head.first(std::min(head.size(), kLatestStart + kBegin.size())).contains(kBegin);
}

} // namespace

namespace CncFileType {

const QStringList &programExtensions()
{
    static const QStringList extensions = QStringLiteral("nc cnc tap ngc gcode mpf spf eia iso min h").split(u' ');
    return extensions;
}

bool namedLikeProgram(QStringView fileName)
{
    const QStringView extension = extensionOf(fileName);
    return extension.isEmpty() || programExtensions().contains(extension, Qt::CaseInsensitive);
}

bool isProgram(QStringView fileName, QByteArrayView head)
{
    if (!namedLikeProgram(fileName) || isDataSet(head) || isBinary(head)) {
        return false;
    }
    return !extensionOf(fileName).isEmpty() || startsWithPercentLine(head) || startsWithBeginPgm(head);
}

bool isProgramFile(const QString &path)
{
    const QFileInfo info(path);
    if (!namedLikeProgram(info.fileName()) || !info.isFile()) {
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    return isProgram(info.fileName(), file.read(kHeadSize));
}

} // namespace CncFileType
