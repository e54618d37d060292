/*
 * Sorts what a serial machine sends unasked and places what is kept. isNoise drops input made only
 * of leader and framing bytes. requestedName recognises a remote request as a pattern match with
 * nothing but framing lines around it. automaticBaseName builds a save name from the program
 * number, the first comment or the local time. placeWithoutOverwrite moves the finished temporary
 * file into the program directory under a free name, and findRequested turns a requested name into
 * exactly one file of the directory. The helpers split text into lines at every CR or LF and ask
 * ProgramLines which lines are blocks.
 */
#include "dnc/ReceivedProgram.h"

#include "dnc/ProgramLines.h"
#include "i18n/Catalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// isNoise applies this test to every byte, so any other byte, even a single letter, makes the
// input a program.
bool isNoiseByte(char c)
{
    switch (c) {
    case 0:
    case ' ':
    case '\t':
    case '\r':
    case '\n':
    case '%':
    case 0x11: // DC1 (XON)
    case 0x12: // DC2
    case 0x13: // DC3 (XOFF)
    case 0x14: // DC4
    case 0x7F:
        return true;
    default:
        return false;
    }
}

/// True when every line of \a text is "%", blank, a program number or only comments.
bool onlyFraming(QByteArrayView text)
{
    qsizetype start = 0;
    // The bound is "<=" so that the piece after the last line end is checked too, even when empty.
    // For example, "%\nX1" gives the lines "%" and "X1". A CR LF pair yields an extra empty line
    // between them, which is never a block. Empty text gives one empty line and so counts as only
    // framing.
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') {
            ++end;
        }
        const QByteArrayView line = text.sliced(start, end - start);
        if (ProgramLines::isBlockLine(line)) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

} // namespace

namespace ReceivedProgram {

bool isNoise(QByteArrayView bytes)
{
    // std::all_of is true on an empty range, so zero bytes also count as noise.
    return std::all_of(bytes.begin(), bytes.end(), isNoiseByte);
}

std::optional<QString> requestedName(QByteArrayView bytes, const QString &pattern)
{
    // A blank or invalid pattern turns request recognition off: the bytes are then treated as a
    // program, never as a request.
    if (pattern.trimmed().isEmpty()) {
        return std::nullopt;
    }
    const QRegularExpression expression(pattern);
    if (!expression.isValid()) {
        return std::nullopt;
    }
    // Latin-1 keeps one character per byte, so offsets in the text are offsets in the bytes.
    const QString text = QString::fromLatin1(bytes);
    // Only the first match counts; a second request in the same bytes is left in the rest and
    // examined as ordinary text.
    const QRegularExpressionMatch match = expression.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    // The match is cut out of a copy of the raw bytes, and the rest must be framing only. With
    // "%\nO1234\n(REQ P7)\n%" and the pattern "\(REQ (\w+)\)", the rest is "%\nO1234\n\n%" and the
    // name is "P7". A remaining "G0 X1" line would make it a program instead.
    QByteArray rest = bytes.toByteArray();
    rest.replace(match.capturedStart(), match.capturedLength(), QByteArray());
    if (!onlyFraming(rest)) {
        return std::nullopt;
    }
    // A first group that did not take part in the match gives an empty string, which is refused
    // below.
    const QString name = expression.captureCount() >= 1 ? match.captured(1) : match.captured(0);
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return name;
}

// Every control character, DEL and reserved character becomes a blank, and simplified() then
// collapses runs of whitespace and trims. For example, "PART/A:1" becomes "PART A 1".
QString fileNameOf(const QString &text)
{
    QString name;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool refused = u < 0x20 || u == 0x7F || QStringView(u"/\\:*?\"<>|").contains(c);
        name += refused ? u' ' : c;
    }
    name = name.simplified();
    if (name.size() > 64) {
        // Trimming after the cut drops a blank that the 64-character limit may leave at the end.
        name = name.left(64).trimmed();
    }
    // Leading dots would hide the file; trailing ones Windows drops.
    while (name.startsWith(u'.')) {
        name.remove(0, 1);
    }
    // Dots and blanks are stripped in any mix, so "A . ." ends as "A". The result may be empty,
    // and callers then fall back to another name.
    while (name.endsWith(u'.') || name.endsWith(u' ')) {
        name.chop(1);
    }
    return name.trimmed();
}

QString automaticBaseName(QByteArrayView head, DncReceiveNaming naming, const QDateTime &localTime)
{
    const auto number = [&]() -> QString {
        // The program number stands in one of the lines before the first block.
        qsizetype start = 0;
        // The scan stops at the first block line, so an O word deeper in the program is never
        // taken as its number.
        while (start < head.size()) {
            qsizetype end = start;
            while (end < head.size() && head[end] != '\r' && head[end] != '\n') {
                ++end;
            }
            const QByteArrayView line = head.sliced(start, end - start);
            if (const std::optional<QString> found = ProgramLines::programNumber(line)) {
                return *found;
            }
            if (ProgramLines::isBlockLine(line)) {
                break;
            }
            start = end + 1;
        }
        return {};
    };
    const auto comment = [&]() -> QString {
        // The first comment is searched in the whole head, not only before the first block. If
        // cleaning empties it, the result is empty and the other source or the time is used.
        const std::optional<QString> found = ProgramLines::firstComment(head);
        return found ? fileNameOf(*found) : QString();
    };
    QString name;
    // Each naming mode falls back to the other text source, and DateTime uses neither. Whatever
    // stays empty is replaced by the local time in the form "yyyyMMdd-HHmmss".
    switch (naming) {
    case DncReceiveNaming::ProgramNumber:
        name = number();
        if (name.isEmpty()) {
            name = comment();
        }
        break;
    case DncReceiveNaming::FirstComment:
        name = comment();
        if (name.isEmpty()) {
            name = number();
        }
        break;
    case DncReceiveNaming::DateTime:
        break;
    }
    return name.isEmpty() ? localTime.toString(QStringLiteral("yyyyMMdd-HHmmss")) : name;
}

std::optional<QString> placeWithoutOverwrite(const QString &tempPath, const QString &directory, const QString &base,
                                             const QString &extension, QString *error)
{
    const QDir dir(directory);
    // Attempt 1 uses base + extension; later attempts add " (2)" up to " (9999)". After that the
    // error names the plain name.
    for (int attempt = 1; attempt < 10000; ++attempt) {
        const QString name = attempt == 1 ? QString(base + extension)
                                          : QString(base + u" (" + QString::number(attempt) + u')' + extension);
        const QString target = dir.filePath(name);
#ifdef Q_OS_UNIX
        // A hard link appears complete, and never in place of a file that exists.
        if (::link(QFile::encodeName(tempPath).constData(), QFile::encodeName(target).constData()) == 0) {
            QFile::remove(tempPath);
            return target;
        }
        // EEXIST means the name is taken, so the next number is tried. On success above, only the
        // temporary name is removed and the data stays under the target.
        if (errno == EEXIST) {
            continue;
        }
        // EPERM, EOPNOTSUPP and EXDEV fall through to copying. Any other failure ends the call at
        // once, with the temporary file untouched.
        if (errno != EPERM && errno != EOPNOTSUPP && errno != EXDEV) {
            if (error) {
                *error = target + u": " + qt_error_string(errno);
            }
            return std::nullopt;
        }
#endif
        // A file system without hard links: copy into a file made exclusively.
        QFile out(target);
        // NewOnly makes the open fail instead of truncating a file that appeared meanwhile. If the
        // target now exists, the next name is tried.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFileInfo::exists(target)) {
                continue;
            }
            if (error) {
                *error = target + u": " + out.errorString();
            }
            return std::nullopt;
        }
        QFile in(tempPath);
        bool ok = in.open(QIODevice::ReadOnly);
        while (ok) {
            // The file is copied in 1 MiB blocks. An empty read means end of file or a read error,
            // told apart by in.error(). If the temporary file could not be opened, ok is already
            // false.
            const QByteArray block = in.read(1 << 20);
            if (block.isEmpty()) {
                ok = in.error() == QFileDevice::NoError;
                break;
            }
            ok = out.write(block) == block.size();
        }
        ok = ok && out.flush();
        if (!ok) {
            if (error) {
                *error = target + u": " + (out.error() != QFileDevice::NoError ? out.errorString() : in.errorString());
            }
            out.close();
            // The partial target is removed so that no incomplete file is left behind. The message
            // prefers the write error over the read error.
            out.remove();
            return std::nullopt;
        }
        out.close();
        // The temporary file goes only after the copy is written, flushed and closed.
        QFile::remove(tempPath);
        return target;
    }
    if (error) {
        *error = dir.filePath(base + extension) + u": " + T(u"Msg.Dnc.NoFreeName");
    }
    return std::nullopt;
}

std::optional<QString> findRequested(const QString &directory, const QString &name, QString *reason)
{
    // Sets \a reason from the catalogue key, when a reason is wanted, and yields nothing.
    const auto refuse = [&](QStringView key) -> std::optional<QString> {
        if (reason) {
            *reason = T(key);
        }
        return std::nullopt;
    };
    // Path separators, NUL, "." and ".." are refused before the file system is touched, so a
    // lookup never leaves \a directory.
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') || name.contains(u'\\')
        || name.contains(QChar(0))) {
        return refuse(u"Msg.Dnc.RequestBadName");
    }
    const QDir dir(directory);
    if (!dir.exists()) {
        return refuse(u"Msg.Dnc.RequestNoDirectory");
    }
    const QFileInfo exact(dir.filePath(name));
    if (exact.isFile()) {
        return exact.absoluteFilePath();
    }
    // Hidden files are listed so that names starting with a dot can be found; directories are not
    // listed.
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name);
    QList<QFileInfo> byName;
    QList<QFileInfo> byBase;
    for (const QFileInfo &file : files) {
        // A case-insensitive match of the whole name wins over a match of completeBaseName (the
        // name up to its last dot). A request for "o1234" with "O1234.nc" and "O1234.txt" present
        // finds no whole-name match and two base matches, so it is ambiguous.
        if (file.fileName().compare(name, Qt::CaseInsensitive) == 0) {
            byName.append(file);
        } else if (file.completeBaseName().compare(name, Qt::CaseInsensitive) == 0) {
            byBase.append(file);
        }
    }
    if (byName.size() == 1) {
        return byName.front().absoluteFilePath();
    }
    // A base-name match counts only when no file matches by its whole name.
    if (byName.isEmpty() && byBase.size() == 1) {
        return byBase.front().absoluteFilePath();
    }
    if (byName.size() > 1 || byBase.size() > 1) {
        return refuse(u"Msg.Dnc.RequestAmbiguous");
    }
    return refuse(u"Msg.Dnc.RequestNotFound");
}

} // namespace ReceivedProgram
