/*
 * Reads every sample program three ways (twice from its file and once fed in 7-byte pieces) and
 * requires the three toolpaths to match figure by figure and vertex by vertex. It then checks that
 * each point has finite coordinates and a line number that never decreases and stays within the
 * program, and that each warning's line lies in range. A second test checks whether three named
 * samples read as complete. Both tests skip when the samples are absent.
 */
#include "backplot/BackplotInterpreter.h"
#include "backplot/InterpretFile.h"
#include "support/TestFiles.h"

#include <QDir>

#include <cmath>
#include <gtest/gtest.h>

namespace {

/// Real programs from many controllers and CAM systems; skipped when they are not there.
QStringList samples()
{
    // Only files are listed, sorted by name, so the loop visits them in the same order on each
    // run. A directory that does not exist gives an empty list, which the tests treat as a skip.
    const QDir dir(QStringLiteral(VORN_SAMPLES_DIR));
    QStringList paths;
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        // Markdown notes beside the programs are not read.
        if (!name.endsWith(u".md")) {
            paths.append(dir.filePath(name));
        }
    }
    return paths;
}

// Counts are asserted before the loop so it never indexes past either vertex array. The doubles
// are compared exactly, so two readings must agree bit for bit, not merely closely.
void expectSame(const Toolpath &a, const Toolpath &b, const std::string &name)
{
    ASSERT_EQ(a.lineCount(), b.lineCount()) << name;
    ASSERT_EQ(a.vertices().size(), b.vertices().size()) << name;
    EXPECT_EQ(a.stats().feedLength, b.stats().feedLength) << name;
    EXPECT_EQ(a.stats().rapidLength, b.stats().rapidLength) << name;
    EXPECT_EQ(a.stats().timeSeconds, b.stats().timeSeconds) << name;
    EXPECT_EQ(a.stats().all.min, b.stats().all.min) << name;
    EXPECT_EQ(a.stats().all.max, b.stats().all.max) << name;
    EXPECT_EQ(a.warnings().size(), b.warnings().size()) << name;
    EXPECT_EQ(a.incompleteFromLine(), b.incompleteFromLine()) << name;
    for (qsizetype i = 0; i < a.vertices().size(); ++i) {
        ASSERT_EQ(a.vertices()[i].packed, b.vertices()[i].packed) << name << " vertex " << i;
    }
}

TEST(BackplotSamples, RealProgramsGiveStableFiguresInAnyPieces)
{
    const QStringList paths = samples();
    if (paths.isEmpty()) {
        GTEST_SKIP() << "no sample programs in " << VORN_SAMPLES_DIR;
    }
    for (const QString &file : paths) {
        const std::string name = QFileInfo(file).fileName().toStdString();
        // Lathe mode is chosen only from the path: any file whose path contains "lathe" is read
        // with options.lathe set.
        const bool lathe = file.contains(u"lathe");
        BackplotOptions options;
        options.lathe = lathe;
        QString error;
        const std::optional<Toolpath> path = interpretProgramFile(file, options, &error);
        ASSERT_TRUE(path) << name << ": " << error.toStdString();
        const std::optional<Toolpath> again = interpretProgramFile(file, options, &error);
        ASSERT_TRUE(again);
        expectSame(*path, *again, name);

        // Pieces of 7 bytes split lines, CR LF pairs and numbers anywhere.
        const QByteArray bytes = TestFiles::read(file);
        BackplotInterpreter pieces(options);
        // For a 20-byte file the pieces start at 0, 7 and 14 with sizes 7, 7 and 6; std::min keeps
        // the last piece inside the buffer.
        for (qsizetype i = 0; i < bytes.size(); i += 7) {
            pieces.feed(bytes.constData() + i, std::min<qsizetype>(7, bytes.size() - i));
        }
        pieces.finish();
        expectSame(pieces.result(), *path, name);

        // Every point is a number, every line number within the program, in order.
        quint32 previous = 0;
        // previous starts at 0, so the first point may carry any line; only vertices for which
        // isPoint() holds take part in the order check.
        path->vertices().forEach(0, path->vertices().size(), [&](const PathVertex &v) {
            ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << name;
            if (v.isPoint()) {
                ASSERT_GE(v.line(), previous) << name;
                ASSERT_LE(v.line(), path->lineCount()) << name;
                previous = v.line();
            }
        });
        for (const PathWarning &w : path->warnings()) {
            ASSERT_GE(w.line, 1u) << name;
            ASSERT_LE(w.line, path->lineCount()) << name;
        }
        EXPECT_GT(path->lineCount(), 0u) << name;
    }
}

TEST(BackplotSamples, KnownFiguresOfThreePrograms)
{
    const QString dir = QStringLiteral(VORN_SAMPLES_DIR);
    // Only the first file's presence decides the skip; the other two must then load or the test
    // fails.
    if (!QFileInfo::exists(dir + u"/linuxcnc_cds.ngc")) {
        GTEST_SKIP() << "no sample programs in " << VORN_SAMPLES_DIR;
    }
    QString error;
    // An inch program drawn completely (lower-case words, explicit "+" signs, R arcs).
    const std::optional<Toolpath> cds = interpretProgramFile(dir + u"/linuxcnc_cds.ngc", {}, &error);
    ASSERT_TRUE(cds);
    EXPECT_TRUE(cds->isComplete());
    EXPECT_GT(cds->stats().feedLength, 0);
    // Every coordinate of this one is an expression: incomplete from its first move.
    const std::optional<Toolpath> chips = interpretProgramFile(dir + u"/linuxcnc_3d_chips.ngc", {}, &error);
    ASSERT_TRUE(chips);
    EXPECT_FALSE(chips->isComplete());
    // A Fanuc macro sub-program with IF/GOTO and WHILE.
    const std::optional<Toolpath> macro = interpretProgramFile(dir + u"/fanuc_macro_O430000.nc", {}, &error);
    ASSERT_TRUE(macro);
    EXPECT_FALSE(macro->isComplete());
}

} // namespace
