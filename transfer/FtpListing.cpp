/*
 * Turns the text of an FTP LIST reply into FtpListEntry values. Each line, stripped of its line
 * ends, is tried as EPLF when it starts with '+', otherwise as Unix, MS-DOS/IIS, OS-9 and finally
 * MLSD-style facts; the first style that matches wins, and a line that matches none gives nothing.
 * parseFtpListing keeps the server's bytes through the parse by mapping bytes 0x80–0xFF to
 * private-use characters and back, so rawName is exactly what was received, and it decodes the
 * name for showing only afterwards; parseFtpListLine starts from text and uses its UTF-8 form.
 * Both then stop offering as a file any entry whose name is not a plain file name.
 */
#include "transfer/FtpListing.h"

#include "base/Cp1252.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace {

// Compares case-insensitively with the twelve English three-letter abbreviations and gives 1–12;
// any other word gives 0, which makes the later QDate invalid, so the entry ends up with no time.
int monthNumber(QStringView name)
{
    static const QStringView months[]
        = {u"jan", u"feb", u"mar", u"apr", u"may", u"jun", u"jul", u"aug", u"sep", u"oct", u"nov", u"dec"};
    for (int i = 0; i < 12; ++i) {
        if (name.compare(months[i], Qt::CaseInsensitive) == 0) {
            return i + 1;
        }
    }
    return 0;
}

/// Two-digit years as IIS and OS-9 give them: 70–99 are the 1900s.
int fullYear(int year)
{
    if (year >= 100) {
        return year;
    }
    // Four-digit years pass through unchanged; 26 gives 2026 and 85 gives 1985.
    return year < 70 ? 2000 + year : 1900 + year;
}

std::optional<FtpListEntry> parseUnix(QStringView line, QDate today)
{
    // type+permissions, links/owner/group (any count), size, month, day, time or year, name
    static const QRegularExpression pattern(
        QStringLiteral(R"(^([-dlbcpsDn])[-rwxsStTlL]{9}\S*\s+(?:\S+\s+)*?(\d+)\s+([A-Za-z]{3})\s+(\d{1,2})\s+)"
                       R"((?:(\d{1,2}):(\d{2})(?::(\d{2}))?|(\d{4}))\s+(.+)$)"));
    // Capture 1 is the type letter, 2 the size, 3 and 4 the month and day, 5–7 a time or 8 a year,
    // and 9 the name. The lazy owner/group group takes as few columns as it can, so the size is
    // the first number that is followed by a month word, a day and a time or year. Lines such as
    // "total 0" fail because they lack a type letter followed by nine permission letters.
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    FtpListEntry entry;
    // Only '-' counts as a regular file; directories, links, devices, pipes and sockets do not.
    entry.isFile = match.capturedView(1) == u"-";
    entry.size = match.capturedView(2).toLongLong();
    entry.name = match.captured(9);
    const int month = monthNumber(match.capturedView(3));
    const int day = match.capturedView(4).toInt();
    if (match.capturedLength(8) > 0) {
        const QDate date(match.capturedView(8).toInt(), month, day);
        entry.modified = QDateTime(date, QTime(0, 0));
    } else {
        // Without a year: this year, unless that lies in the future (then last year).
        QDate date(today.year(), month, day);
        // A date more than one day ahead of today moves to last year. With today on 10 January,
        // "Dec 31 12:00" would fall later this year, so it becomes last year's 31 December. An
        // invalid date skips this step and is cleared below.
        if (date.isValid() && date > today.addDays(1)) {
            date = QDate(today.year() - 1, month, day);
        }
        const QTime time(match.capturedView(5).toInt(), match.capturedView(6).toInt(),
                         match.capturedLength(7) > 0 ? match.capturedView(7).toInt() : 0);
        entry.modified = QDateTime(date, time);
    }
    // A month of 0, an impossible day such as Feb 30, or a bad clock reading leaves the entry with
    // no time rather than a half-valid one.
    if (!entry.modified.date().isValid() || !entry.modified.time().isValid()) {
        entry.modified = QDateTime();
    }
    // The dot entries are dropped entirely; this check runs before a link's target is cut off.
    if (entry.name.isEmpty() || entry.name == u"." || entry.name == u"..") {
        return std::nullopt;
    }
    if (match.capturedView(1) == u"l") {
        // "name -> target": the link's own name only.
        if (const qsizetype arrow = entry.name.indexOf(u" -> "); arrow > 0) {
            entry.name.truncate(arrow);
        }
    }
    return entry;
}

std::optional<FtpListEntry> parseDos(QStringView line)
{
    // The order is month, day, year, with '-', '/' or '.' between them, and seconds and AM/PM are
    // optional. "07-20-26  09:52AM" gives month 7, day 20, year 2026, 09:52.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{1,2})[-/.](\d{1,2})[-/.](\d{2}|\d{4})\s+(\d{1,2}):(\d{2})(?::(\d{2}))?\s*([AaPp][Mm])?)"
                       R"(\s+(<DIR>|<JUNCTION>|\d+)\s+(.+)$)"));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    FtpListEntry entry;
    const QStringView kind = match.capturedView(8);
    // <DIR> and <JUNCTION> are not files, and their size stays 0.
    entry.isFile = !kind.startsWith(u'<');
    entry.size = entry.isFile ? kind.toLongLong() : 0;
    entry.name = match.captured(9);
    int hour = match.capturedView(4).toInt();
    if (match.capturedLength(7) > 0) {
        const bool pm = match.capturedView(7).compare(u"pm", Qt::CaseInsensitive) == 0;
        // Converts a 12-hour reading: 12AM becomes 0, 12PM stays 12, and 9PM becomes 21.
        hour = hour % 12 + (pm ? 12 : 0);
    }
    const QDate date(fullYear(match.capturedView(3).toInt()), match.capturedView(1).toInt(),
                     match.capturedView(2).toInt());
    const QTime time(hour, match.capturedView(5).toInt(),
                     match.capturedLength(6) > 0 ? match.capturedView(6).toInt() : 0);
    // An impossible date or clock reading leaves modified invalid.
    if (date.isValid() && time.isValid()) {
        entry.modified = QDateTime(date, time);
    }
    return entry;
}

/// OS-9: "owner  yy/mm/dd hhmm  attributes  sector(hex)  bytecount  name".
std::optional<FtpListEntry> parseOs9(QStringView line)
{
    // The captures are the two-digit year, month and day, the hhmm time as two pairs, 'd' or '-'
    // for the type ahead of seven attribute letters, then the byte count and the name; the hex
    // sector column is matched and skipped.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\S+\s+(\d{2})/(\d{2})/(\d{2})\s+(\d{2})(\d{2})\s+([-d])[-a-z]{7}\s+[0-9A-Fa-f]+\s+(\d+)\s+(.+)$)"));
    const QRegularExpressionMatch match = pattern.match(line);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    FtpListEntry entry;
    entry.isFile = match.capturedView(6) == u"-";
    entry.size = match.capturedView(7).toLongLong();
    entry.name = match.captured(8);
    const QDate date(fullYear(match.capturedView(1).toInt()), match.capturedView(2).toInt(),
                     match.capturedView(3).toInt());
    // OS-9 lines carry no seconds.
    const QTime time(match.capturedView(4).toInt(), match.capturedView(5).toInt());
    if (date.isValid() && time.isValid()) {
        entry.modified = QDateTime(date, time);
    }
    return entry;
}

/// "type=file;size=993;modify=19980218161629; NAME".
std::optional<FtpListEntry> parseFacts(QStringView line)
{
    // The facts end at the first "; " and the name is everything after it, so a name may itself
    // contain ';' or blanks. A line without any '=' is not taken as facts.
    const qsizetype space = line.indexOf(u"; ");
    if (space < 0 || !line.contains(u'=')) {
        return std::nullopt;
    }
    FtpListEntry entry;
    entry.name = line.mid(space + 2).toString();
    bool typed = false;
    // Facts with nothing before the '=' are skipped, and keys other than type, size and modify are
    // ignored.
    for (const QStringView fact : line.left(space).split(u';')) {
        const qsizetype equals = fact.indexOf(u'=');
        if (equals <= 0) {
            continue;
        }
        const QStringView key = fact.left(equals);
        const QStringView value = fact.mid(equals + 1);
        if (key.compare(u"type", Qt::CaseInsensitive) == 0) {
            typed = true;
            entry.isFile = value.compare(u"file", Qt::CaseInsensitive) == 0;
        } else if (key.compare(u"size", Qt::CaseInsensitive) == 0) {
            entry.size = value.toLongLong();
        } else if (key.compare(u"modify", Qt::CaseInsensitive) == 0) {
            // RFC 3659: the time is always UTC.
            const QDateTime read = QDateTime::fromString(value.left(14).toString(), QStringLiteral("yyyyMMddHHmmss"));
            // Only the first 14 characters are read, so a fraction such as ".123" is dropped. The
            // wall-clock reading is then marked as UTC.
            if (read.isValid()) {
                entry.modified = QDateTime(read.date(), read.time(), Qt::UTC);
            }
        }
    }
    // Without a type fact the line is not taken as facts, so it gives nothing.
    if (!typed || entry.name.isEmpty()) {
        return std::nullopt;
    }
    return entry;
}

/// EPLF: "+" facts separated by "," then a tab and the name; "r" marks a
/// file that can be fetched, "/" a directory, "s" the size, "m" the time in
/// seconds since 1970 UTC.
std::optional<FtpListEntry> parseEplf(QStringView line)
{
    const qsizetype tab = line.indexOf(u'\t');
    if (!line.startsWith(u'+') || tab < 0) {
        return std::nullopt;
    }
    FtpListEntry entry;
    entry.name = line.mid(tab + 1).toString();
    bool retrievable = false;
    bool directory = false;
    // The facts lie between the leading '+' and the tab.
    for (const QStringView fact : line.mid(1, tab - 1).split(u',')) {
        if (fact == u"r") {
            retrievable = true;
        } else if (fact == u"/") {
            directory = true;
        } else if (fact.startsWith(u's')) {
            entry.size = fact.mid(1).toLongLong();
        } else if (fact.startsWith(u'm')) {
            bool ok = false;
            const qint64 seconds = fact.mid(1).toLongLong(&ok);
            if (ok) {
                entry.modified = QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
            }
        }
    }
    if (entry.name.isEmpty()) {
        return std::nullopt;
    }
    // A file needs 'r' and no '/'; an entry that has neither counts as not a file.
    entry.isFile = retrievable && !directory;
    return entry;
}

// The order matters. EPLF is chosen by its leading '+' alone and gives nothing if it fails,
// without trying other styles. Facts, the loosest test, come last, so a line that also fits a
// stricter style is parsed by that style.
std::optional<FtpListEntry> parseAnyStyle(QStringView line, QDate today)
{
    if (line.startsWith(u'+')) {
        return parseEplf(line);
    }
    if (auto entry = parseUnix(line, today)) {
        return entry;
    }
    if (auto entry = parseDos(line)) {
        return entry;
    }
    if (auto entry = parseOs9(line)) {
        return entry;
    }
    return parseFacts(line);
}

/// A name the server gives can become a local file name: one with a path
/// separator, a control character or a dot name could point outside the
/// folder it is received into, so it is never offered as a file.
bool isPlainFileName(const QString &name)
{
    if (name == u"." || name == u"..") {
        return false;
    }
    // Other_Control covers the C0 and C1 control ranges. In parseFtpListing the check sees the
    // decoded name, not the raw bytes.
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control) {
            return false;
        }
    }
    return true;
}

/// Bytes 0x80–0xFF are held as private-use characters while a line is
/// parsed: one character per byte that no pattern takes for a blank, a digit
/// or a line end (Latin-1 would make 0x85 and 0xA0 blanks).
constexpr char16_t kHighByteBase = 0xF700;

// Maps one character per byte: ASCII is unchanged and 0x80–0xFF become kHighByteBase plus the
// byte, so 0xE9 becomes U+F7E9. The text has as many characters as the line has bytes.
QString bytesAsText(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        *out++ = QChar(u < 0x80 ? char16_t(u) : char16_t(kHighByteBase + u));
    }
    return text;
}

// Reverses bytesAsText: U+F780–U+F7FF become bytes 0x80–0xFF, and any other character keeps its
// low eight bits, which for text made by bytesAsText is the ASCII byte itself.
QByteArray textAsBytes(const QString &text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char *out = bytes.data();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        *out++ = static_cast<char>(u >= kHighByteBase + 0x80 && u <= kHighByteBase + 0xFF ? u - kHighByteBase : u);
    }
    return bytes;
}

std::optional<FtpListEntry> parseLine(QStringView line, QDate today)
{
    // Removes the '\r' that a CRLF line keeps after splitting on '\n', and any further line ends;
    // a blank line gives nothing.
    while (!line.isEmpty() && (line.back() == u'\r' || line.back() == u'\n')) {
        line.chop(1);
    }
    if (line.trimmed().isEmpty()) {
        return std::nullopt;
    }
    return parseAnyStyle(line, today);
}

void offerOnlyPlainFiles(FtpListEntry &entry)
{
    // Only entries taken as files are checked; directories and others keep isFile false whatever
    // their name.
    if (entry.isFile && !isPlainFileName(entry.name)) {
        entry.isFile = false;
    }
}

} // namespace

std::optional<FtpListEntry> parseFtpListLine(QStringView line, QDate today)
{
    std::optional<FtpListEntry> entry = parseLine(line, today);
    if (entry) {
        // Text input carries no server bytes, so its UTF-8 form stands for them.
        entry->rawName = entry->name.toUtf8();
        offerOnlyPlainFiles(*entry);
    }
    return entry;
}

QList<FtpListEntry> parseFtpListing(const QByteArray &listing, QDate today)
{
    QList<FtpListEntry> entries;
    // A final newline leaves an empty last piece, which parseLine drops.
    for (const QByteArray &line : listing.split('\n')) {
        // Parsed one character per byte, so that the name's characters are
        // the server's bytes; it is decoded for showing afterwards.
        std::optional<FtpListEntry> entry = parseLine(bytesAsText(line), today);
        if (!entry) {
            continue;
        }
        // The name's characters map back to exactly the bytes received; only then is the name
        // decoded, and the plain-name check runs on the decoded form.
        entry->rawName = textAsBytes(entry->name);
        entry->name = FtpDisplayName(entry->rawName);
        offerOnlyPlainFiles(*entry);
        entries.append(*entry);
    }
    return entries;
}

QString FtpDisplayName(const QByteArray &raw)
{
    // Decodes the whole name in one stateless call; any invalid sequence switches the whole name
    // to Windows-1252.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(raw);
    return utf8.hasError() ? Cp1252::decode(raw) : text;
}

QString FtpSizeText(qint64 bytes)
{
    // Negative sizes show as "0 KB", and 2047 shows as "1 KB".
    return QString::number(qMax<qint64>(bytes, 0) / 1024) + u" KB";
}

QString FtpDateText(const QDateTime &modified, const QLocale &locale)
{
    if (!modified.isValid()) {
        return QString();
    }
    // Qt's long time formats end in the zone name; the listing shows none.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // Deletes every 't', which drops the zone field. A format such as "HH:mm:ss t" becomes
    // "HH:mm:ss " and is then trimmed.
    timeFormat.remove(u't');
    // Clock readings from Unix, MS-DOS and OS-9 lines carry LocalTime and are shown unchanged; UTC
    // instants are converted to local time.
    const QDateTime shown = modified.timeSpec() == Qt::LocalTime ? modified : modified.toLocalTime();
    return locale.toString(shown.date(), QLocale::ShortFormat) + u' '
        + locale.toString(shown.time(), timeFormat.trimmed());
}
