/*
 * Builds a private freedesktop MIME database the way an installed one is built, then checks what
 * QMimeDatabase says about sample files. It copies the system's common type definitions and the
 * shipped package into a temporary tree, compiles the tree with update-mime-database, and points
 * the XDG data variables at it. The sample files are written into a second temporary folder. Each
 * CNC program extension is paired with a file of another format that uses the same extension. The
 * package must therefore claim programs by their content and leave the other files with their
 * usual types.
 */
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// Found by googletest through argument lookup on QString, so a failed comparison prints both
// strings as quoted text.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

/// The installed file type, through the same database every Qt program
/// reads (the program's own file lists too, for the files they do not name
/// themselves): with the package installed beside the common types, programs
/// are "CNC program" and the data sets, headers and images that share their
/// extensions stay what they were.
TEST(CncMimePackage, TheDesktopNamesProgramsAndLeavesTheirNamesakesAlone)
{
    // The compiler tool and the common definitions both come from shared-mime-info. Without
    // either, the database cannot be built as an installed one is, so the test is skipped instead
    // of failed.
    const QString updater = QStandardPaths::findExecutable(u"update-mime-database"_s);
    const QString common = u"/usr/share/mime/packages/freedesktop.org.xml"_s;
    if (updater.isEmpty() || !QFileInfo::exists(common)) {
        GTEST_SKIP() << "shared-mime-info is not installed";
    }
    // A database made as the installed one is: the common types and ours in one.
    QTemporaryDir data;
    ASSERT_TRUE(QDir(data.path()).mkpath(u"share/mime/packages"_s));
    // An empty folder for XDG_DATA_HOME, so no per-user MIME packages on the machine running the
    // test get mixed in.
    ASSERT_TRUE(QDir(data.path()).mkpath(u"home"_s));
    ASSERT_TRUE(QFile::copy(common, data.filePath(u"share/mime/packages/freedesktop.org.xml"_s)));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VORN_SOURCE_DIR "/resources/desktop/vorn-transfer-mime.xml"),
                            data.filePath(u"share/mime/packages/vorn-transfer.xml"_s)));
    // Qt looks up the MIME database under these two variables. Pointing both into the temporary
    // tree makes every lookup below see only the common types and the package.
    qputenv("XDG_DATA_HOME", data.filePath(u"home"_s).toLocal8Bit());
    qputenv("XDG_DATA_DIRS", data.filePath(u"share"_s).toLocal8Bit());
    QProcess update;
    update.start(updater, {data.filePath(u"share/mime"_s)});
    // waitForFinished returns false if the tool is still running after 60 seconds, which fails the
    // test instead of hanging it.
    ASSERT_TRUE(update.waitForFinished(60000));
    ASSERT_EQ(update.exitCode(), 0);
    // A zero exit code alone would let through a package the tool only warns about, so the error
    // output must also be empty.
    EXPECT_EQ(update.readAllStandardError(), QByteArray()) << "the package must read without a warning";

    QTemporaryDir files;
    // A zero-filled block with a short marker at a fixed offset. The common types recognise it as
    // a disc image by its content, while its .iso extension is also used by CNC programs.
    QByteArray image(40000, '\0');
    image.replace(32769, 5, "CD001");
    // Each case gives a file name, its contents and the type the lookup must return. Names without
    // an extension and names the package does not claim check that content alone, and a plain
    // name, are handled too.
    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *type;
    } cases[] = {
        {"O1000.nc", "%\nO1000\nG00 X0 Y0\n%\n", "text/x-cnc-program"},
        {"O1001.nc", "G21\nG00 X0 Y0\n", "text/x-cnc-program"},
        {"levels.nc", QByteArray("CDF\x01\0\0\0\x02", 8), "application/x-netcdf"},
        {"levels64.nc", QByteArray("CDF\x02\0\0\0\0", 8), "application/x-netcdf"},
        {"levels4.nc", QByteArray("\x89HDF\r\n\x1a\n\0\0", 10), "application/x-netcdf"},
        {"PART.H", "0  BEGIN PGM PART MM\n", "text/x-cnc-program"},
        {"config.h", "#pragma once\nint x;\n", "text/x-chdr"},
        {"O1000.iso", "%\nO1000\n%\n", "text/x-cnc-program"},
        {"disc.iso", image, "application/x-cd-image"},
        {"O1000.ngc", "G21\nG00 X0\n", "text/x-cnc-program"},
        {"part.gcode", "G28\nG1 X10 Y10 E1\n", "text/x-cnc-program"},
        {"O1000.mpf", "%_N_O1000_MPF\nG0 X0\n", "text/x-cnc-program"},
        {"O1000.TAP", "%\nO1000\n", "text/x-cnc-program"},
        {"O3000", "%\r\nO3000\r\n", "text/x-cnc-program"},
        {"notes.txt", "%\nnot a program by its name\n", "text/plain"},
        {"script", "% a comment\nx = 1;\n", "text/x-matlab"},
    };
    QMimeDatabase database;
    for (const auto &c : cases) {
        const QString path = files.filePath(QString::fromLatin1(c.name));
        TestFiles::write(path, c.bytes);
        // mimeTypeForFile in its default mode weighs both the name and the contents, which is what
        // lets one extension give different types.
        const QMimeType type = database.mimeTypeForFile(path);
        EXPECT_EQ(type.name(), QString::fromLatin1(c.type)) << c.name;
    }
    EXPECT_EQ(database.mimeTypeForName(u"text/x-cnc-program"_s).comment(), u"CNC program"_s);
    EXPECT_EQ(database.mimeTypeForName(u"application/x-netcdf"_s).comment(), u"Unidata NetCDF document"_s);
    // Inheriting text/plain means anything that handles plain text also accepts CNC programs.
    EXPECT_TRUE(database.mimeTypeForName(u"text/x-cnc-program"_s).inherits(u"text/plain"_s));
}

} // namespace
