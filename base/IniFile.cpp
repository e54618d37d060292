/*
 * Keeps a Windows-style ini file as two parallel lists, the raw byte lines with their own breaks
 * and the same lines decoded from Windows-1252 without breaks, so one index names the same line in
 * both. Reads look keys up by scanning the decoded lines with find(). Writes edit the raw lines
 * and call split() again after each edit, so that find() keeps matching the raw lines. write()
 * first rereads the file, checks every value, applies each entry through setKey(), then replaces
 * the file through QSaveFile, restoring the previous lines and recording the failure when saving
 * fails.
 */
#include "base/IniFile.h"

#include "base/Cp1252.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

/// The section name of a "[name]" line, or a null view.
QStringView sectionName(QStringView line)
{
    const QStringView t = line.trimmed();
    if (!t.startsWith(u'[')) {
        return {};
    }
    const qsizetype close = t.indexOf(u']');
    // Without a closing bracket the rest of the line is the name, so "[LOGO" gives "LOGO"; text
    // after the bracket is ignored: "[ LOGO ] x" gives "LOGO".
    return (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
}

} // namespace

IniFile::IniFile(QString path)
    : m_path(std::move(path))
{
    QFile file(m_path);
    if (file.open(QIODevice::ReadOnly)) {
        split(file.readAll());
    }
}

void IniFile::split(const QByteArray &bytes)
{
    m_lines.clear();
    m_text.clear();
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        // The end includes the newline; a last line without one runs to the end of the bytes.
        end = end < 0 ? bytes.size() : end + 1;
        const QByteArray raw = bytes.mid(start, end - start);
        QByteArray body = raw;
        // Only the decoded text loses its breaks; the raw line keeps them so that rewriting it can
        // leave every other byte alone.
        while (body.endsWith('\n') || body.endsWith('\r')) {
            body.chop(1);
        }
        m_lines.append(raw);
        m_text.append(Cp1252::decode(body));
        start = end;
    }
}

IniFile::Found IniFile::find(QStringView section, QStringView key) const
{
    Found found;
    bool inSection = false;
    for (qsizetype i = 0; i < m_text.size(); ++i) {
        const QStringView line = m_text[i];
        const QStringView name = sectionName(line);
        if (!name.isNull()) {
            if (inSection) {
                // Once inside the wanted section, the next section header ends the search.
                break; // only the first section of that name counts
            }
            inSection = sameName(name, section);
            if (inSection) {
                // lastContentLine starts at the header, so a key added to an empty section goes
                // right below it.
                found.sectionLine = found.lastContentLine = i;
            }
            continue;
        }
        if (!inSection || line.trimmed().isEmpty()) {
            continue;
        }
        // Comment lines count as content, so an added key goes after them; blank lines do not, so
        // it goes before the blanks that separate sections.
        found.lastContentLine = i;
        const QStringView t = line.trimmed();
        if (t.startsWith(u';')) {
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // The keyLine check keeps the first matching key; later duplicates are ignored.
        if (found.keyLine < 0 && eq >= 0 && sameName(line.left(eq).trimmed(), key)) {
            found.keyLine = i;
        }
    }
    return found;
}

QString IniFile::readString(QStringView section, QStringView key, const QString &defaultValue) const
{
    const Found found = find(section, key);
    if (found.keyLine < 0) {
        return defaultValue;
    }
    const QString &line = m_text[found.keyLine];
    // Example: ` KEY = "a b" ` gives `a b`; a single unmatched quote such as `"a` stays as it is.
    QStringView value = QStringView(line).mid(line.indexOf(u'=') + 1).trimmed();
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front()) {
        value = value.mid(1, value.size() - 2);
    }
    return value.toString();
}

int IniFile::readInteger(QStringView section, QStringView key, int defaultValue) const
{
    const QString text = readString(section, key, QString());
    bool ok = false;
    int value = 0;
    // Example: "0x1A" and "$1A" both give 26; an empty or missing value fails to parse, so the
    // default is returned.
    if (text.startsWith(u"0x", Qt::CaseInsensitive)) {
        value = static_cast<int>(QStringView(text).mid(2).toUInt(&ok, 16));
    } else if (text.startsWith(u'$')) {
        value = static_cast<int>(QStringView(text).mid(1).toUInt(&ok, 16));
    } else {
        value = text.toInt(&ok, 10);
    }
    return ok ? value : defaultValue;
}

QByteArray IniFile::lineBreak() const
{
    for (const QByteArray &line : m_lines) {
        // The first line that has a break decides the style of the whole file; a file without any
        // break gets "\n".
        if (line.endsWith("\r\n")) {
            return QByteArrayLiteral("\r\n");
        }
        if (line.endsWith('\n')) {
            return QByteArrayLiteral("\n");
        }
    }
    return QByteArrayLiteral("\n");
}

bool IniFile::canStore(const QString &value)
{
    // A line break would split the value over two lines, so it would read back as something else.
    if (value.contains(u'\n') || value.contains(u'\r')) {
        return false;
    }
    bool lossless = true;
    Cp1252::encode(value, &lossless);
    return lossless;
}

bool IniFile::fail(Failure failure, const QString &reason)
{
    m_failure = failure;
    m_error = reason;
    return false;
}

void IniFile::setKey(QList<QByteArray> &lines, const QByteArray &eol, const Entry &entry)
{
    const QByteArray keyLine = Cp1252::encode(entry.key + u'=' + entry.value) + eol;
    const Found found = find(entry.section, entry.key);
    if (found.keyLine >= 0) {
        const QByteArray &old = lines[found.keyLine];
        // Example: the old line "KEY=1\r\n" has 7 bytes and a bodyEnd of 5, so the new text gets
        // that "\r\n" back; an unterminated last line stays unterminated.
        const qsizetype bodyEnd = old.size() - (old.endsWith("\r\n") ? 2 : old.endsWith('\n') ? 1 : 0);
        lines[found.keyLine] = keyLine.left(keyLine.size() - eol.size()) + old.mid(bodyEnd);
    } else {
        // Text appended after a last line that has no break would otherwise join that line.
        if (!lines.isEmpty() && !lines.last().endsWith('\n')) {
            lines.last().append(eol);
        }
        if (found.sectionLine >= 0) {
            // Inserting after the last content line keeps the new key above the blank lines that
            // precede the next section.
            lines.insert(found.lastContentLine + 1, keyLine);
        } else {
            lines.append(Cp1252::encode(u'[' + entry.section + u']') + eol);
            lines.append(keyLine);
        }
    }
    // The next entry looks for its key in the lines as they are now.
    split(lines.join());
}

bool IniFile::write(const QList<Entry> &entries)
{
    // Clearing the failure state first means a successful write never reports an earlier failure.
    m_failure = Failure::None;
    m_error.clear();
    m_refusedValue.clear();
    for (const Entry &entry : entries) {
        // Every value is checked before the file is touched, so one bad value stores nothing.
        if (!canStore(entry.value)) {
            m_refusedValue = entry.value;
            return fail(Failure::NotStorable, QString());
        }
    }
    // Start from the file as it is now, not as it was when this object read it.
    {
        QFile current(m_path);
        if (current.exists()) {
            if (!current.open(QIODevice::ReadOnly)) {
                return fail(Failure::System, current.errorString());
            }
            split(current.readAll());
        } else {
            split(QByteArray());
        }
    }
    // A file without any write permission is read-only for everybody, the
    // administrator included, as on the workstations' own file systems.
    constexpr auto anyWrite = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (QFileInfo info(m_path); info.exists() && (!info.isWritable() || !(info.permissions() & anyWrite))) {
        return fail(Failure::System, QStringLiteral("Permission denied"));
    }

    // On a failed save, split(before) brings the lines back to the unchanged file on disk, undoing
    // the edits that setKey() made.
    const QList<QByteArray> before = m_lines;
    const QByteArray eol = lineBreak();
    QList<QByteArray> lines = m_lines;
    for (const Entry &entry : entries) {
        setKey(lines, eol, entry);
    }

    // QSaveFile writes to a temporary file and renames it only on commit(), so the old file
    // survives any failure before that.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        split(before.join());
        return fail(Failure::System, file.errorString());
    }
    for (const QByteArray &line : lines) {
        file.write(line);
    }
    if (!file.commit()) {
        split(before.join());
        return fail(Failure::System, file.errorString());
    }
    return true;
}

bool IniFile::writeString(QStringView section, QStringView key, const QString &value)
{
    return write({{section.toString(), key.toString(), value}});
}

bool IniFile::writeInteger(QStringView section, QStringView key, int value)
{
    return writeString(section, key, QString::number(value));
}
