/*
 * Runs the built command-line tool as a child process and checks what it prints and its exit
 * status for the stats and plot commands. Each test writes a small program into a fresh temporary
 * folder through the PlotCommands fixture and hands its path to runTools. It then parses stdout as
 * JSON, searches it as text, or reads back the SVG the tool wrote. The last test pins the exit
 * codes: 0 for success or help, 1 when a file cannot be read or written, and 2 for a wrong command
 * line.
 */
#include "support/TestFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <numbers>

namespace {

// Everything a finished run leaves behind; exitCode starts at -1 so a default-made value does not
// read as success.
struct Finished
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Starts the executable whose path the build passes in as a macro, waits up to 60 seconds, and
// returns its code and both captured streams. A timeout is only an expectation failure, so the
// caller still checks the code afterwards.
Finished runTools(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(VORN_TOOLS_EXE), arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

class PlotCommands : public ::testing::Test
{
protected:
    // Writes the bytes under the fixture's temporary folder and returns the full path, so each
    // test's files go away with m_dir.
    QString write(const QString &name, const QByteArray &bytes) const
    {
        TestFiles::write(m_dir.filePath(name), bytes);
        return m_dir.filePath(name);
    }
    QTemporaryDir m_dir;
};

TEST_F(PlotCommands, StatsAsJson)
{
    const QString file = write(QStringLiteral("p.nc"),
                               "%\r\nO1 (TEST)\r\nT4 M6\r\nG20 G0 X1 Y1\r\nG1 Z-0.5 F10\r\n"
                               "G2 X1 Y1 I1 J0\r\nG1 X#1\r\nM30\r\n%\r\n");
    const Finished run = runTools({QStringLiteral("stats"), file, QStringLiteral("--json")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QJsonParseError error;
    const QJsonObject stats = QJsonDocument::fromJson(run.out, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << run.out.toStdString();
    EXPECT_EQ(stats[u"lines"].toInt(), 9);
    // Inches become millimetres; the full circle reaches 2 inches right of its start.
    const QJsonObject all = stats[u"extent"][u"all"].toObject();
    // The circle spans X 1..3 and Y 0..2 inches, so X reaches 3 × 25.4 = 76.2 and Y reaches 2 ×
    // 25.4 = 50.8; the plunge to Z-0.5 gives -12.7.
    EXPECT_DOUBLE_EQ(all[u"x"][0].toDouble(), 0);
    EXPECT_DOUBLE_EQ(all[u"x"][1].toDouble(), 76.2);
    EXPECT_DOUBLE_EQ(all[u"y"][0].toDouble(), 0);
    EXPECT_DOUBLE_EQ(all[u"y"][1].toDouble(), 50.8);
    EXPECT_DOUBLE_EQ(all[u"z"][0].toDouble(), -12.7);
    // Feed moves alone start at X 1 inch = 25.4, where the circle's leftmost point lies, and their
    // Z tops out at 0, where the plunge begins.
    const QJsonObject feed = stats[u"extent"][u"feed"].toObject();
    EXPECT_DOUBLE_EQ(feed[u"x"][0].toDouble(), 25.4);
    EXPECT_DOUBLE_EQ(feed[u"z"][1].toDouble(), 0);
    // The single rapid runs diagonally from the origin to (1, 1) inch. The feed length is the 0.5
    // inch plunge plus one circumference of radius 25.4 mm.
    EXPECT_NEAR(stats[u"length"][u"rapid"].toDouble(), 25.4 * std::numbers::sqrt2, 1e-6);
    EXPECT_NEAR(stats[u"length"][u"feed"].toDouble(), 12.7 + 2 * std::numbers::pi * 25.4, 1e-6);
    // Rapid at 10000 mm/min, feed at 10 inch/min.
    EXPECT_NEAR(stats[u"time_s"].toDouble(),
                60 * 25.4 * std::numbers::sqrt2 / 10000 + 60 * (0.5 + 2 * std::numbers::pi) / 10, 1e-5);
    const QJsonArray tools = stats[u"tools"].toArray();
    ASSERT_EQ(tools.size(), 1);
    EXPECT_EQ(tools[0][u"tool"].toInt(), 4);
    EXPECT_EQ(tools[0][u"line"].toInt(), 3);
    const QJsonArray warnings = stats[u"warnings"].toArray();
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0][u"line"].toInt(), 7);
    EXPECT_EQ(warnings[0][u"text"].toString(),
              QStringLiteral("the value of this word is a macro variable or expression and is not followed: X"));
    // A missing key would read as true here, so only an explicit false passes; the unfollowed
    // macro word leaves the path incomplete.
    EXPECT_FALSE(stats[u"complete"].toBool(true));
}

TEST_F(PlotCommands, StatsAsTextForALatheInDiameters)
{
    // U20 takes X from 40 to 60, and with --lathe X is reported as a diameter, so the extent is
    // 0..60 while Z spans -10..2.
    const QString file = write(QStringLiteral("l.nc"), "G0 X40 Z2\nG1 Z-10 F.2 S1000\nU20\n");
    const Finished run = runTools(
        {QStringLiteral("stats"), file, QStringLiteral("--lathe"), QStringLiteral("--rapid"), QStringLiteral("5000")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString out = QString::fromUtf8(run.out);
    EXPECT_TRUE(out.contains(u"Lines: 3\n")) << out.toStdString();
    EXPECT_TRUE(out.contains(u"Extent of all moves (mm):    X (diameter) 0 .. 60  Y 0 .. 0  Z -10 .. 2\n"))
        << out.toStdString();
    EXPECT_TRUE(out.contains(u"Complete: yes\nWarnings: 0\n")) << out.toStdString();
}

TEST_F(PlotCommands, PlotWritesAnSvg)
{
    const QString file = write(QStringLiteral("p.nc"), "G0 X10 Y10\nG1 Y20 F100\nG3 X0 Y20 R5\nM98 P12\n");
    const QString svg = m_dir.filePath(QStringLiteral("p.svg"));
    const Finished run = runTools({QStringLiteral("plot"), file, QStringLiteral("--svg"), svg, QStringLiteral("--view"),
                                   QStringLiteral("iso"), QStringLiteral("--width"), QStringLiteral("400")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString text = QString::fromUtf8(TestFiles::read(svg));
    EXPECT_TRUE(text.contains(u"width=\"400\""));
    EXPECT_TRUE(text.contains(u"<path class=\"s2\"")) << "the arc";
    EXPECT_TRUE(text.contains(u">Incomplete from line 4</text>"));
}

TEST_F(PlotCommands, ExitStatusForUnreadableFilesAndWrongCommandLines)
{
    // A file that does not exist gives status 1, with its path and a colon leading stderr and
    // nothing on stdout.
    const QString missing = m_dir.filePath(QStringLiteral("missing.nc"));
    Finished run = runTools({QStringLiteral("stats"), missing});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.startsWith(QByteArray(missing.toUtf8() + ": "))) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());

    const QString file = write(QStringLiteral("p.nc"), "G1 X1\n");
    // Each command line here is wrong in one way: no file, plot without --svg, an unknown view
    // name, --svg on stats, a zero rapid rate, or two files. Each must give status 2 and a message
    // opening with the tool's name.
    for (const QStringList &arguments :
         {QStringList {QStringLiteral("stats")}, QStringList {QStringLiteral("plot"), file},
          QStringList {QStringLiteral("plot"), file, QStringLiteral("--svg"), m_dir.filePath(QStringLiteral("o.svg")),
                       QStringLiteral("--view"), QStringLiteral("back")},
          QStringList {QStringLiteral("stats"), file, QStringLiteral("--svg"), QStringLiteral("o.svg")},
          QStringList {QStringLiteral("stats"), file, QStringLiteral("--rapid"), QStringLiteral("0")},
          QStringList {QStringLiteral("stats"), file, file}}) {
        run = runTools(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(run.err.startsWith("vorn-tools ")) << run.err.toStdString();
    }
    // A folder that does not exist fails only at write time, so it counts as a failed file with
    // status 1, not as a wrong command line.
    run = runTools({QStringLiteral("plot"), file, QStringLiteral("--svg"),
                    m_dir.filePath(QStringLiteral("no/such/folder/o.svg"))});
    EXPECT_EQ(run.exitCode, 1);
    // Help wins over the missing file argument and prints usage to stdout with status 0.
    run = runTools({QStringLiteral("stats"), QStringLiteral("--help")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.startsWith("Usage: vorn-tools stats FILE"));
}

} // namespace
