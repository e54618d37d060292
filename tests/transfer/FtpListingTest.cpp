/*
 * Checks that single FTP listing lines and whole LIST replies become entries with a name, a
 * file-or-folder flag, a size and a modification time, across Unix, MS-DOS, OS-9, MLSD-fact and
 * EPLF formats, and checks how sizes and dates are turned into text. Every parse receives the
 * fixed date kToday, so years left out of a line are inferred the same way on every run. Byte
 * names that are not valid UTF-8 are expected to show as Windows-1252 while rawName keeps the
 * server's bytes. LocalZone pins the process time zone so that UTC times have a known local
 * reading.
 */
#include "transfer/FtpListing.h"

#include <gtest/gtest.h>
#include <ostream>
#include <time.h>

using namespace Qt::StringLiterals;

namespace {

// Fixed "today" passed to every parse: lines without a year are placed relative to it, so the
// expected years below do not depend on when the tests run.
const QDate kToday(2026, 3, 15);

// One table row: the raw line, whether it should yield an entry, and, only when it does, the
// fields that entry must carry.
struct LineCase
{
    const char *line;
    bool parsed;
    const char *name = "";
    bool isFile = false;
    qint64 size = 0;
    // Left invalid for lines that carry no usable time, such as EPLF lines without an m fact or a
    // day of 00; the test compares it as it stands.
    QDateTime modified = {};
};

// gtest uses this to name a parameter in failure output, so a failing row shows its line text
// instead of a byte dump of the struct.
void PrintTo(const LineCase &c, std::ostream *os)
{
    *os << '"' << c.line << '"';
}

// A clock reading with no zone attached (local time), which is what lines without a zone are
// expected to produce.
QDateTime at(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

// An instant in UTC, for the formats that state UTC times (MLSD modify facts, EPLF seconds).
QDateTime utc(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

/// The process's local time zone set to \a zone (a POSIX TZ value) while it lives.
class LocalZone
{
public:
    // Saves whether TZ was set, not only its value, so that an unset TZ is unset again afterwards
    // instead of being left set to an empty value.
    explicit LocalZone(const char *zone)
        : m_saved(qgetenv("TZ"))
        , m_hadZone(qEnvironmentVariableIsSet("TZ"))
    {
        // tzset makes the C library read the new TZ at once; without it, local time conversions
        // could keep using the zone that was read earlier.
        qputenv("TZ", zone);
        ::tzset();
    }
    ~LocalZone()
    {
        // Restores the previous state on destruction, again followed by tzset, so later tests see
        // the zone they started with.
        if (m_hadZone) {
            qputenv("TZ", m_saved);
        } else {
            qunsetenv("TZ");
        }
        ::tzset();
    }

private:
    QByteArray m_saved;
    bool m_hadZone;
};

class FtpListLineTest : public ::testing::TestWithParam<LineCase>
{
};

TEST_P(FtpListLineTest, ParsesTheEntry)
{
    const LineCase &c = GetParam();
    // The line goes in as a QString, so these rows test parsing only; byte decoding is covered by
    // parseFtpListing below.
    const std::optional<FtpListEntry> entry = parseFtpListLine(QString::fromUtf8(c.line), kToday);
    ASSERT_EQ(entry.has_value(), c.parsed);
    // Rows expected to fail stop here; only entries that were produced have fields to compare.
    if (!c.parsed) {
        return;
    }
    EXPECT_EQ(entry->name, QString::fromUtf8(c.name));
    EXPECT_EQ(entry->isFile, c.isFile);
    EXPECT_EQ(entry->size, c.size);
    EXPECT_EQ(entry->modified, c.modified);
}

// Worked year inference with kToday 2026-03-15: "Dec 10 18:01" becomes 2025-12-10, while "Mar 16
// 09:05", one day ahead, stays in 2026. Two-digit MS-DOS years give 99 to 1999 and 26 to 2026; a
// time without AM/PM is read as 24-hour. OS-9 dates read yy/mm/dd with an hhmm time, and a "d" in
// the attributes marks a folder. A symlink counts as not a file and loses its " -> target". EPLF
// m825718503 is expected as 1996-03-01 22:15:03 UTC. Names containing "/" or "\.." are kept but
// never marked as files.
INSTANTIATE_TEST_SUITE_P(
    Lines, FtpListLineTest,
    ::testing::Values(
        // Unix, as pyftpdlib, vsftpd and most controllers send them.
        LineCase {"-rw-r--r--   1 root     root         1023 Dec 10 18:01 O1234.NC", true, "O1234.NC", true, 1023,
                  at(2025, 12, 10, 18, 1)},
        LineCase {"-rw-r--r--   1 root     root         2048 Mar 16 09:05 next.nc", true, "next.nc", true, 2048,
                  at(2026, 3, 16, 9, 5)},
        LineCase {"-rw-r--r--   1 1000     1000   104857600 Jan  5  2019 big program.nc\r", true, "big program.nc",
                  true, 104857600, at(2019, 1, 5)},
        LineCase {"drwxr-xr-x 1 vita vita 16384 Jan 1  2000 os0:", true, "os0:", false, 16384, at(2000, 1, 1)},
        LineCase {"d-w--w--w- 1 nobody nobody 0 Jan 1 1970 lp", true, "lp", false, 0, at(1970, 1, 1)},
        LineCase {"lrwxrwxrwx 1 root root 7 Feb 2 10:00 latest -> O1000", true, "latest", false, 7,
                  at(2026, 2, 2, 10, 0)},
        LineCase {"-rw-rw-rw- 1 user 12 JAN 00 00:00 BOGUS.TXT", true, "BOGUS.TXT", true, 12},
        LineCase {"-rwxrwxrwx+ 1 owner 500 Aug 31 2024 no-group.nc", true, "no-group.nc", true, 500, at(2024, 8, 31)},
        LineCase {"total 0", false}, LineCase {"", false},
        // MS-DOS / IIS.
        LineCase {"07-20-26  09:52AM       <DIR>          Fuentes", true, "Fuentes", false, 0, at(2026, 7, 20, 9, 52)},
        LineCase {"12-31-99  11:59PM                 1536 O0001.NC", true, "O0001.NC", true, 1536,
                  at(1999, 12, 31, 23, 59)},
        LineCase {"01-02-2024  12:15AM            77 two words.txt", true, "two words.txt", true, 77,
                  at(2024, 1, 2, 0, 15)},
        LineCase {"03-04-25  14:30                 10 O5.NC", true, "O5.NC", true, 10, at(2025, 3, 4, 14, 30)},
        // OS-9: headers give nothing, the entries do.
        LineCase {"Directory of . 15:10:09", false},
        LineCase {"Owner    Last modified  Attributes Sector Bytecount Name", false},
        LineCase {"-------   -------------  ---------- ------ --------- ----", false},
        LineCase {"254.254   15/07/19 0724   ------wr      40       154 .login", true, ".login", true, 154,
                  at(2015, 7, 19, 7, 24)},
        LineCase {"0.0     15/08/30 1100   dsew-ewr   20CE0      9760 058550", true, "058550", false, 9760,
                  at(2015, 8, 30, 11, 0)},
        // MLSD-style facts.
        LineCase {"type=file;modify=19990419052351;perm=r;size=54264; URLMETHO.O", true, "URLMETHO.O", true, 54264,
                  at(1999, 4, 19, 5, 23, 51)},
        LineCase {"type=dir;modify=19990419052351; SUB", true, "SUB", false, 0, at(1999, 4, 19, 5, 23, 51)},
        // EPLF, as small embedded servers send it: "r" a file, "/" a directory, times in seconds UTC.
        LineCase {"+i8388621.48594,m825718503,r,s280,\tdjb.html", true, "djb.html", true, 280,
                  utc(1996, 3, 1, 22, 15, 3)},
        LineCase {"+i8388621.50690,m824255907,/,\t514", true, "514", false, 0, utc(1996, 2, 13, 23, 58, 27)},
        LineCase {"+r,s0,\tO0001 copy.NC", true, "O0001 copy.NC", true, 0},
        LineCase {"+/,\tsub dir", true, "sub dir", false, 0}, LineCase {"+i1.2,m1,r,s5", false},
        LineCase {"garbage that no server sends", false},
        // A name that could leave the folder it is received into is never a file.
        LineCase {"01-02-2024  12:15AM            77 ../../home/op/.profile", true, "../../home/op/.profile", false, 77,
                  at(2024, 1, 2, 0, 15)},
        LineCase {"type=file;modify=19990419052351;size=5; sub/O1.NC", true, "sub/O1.NC", false, 5,
                  at(1999, 4, 19, 5, 23, 51)},
        LineCase {"03-04-25  14:30                 10 O5\\..\\x.NC", true, "O5\\..\\x.NC", false, 10,
                  at(2025, 3, 4, 14, 30)}));

TEST(FtpListingTest, AWholeReplyKeepsTheServersOrder)
{
    // Directories and the "total" header are in the reply on purpose: the header is dropped, the
    // folder stays, and the order is B, sub, A as sent, not sorted.
    const QByteArray reply = "total 3\r\n"
                             "-rw-r--r-- 1 u g 3 Mar 01 10:00 B.NC\r\n"
                             "drwxr-xr-x 2 u g 4096 Mar 01 10:00 sub\r\n"
                             "-rw-r--r-- 1 u g 5 Mar 01 10:00 A.NC\r\n";
    const QList<FtpListEntry> entries = parseFtpListing(reply, kToday);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].name, u"B.NC"_s);
    EXPECT_EQ(entries[1].name, u"sub"_s);
    EXPECT_FALSE(entries[1].isFile);
    EXPECT_EQ(entries[2].name, u"A.NC"_s);
}

TEST(FtpListingTest, NamesInAnEightBitCodePageSurvive)
{
    // The name byte is not valid UTF-8, so the whole-reply parser must fall back to Windows-1252
    // instead of producing a replacement character.
    const QList<FtpListEntry> entries = parseFtpListing("-rw-r--r-- 1 u g 3 Mar 01 10:00 PE\xC7"
                                                        "A.NC\r\n",
                                                        kToday);
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0].name, u"PEÇA.NC"_s);
}

struct NameCase
{
    QByteArray line;
    const char16_t *shown;
    bool isFile;
};

TEST(FtpListingTest, NamesKeepTheServersBytesAndShowAsUtf8OrWindows1252)
{
    // Each row gives the bytes a server sends, the text expected on screen and the expected file
    // flag; Unix, MS-DOS, MLSD and EPLF lines are all covered.
    const NameCase cases[] = {
        // Windows-1252: 0x80 (the euro sign) and the other letters of 0x80–0x9F are letters, not controls.
        {"-rw-r--r-- 1 u g 3 Mar 01 10:00 PE\xC7"
         "A_\xD8\x80.NC\r",
         u"PEÇA_Ø€.NC", true},
        {"-rw-r--r-- 1 u g 3 Mar 01 10:00 \x8A\x9E\x85\xA0X.NC", u"Šž…\u00A0X.NC", true},
        {"03-04-25  14:30                 10 R\xC9GUA \x96 2.NC", u"RÉGUA – 2.NC", true},
        {"type=file;size=5;modify=20240601120000; \x80 5.NC", u"€ 5.NC", true},
        {"+r,s5,\t\xE9t\xE9.NC", u"été.NC", true},
        // Valid UTF-8 is read as UTF-8.
        {"-rw-r--r-- 1 u g 3 Mar 01 10:00 EIXO_\xC3\x98\xE2\x82\xAC.NC", u"EIXO_Ø€.NC", true},
        // A control character stays a control character in UTF-8: never a file.
        {"-rw-r--r-- 1 u g 3 Mar 01 10:00 A\xC2\x85"
         "B.NC",
         u"A\u0085B.NC", false},
    };
    for (const NameCase &c : cases) {
        const QList<FtpListEntry> entries = parseFtpListing(c.line + "\n", kToday);
        ASSERT_EQ(entries.size(), 1) << c.line.constData();
        // rawName excludes the line's trailing carriage return, so a line ending in "\r" is
        // compared without it; every other byte of the name must be kept as received.
        const QByteArray line = c.line.endsWith('\r') ? c.line.chopped(1) : c.line;
        EXPECT_TRUE(line.endsWith(entries[0].rawName)) << c.line.constData();
        EXPECT_FALSE(entries[0].rawName.isEmpty());
        EXPECT_EQ(entries[0].name, QString::fromUtf16(c.shown)) << c.line.constData();
        EXPECT_EQ(entries[0].isFile, c.isFile) << c.line.constData();
    }
    // Checks rawName byte for byte for a name that decodes as Windows-1252, so that sending back
    // under that name can reach the same file.
    EXPECT_EQ(parseFtpListing("-rw-r--r-- 1 u g 3 Mar 01 10:00 PE\xC7"
                              "A_\xD8\x80.NC\r\n",
                              kToday)[0]
                  .rawName,
              QByteArray("PE\xC7"
                         "A_\xD8\x80.NC"));
    // FtpDisplayName gives the same text for the Windows-1252 bytes and for their valid UTF-8
    // spelling.
    EXPECT_EQ(FtpDisplayName("PE\xC7"
                             "A"),
              u"PEÇA"_s);
    EXPECT_EQ(FtpDisplayName("PE\xC3\x87"
                             "A"),
              u"PEÇA"_s);
}

TEST(FtpListingTest, MlsdTimesAreUtcAndShownInLocalTime)
{
    // Three hours west of UTC, like Brasília.
    const LocalZone zone("BRT3");
    const std::optional<FtpListEntry> entry
        = parseFtpListLine(u"type=file;size=5;modify=20240601120000; O1.NC", kToday);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->modified, utc(2024, 6, 1, 12, 0, 0));
    EXPECT_EQ(entry->modified.toSecsSinceEpoch(), utc(2024, 6, 1, 12, 0, 0).toSecsSinceEpoch());
    const QLocale german(QLocale::German, QLocale::Germany);
    // In the three-hours-west zone set above, the MLSD time 12:00 UTC is shown as 09:00 local,
    // with the German short date and a long time but no zone name.
    EXPECT_EQ(FtpDateText(entry->modified, german), u"01.06.24 09:00:00"_s);
    // EPLF gives an instant too; a Unix line gives the server's clock reading as it stands.
    EXPECT_EQ(FtpDateText(parseFtpListLine(u"+m1717243200,r,s5,\tO2.NC", kToday)->modified, german),
              u"01.06.24 09:00:00"_s);
    // A Unix line with a year but no time has no zone, so midnight is shown as 00:00:00 regardless
    // of the local zone.
    EXPECT_EQ(FtpDateText(parseFtpListLine(u"-rw-r--r-- 1 u g 3 Jun 01  2024 O3.NC", kToday)->modified, german),
              u"01.06.24 00:00:00"_s);
}

TEST(FtpListingTest, SizesAreWholeKilobytesRoundedDown)
{
    // Sizes are integer-divided by 1024: 1023 gives 0 KB, 2047 gives 1 KB, 104857600 gives 102400
    // KB.
    const std::pair<qint64, const char *> cases[]
        = {{0, "0 KB"}, {1023, "0 KB"}, {1024, "1 KB"}, {2047, "1 KB"}, {2048, "2 KB"}, {104857600, "102400 KB"}};
    for (const auto &[bytes, text] : cases) {
        EXPECT_EQ(FtpSizeText(bytes), QString::fromUtf8(text)) << bytes;
    }
}

TEST(FtpListingTest, DatesUseTheShortDateAndLongTimeWithoutAZone)
{
    const QString english = FtpDateText(at(2026, 3, 4, 14, 5, 9), QLocale(QLocale::English, QLocale::UnitedStates));
    // Only the start and the end are checked for US English, since what the locale puts between
    // the seconds and "PM" can differ.
    EXPECT_TRUE(english.startsWith(u"3/4/26 2:05:09"_s)) << english.toStdString();
    EXPECT_TRUE(english.endsWith(u"PM"_s)) << english.toStdString();
    const QString text = FtpDateText(at(2026, 3, 4, 14, 5, 9), QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(text, u"04.03.26 14:05:09"_s);
    // An invalid time gives an empty string rather than a placeholder.
    EXPECT_TRUE(FtpDateText(QDateTime()).isEmpty());
}

} // namespace
