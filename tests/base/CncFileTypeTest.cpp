/*
 * Checks how a file's name and its first bytes decide whether it is a CNC program, since
 * extensions such as .nc, .iso and .tap are also used by data sets, disc images and tape images. A
 * table of cases drives the pure check on name and head bytes. A second test drives the variant
 * that reads the head from disk. A third compares the extensions the code knows with the MIME
 * description and desktop entry kept in the source tree.
 */
#include "base/CncFileType.h"

#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Lets GoogleTest print QString values in failure messages as quoted text.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// One row: file name, the bytes the file starts with, whether it should count as a program, and a
// note shown when the row fails.
struct Case
{
    const char *name;
    QByteArray head;
    bool program;
    const char *what;
};

// The rows pin down these rules. A known program extension is enough unless the head carries a
// data-set or image signature. Without an extension, the file needs a lone "%" on its first line,
// with blanks allowed after it, or a first block made of a block number followed by BEGIN PGM. The
// other extensions here, and an earlier extension, give false.
const Case kCases[] = {
    {"O1000.nc", "%\nO1000\nG00 X0 Y0\n", true, "a program with its tape start"},
    {"O1000.NC", "G21\nG00 X0\n", true, "a program without one: the extension decides"},
    {"levels.nc", QByteArray("CDF\x01\0\0\0\x02", 8), false, "a classic NetCDF data set"},
    {"levels.nc", QByteArray("CDF\x02\0\0\0\x00", 8), false, "a 64-bit offset NetCDF data set"},
    {"levels.nc", "CDF\x05", false, "a 64-bit data NetCDF data set"},
    {"levels.nc", "\x89HDF\r\n\x1a\n\x02\x08\x08", false, "a NetCDF-4 (HDF5) data set"},
    {"levels.nc", "\x89HDF\r\n\x1a\n", false, "an HDF5 signature with nothing after it"},
    {"wide.nc", QByteArray("\xFF\xFE%\0\n\0G\0", 8), true, "a UTF-16 program with its byte-order mark"},
    {"disc.iso", QByteArray(512, '\0'), false, "a CD image"},
    {"O2000.iso", "%\nO2000\n", true, "an ISO-code program"},
    {"tape.tap", QByteArray("\x13\0\0\0", 4), false, "a tape image"},
    {"PART.H", "0 BEGIN PGM PART MM\n", true, "a conversational program"},
    {"part.Gcode", "G1 X1\n", true, "extensions in any case"},
    {"empty.mpf", "", true, "an empty program"},
    {"O3000", "%\nO3000\n", true, "no extension and a tape start"},
    {"O3000", "% \t\r\nO3000\n", true, "blanks after the \"%\""},
    {"O3000", "%", true, "nothing but the \"%\" yet"},
    {"O3000", "G00 X0\n", false, "no extension and no tape start"},
    {"PART", "0  BEGIN PGM PART MM\r\n", true, "no extension and a conversational first block"},
    {"PART", "Notes on the BEGIN PGM block\n", false, "\"BEGIN PGM\" later than a block number"},
    {"report", "%PDF-1.7\n", false, "a \"%\" that does not stand alone"},
    {"notes.txt", "%\nO1\n", false, "another extension"},
    {"O1000.nc.bak", "%\nO1\n", false, "only the last extension counts"},
};

// isProgram judges from the name and the given bytes alone, so no file is touched.
TEST(CncFileType, TellsProgramsFromFilesThatShareTheirNames)
{
    for (const Case &c : kCases) {
        EXPECT_EQ(CncFileType::isProgram(QString::fromLatin1(c.name), c.head), c.program) << c.name << ": " << c.what;
    }
}

TEST(CncFileType, ReadsTheBeginningOfTheFile)
{
    QTemporaryDir dir;
    TestFiles::write(dir.filePath(u"O1000.nc"_s), "%\nO1000\nG00 X0\n%\n");
    QByteArray dataSet("CDF\x01\0\0\0\x01", 8);
    dataSet.append(QByteArray(4096, 'x')); // past what is read
    TestFiles::write(dir.filePath(u"levels.nc"_s), dataSet);
    // A directory with a program extension must not count.
    QDir(dir.path()).mkpath(u"folder.nc"_s);
    // The tape start is followed by a full head's worth of bytes, so the file is longer than what
    // is read yet still starts like a program.
    TestFiles::write(dir.filePath(u"O2000"_s), "%\r\n" + QByteArray(CncFileType::kHeadSize, 'G'));

    EXPECT_TRUE(CncFileType::isProgramFile(dir.filePath(u"O1000.nc"_s)));
    EXPECT_FALSE(CncFileType::isProgramFile(dir.filePath(u"levels.nc"_s)));
    EXPECT_FALSE(CncFileType::isProgramFile(dir.filePath(u"folder.nc"_s)));
    // A missing file gives false rather than an error.
    EXPECT_FALSE(CncFileType::isProgramFile(dir.filePath(u"missing.nc"_s)));
    EXPECT_TRUE(CncFileType::isProgramFile(dir.filePath(u"O2000"_s)));
}

/// The installed file type must name what the program itself names.
TEST(CncFileType, TheInstalledFileTypeNamesTheSameExtensions)
{
    QFile xml(QStringLiteral(VORN_SOURCE_DIR "/resources/desktop/vorn-transfer-mime.xml"));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    QXmlStreamReader reader(&xml);
    // type holds the mime-type element most recently opened, so the glob, match and comment
    // elements after it are credited to that type.
    QString type;
    QStringList types;
    QSet<QString> globs;
    QStringList comments;
    QStringList magic;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        // Finds an attribute by name among the current element's attributes and gives an empty
        // string when it is absent.
        const auto attribute = [&](const char *name) {
            for (const QXmlStreamAttribute &a : reader.attributes()) {
                if (a.name() == QLatin1String(name)) {
                    return a.value().toString();
                }
            }
            return QString();
        };
        if (reader.name() == u"mime-type") {
            type = attribute("type");
            types << type;
        } else if (type != u"text/x-cnc-program") {
            continue; // the signatures of the types it is told from
        } else if (reader.name() == u"glob") {
            globs.insert(attribute("pattern"));
        } else if (reader.name() == u"match") {
            magic << attribute("value");
        } else if (reader.name() == u"comment") {
            const QString language = attribute("lang"); // before the text moves the reader on
            comments << language + u'=' + reader.readElementText();
        }
    }
    ASSERT_FALSE(reader.hasError()) << reader.errorString().toStdString();

    QSet<QString> expected;
    // Each extension the code accepts becomes a glob "*.ext", and the set must equal the XML's
    // globs exactly, with no pattern extra or missing.
    for (const QString &extension : CncFileType::programExtensions()) {
        expected.insert(u"*."_s + extension);
    }
    EXPECT_EQ(globs, expected);
    EXPECT_EQ(types, (QStringList {u"text/x-cnc-program"_s, u"application/x-netcdf"_s}));
    // The untranslated comment has no lang attribute, hence the leading "=" on the first entry.
    EXPECT_EQ(comments.join(u'|').toStdString(), "=CNC program|es=Programa CNC|pt_BR=Programa CNC");
    // The match values are compared as they stand in the XML text, backslash escape included, not
    // as the bytes they denote.
    EXPECT_EQ(magic, (QStringList {u"%\\n"_s, u"%\\r"_s, u"BEGIN PGM"_s}));

    // The desktop entry offers the program for that type.
    const QString entry = QString::fromUtf8(
        TestFiles::read(QStringLiteral(VORN_SOURCE_DIR "/resources/desktop/vorn-transfer.desktop")));
    // The MimeType line must name exactly this one type and must match as a whole line.
    EXPECT_TRUE(
        entry.contains(QRegularExpression(u"^MimeType=text/x-cnc-program;$"_s, QRegularExpression::MultilineOption)));
}

} // namespace
