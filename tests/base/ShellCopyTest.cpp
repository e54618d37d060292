/*
 * Tests the synchronous ShellCopy copier and the helpers MakeUniqueFolderName and
 * MakeDirectoryPath on real files in a temporary folder. A ShellCopy is configured through
 * callbacks (progress, cancelled, confirmReplace and confirmReplaceEntry) that it calls during
 * copyInto or copyTo. Each call returns an Outcome carrying a result, a target, a failedPath and a
 * reason. The tests cover chunked copies that keep the modification time, whole trees with hidden
 * files, empty folders and relative links, asking before replacing, and merging folders entry by
 * entry. They also cover links in the target that must not be written through, and that a failure
 * or cancel leaves the target as it was. entriesBelow and snapshot turn a folder into sorted text,
 * so whole trees compare in one check.
 */
#include "base/ShellCopy.h"

#include "support/TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

/// Every entry below \a folder (hidden ones and links included), relative and sorted.
QStringList entriesBelow(const QString &folder)
{
    // Hidden and System widen the listing so anything a copy leaves behind is counted. Without
    // FollowSymlinks, the iterator lists links but does not descend through them.
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        entries << QDir(folder).relativeFilePath(it.next());
    }
    // Sorted, since the iterator's order depends on the file system.
    entries.sort();
    return entries;
}

class ShellCopyTest : public ::testing::Test
{
protected:
    QString path(const QString &relative) const { return m_dir.filePath(relative); }

    void write(const QString &relative, const QByteArray &bytes) const
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        TestFiles::write(path(relative), bytes);
    }

    // Fails the test if the folder cannot be made.
    void mkdir(const QString &relative) const { ASSERT_TRUE(QDir().mkpath(path(relative))); }

    /// A program of \a size bytes that is not all the same byte.
    static QByteArray program(qint64 size)
    {
        QByteArray bytes;
        bytes.reserve(size);
        // The digits cycle from 0 to 9; size 12 gives "012345678901". A chunk written twice,
        // dropped or misplaced therefore changes the contents.
        for (qint64 i = 0; i < size; ++i) {
            bytes.append(char('0' + i % 10));
        }
        return bytes;
    }

    /// src/Parts: two files, a hidden one, a sub-folder with a file, an empty folder and a link.
    void makeTree() const
    {
        write(QStringLiteral("src/Parts/a.nc"), "G00 X1\n");
        write(QStringLiteral("src/Parts/.hidden"), "h");
        write(QStringLiteral("src/Parts/sub/b.nc"), "G01 Y2\n");
        mkdir(QStringLiteral("src/Parts/sub/empty"));
        // The link target is relative, so a faithful copy points at the copied a.nc, not the
        // source one.
        ASSERT_TRUE(QFile::link(QStringLiteral("a.nc"), path(QStringLiteral("src/Parts/link.nc"))));
    }

    QTemporaryDir m_dir;
};

TEST(MakeUniqueFolderName, TakesTheFirstFreeName)
{
    struct Case
    {
        QStringList existing; ///< a trailing "/" makes a folder, otherwise a file
        QString expected;
    };
    const QList<Case> cases = {
        {{}, QStringLiteral("New Folder")},
        {{QStringLiteral("New Folder/")}, QStringLiteral("New Folder 1")},
        {{QStringLiteral("New Folder/"), QStringLiteral("New Folder 1/")}, QStringLiteral("New Folder 2")},
        {{QStringLiteral("New Folder/"), QStringLiteral("New Folder 2/")}, QStringLiteral("New Folder 1")},
        // A file of that name blocks the folder as much as a folder does.
        {{QStringLiteral("New Folder")}, QStringLiteral("New Folder 1")},
    };
    // Each case gets its own empty folder, filled with the listed folders and files before the
    // name is asked for.
    for (const Case &c : cases) {
        QTemporaryDir dir;
        for (const QString &entry : c.existing) {
            if (entry.endsWith(u'/')) {
                QDir(dir.path()).mkdir(entry);
            } else {
                TestFiles::write(dir.filePath(entry), "x");
            }
        }
        const QString parent = dir.path() + u'/';
        // The result is the parent joined with the chosen name. Numbering starts at 1 and takes
        // the lowest free number, so with New Folder and New Folder 2 present the answer is New
        // Folder 1.
        EXPECT_EQ(MakeUniqueFolderName(parent, QStringLiteral("New Folder")), parent + c.expected)
            << c.existing.join(u',').toStdString();
    }
}

TEST_F(ShellCopyTest, CopiesAFileWholeKeepingItsDate)
{
    // Three full chunks and a five-byte tail, so a copy that reports once per chunk gives four
    // reports.
    const qint64 size = 3 * ShellCopy::kChunkSize + 5;
    write(QStringLiteral("src/O1000.nc"), program(size));
    const QDateTime stamp(QDate(2020, 5, 17), QTime(8, 30));
    {
        QFile source(path(QStringLiteral("src/O1000.nc")));
        ASSERT_TRUE(source.open(QIODevice::ReadWrite));
        ASSERT_TRUE(source.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    mkdir(QStringLiteral("dst"));

    QList<std::pair<qint64, qint64>> reports;
    ShellCopy shell;
    // Records each progress call as the pair (bytes done, total bytes).
    shell.progress = [&](qint64 done, qint64 total) {
        reports.append({done, total});
    };
    const ShellCopy::Outcome outcome
        = shell.copyInto(path(QStringLiteral("src/O1000.nc")), path(QStringLiteral("dst")));

    ASSERT_EQ(outcome.result, ShellCopy::Result::Copied) << outcome.reason.toStdString();
    EXPECT_EQ(outcome.target, path(QStringLiteral("dst/O1000.nc")));
    EXPECT_EQ(TestFiles::read(outcome.target), program(size));
    EXPECT_EQ(QFileInfo(outcome.target).lastModified(), stamp);
    // One report per chunk, never per byte.
    ASSERT_EQ(reports.size(), 4);
    // The reports run kChunkSize, 2·kChunkSize, 3·kChunkSize, then size, so the first comes after
    // one whole chunk and the last reaches the full size.
    EXPECT_EQ(reports.first(), std::make_pair(ShellCopy::kChunkSize, size));
    EXPECT_EQ(reports.last(), std::make_pair(size, size));
    // Only the copied file is in the destination; no temporary file remains beside it.
    EXPECT_EQ(entriesBelow(path(QStringLiteral("dst"))), QStringList {QStringLiteral("O1000.nc")});
}

TEST_F(ShellCopyTest, CopiesAFolderTreeWithHiddenFilesEmptyFoldersAndLinks)
{
    makeTree();
    mkdir(QStringLiteral("dst"));
    // A trailing slash on the source still copies the folder itself, not only its contents, so the
    // target is dst/Parts.
    const ShellCopy::Outcome outcome
        = ShellCopy().copyInto(path(QStringLiteral("src/Parts/")), path(QStringLiteral("dst")));

    ASSERT_EQ(outcome.result, ShellCopy::Result::Copied) << outcome.reason.toStdString();
    EXPECT_EQ(outcome.target, path(QStringLiteral("dst/Parts")));
    EXPECT_EQ(entriesBelow(path(QStringLiteral("dst"))),
              (QStringList {QStringLiteral("Parts"), QStringLiteral("Parts/.hidden"), QStringLiteral("Parts/a.nc"),
                            QStringLiteral("Parts/link.nc"), QStringLiteral("Parts/sub"),
                            QStringLiteral("Parts/sub/b.nc"), QStringLiteral("Parts/sub/empty")}));
    EXPECT_EQ(TestFiles::read(path(QStringLiteral("dst/Parts/sub/b.nc"))), QByteArray("G01 Y2\n"));
    const QFileInfo link(path(QStringLiteral("dst/Parts/link.nc")));
    EXPECT_TRUE(link.isSymLink());
    // The relative link resolves inside the copy.
    EXPECT_EQ(link.symLinkTarget(), path(QStringLiteral("dst/Parts/a.nc")));
}

TEST_F(ShellCopyTest, ReplacingIsAskedAndARefusalKeepsTheTarget)
{
    makeTree();
    write(QStringLiteral("dst/a.nc"), "old");
    write(QStringLiteral("dst/Parts/a.nc"), "old");
    write(QStringLiteral("dst/Parts/mine.nc"), "kept");

    QStringList asked;
    bool answer = false;
    ShellCopy shell;
    // Returns the current value of answer, so the same shell first refuses and later accepts.
    shell.confirmReplace = [&](const QString &target) {
        asked << target;
        return answer;
    };

    // Asked once for the file and once for the folder as a whole. Both refusals leave dst exactly
    // as it was, mine.nc included.
    for (const QString &source : {QStringLiteral("src/Parts/a.nc"), QStringLiteral("src/Parts")}) {
        const ShellCopy::Outcome outcome = shell.copyInto(path(source), path(QStringLiteral("dst")));
        EXPECT_EQ(outcome.result, ShellCopy::Result::Declined);
    }
    EXPECT_EQ(asked, (QStringList {path(QStringLiteral("dst/a.nc")), path(QStringLiteral("dst/Parts"))}));
    EXPECT_EQ(TestFiles::read(path(QStringLiteral("dst/a.nc"))), QByteArray("old"));
    EXPECT_EQ(entriesBelow(path(QStringLiteral("dst"))),
              (QStringList {QStringLiteral("Parts"), QStringLiteral("Parts/a.nc"), QStringLiteral("Parts/mine.nc"),
                            QStringLiteral("a.nc")}));

    // Yes replaces the file; a folder is merged into, keeping the target's own files.
    answer = true;
    // Yes to a folder merges it into the target. With no confirmReplaceEntry set, each clashing
    // file inside is replaced without further questions.
    EXPECT_TRUE(shell.copyInto(path(QStringLiteral("src/Parts/a.nc")), path(QStringLiteral("dst"))).ok());
    EXPECT_TRUE(shell.copyInto(path(QStringLiteral("src/Parts")), path(QStringLiteral("dst"))).ok());
    EXPECT_EQ(TestFiles::read(path(QStringLiteral("dst/a.nc"))), QByteArray("G00 X1\n"));
    EXPECT_EQ(TestFiles::read(path(QStringLiteral("dst/Parts/a.nc"))), QByteArray("G00 X1\n"));
    EXPECT_EQ(TestFiles::read(path(QStringLiteral("dst/Parts/mine.nc"))), QByteArray("kept"));
    EXPECT_EQ(TestFiles::read(path(QStringLiteral("dst/Parts/sub/b.nc"))), QByteArray("G01 Y2\n"));

    // Without a question nothing existing is replaced.
    EXPECT_EQ(
        ShellCopy().copyInto(path(QStringLiteral("src/Parts/sub/b.nc")), path(QStringLiteral("dst/Parts/sub"))).result,
        ShellCopy::Result::Declined);
    // Two refusals and two acceptances; the default ShellCopy called none of them.
    EXPECT_EQ(asked.size(), 4);
}

TEST_F(ShellCopyTest, AFailureLeavesNoPartialTarget)
{
    // The destination folder is a file: nothing can be written there.
    write(QStringLiteral("src/O1.nc"), "G00\n");
    // A file sits where the destination folder should be.
    write(QStringLiteral("not-a-folder"), "x");
    ShellCopy::Outcome outcome
        = ShellCopy().copyInto(path(QStringLiteral("src/O1.nc")), path(QStringLiteral("not-a-folder")));
    EXPECT_EQ(outcome.result, ShellCopy::Result::Failed);
    EXPECT_FALSE(outcome.reason.isEmpty());
    // The blocking file keeps its contents.
    EXPECT_EQ(TestFiles::read(path(QStringLiteral("not-a-folder"))), QByteArray("x"));

    // The source tree vanishes while its first file is being copied.
    write(QStringLiteral("tree/one.nc"), program(ShellCopy::kChunkSize + 1));
    write(QStringLiteral("tree/two.nc"), program(ShellCopy::kChunkSize + 1));
    mkdir(QStringLiteral("dst"));
    ShellCopy vanishing;
    // On the first report both source files are deleted. At least one of them has not been opened
    // yet, so the tree copy fails partway.
    vanishing.progress = [&](qint64, qint64) {
        QFile::remove(path(QStringLiteral("tree/one.nc")));
        QFile::remove(path(QStringLiteral("tree/two.nc")));
    };
    outcome = vanishing.copyInto(path(QStringLiteral("tree")), path(QStringLiteral("dst")));
    EXPECT_EQ(outcome.result, ShellCopy::Result::Failed);
    // failedPath names the source entry that could not be read, below the tree.
    EXPECT_TRUE(outcome.failedPath.startsWith(path(QStringLiteral("tree/")))) << outcome.failedPath.toStdString();
    EXPECT_FALSE(outcome.reason.isEmpty());
    // Whatever was copied before the failure is removed, so dst ends empty.
    EXPECT_EQ(entriesBelow(path(QStringLiteral("dst"))), QStringList());
}

TEST_F(ShellCopyTest, CancellingKeepsTheOldTargetAndLeavesNothingNew)
{
    // Three chunks per file, so the cancel check turns true partway through.
    write(QStringLiteral("src/O1.nc"), program(3 * ShellCopy::kChunkSize));
    write(QStringLiteral("src/Parts/O2.nc"), program(3 * ShellCopy::kChunkSize));
    write(QStringLiteral("dst/O1.nc"), "old");
    ShellCopy shell;
    shell.confirmReplace = [](const QString &) {
        return true;
    };
    int chunks = 0;
    shell.progress = [&](qint64, qint64) {
        ++chunks;
    };
    // Polled during the copy; it turns true once two chunks have been reported.
    shell.cancelled = [&] {
        return chunks >= 2;
    };

    // A cancelled replacement keeps the old file: dst/O1.nc still holds "old".
    EXPECT_EQ(shell.copyInto(path(QStringLiteral("src/O1.nc")), path(QStringLiteral("dst"))).result,
              ShellCopy::Result::Cancelled);
    EXPECT_EQ(TestFiles::read(path(QStringLiteral("dst/O1.nc"))), QByteArray("old"));
    // Reset so the folder copy is also cancelled after its second chunk.
    chunks = 0;
    EXPECT_EQ(shell.copyInto(path(QStringLiteral("src/Parts")), path(QStringLiteral("dst"))).result,
              ShellCopy::Result::Cancelled);
    // No Parts folder is left, only the earlier O1.nc.
    EXPECT_EQ(entriesBelow(path(QStringLiteral("dst"))), QStringList {QStringLiteral("O1.nc")});
}

/// What a folder tree holds: every entry with a file's contents or a link's target.
QStringList snapshot(const QString &folder)
{
    QStringList lines;
    for (const QString &entry : entriesBelow(folder)) {
        const QFileInfo info(QDir(folder).filePath(entry));
        if (info.isSymLink()) {
            lines << entry + u" -> " + info.symLinkTarget();
        } else if (info.isDir()) {
            lines << entry + u'/';
        } else {
            // Only the first 20 bytes of each file are shown, which is enough to tell the old and
            // new markers apart.
            lines << entry + u": " + QString::fromLatin1(TestFiles::read(info.filePath()).left(20));
        }
    }
    return lines;
}

TEST_F(ShellCopyTest, MergingAsksForEachFileThatExistsOnBothSides)
{
    // Source and target share a.nc, b.nc, c.nc and sub/d.nc; e.nc is only in the source and
    // mine.nc only in the target.
    for (const QString &name : {QStringLiteral("a.nc"), QStringLiteral("b.nc"), QStringLiteral("c.nc"),
                                QStringLiteral("sub/d.nc"), QStringLiteral("e.nc")}) {
        write(QStringLiteral("src/Parts/") + name, "new " + name.toLatin1());
    }
    for (const QString &name : {QStringLiteral("a.nc"), QStringLiteral("b.nc"), QStringLiteral("c.nc"),
                                QStringLiteral("sub/d.nc"), QStringLiteral("mine.nc")}) {
        write(QStringLiteral("dst/Parts/") + name, "old " + name.toLatin1());
    }
    struct Case
    {
        QList<ShellCopy::EntryAnswer> answers;
        QStringList asked; ///< relative to dst/Parts
        ShellCopy::Result result;
        QStringList replaced; ///< files of the target that end up new
    };
    using A = ShellCopy::EntryAnswer;
    // First case: No to a.nc, then YesToAll at b.nc replaces b, c and sub/d without asking again.
    // Second case: each clash is asked, and only the Yes answers (a and sub/d) are replaced. Third
    // case: Cancel at b.nc undoes the Yes already given for a.nc.
    const QList<Case> cases = {
        {{A::No, A::YesToAll},
         {QStringLiteral("a.nc"), QStringLiteral("b.nc")},
         ShellCopy::Result::Copied,
         {QStringLiteral("b.nc"), QStringLiteral("c.nc"), QStringLiteral("sub/d.nc")}},
        {{A::Yes, A::No, A::No, A::Yes},
         {QStringLiteral("a.nc"), QStringLiteral("b.nc"), QStringLiteral("c.nc"), QStringLiteral("sub/d.nc")},
         ShellCopy::Result::Copied,
         {QStringLiteral("a.nc"), QStringLiteral("sub/d.nc")}},
        {{A::Yes, A::Cancel}, {QStringLiteral("a.nc"), QStringLiteral("b.nc")}, ShellCopy::Result::Cancelled, {}},
    };
    // The untouched target, taken before any case runs. Each case rebuilds the same tree, so a
    // cancelled merge must give back exactly this snapshot.
    const QStringList before = snapshot(path(QStringLiteral("dst")));
    for (const Case &c : cases) {
        // The target is rebuilt before each case, so every case starts from the same old files.
        QDir(path(QStringLiteral("dst"))).removeRecursively();
        for (const QString &name : {QStringLiteral("a.nc"), QStringLiteral("b.nc"), QStringLiteral("c.nc"),
                                    QStringLiteral("sub/d.nc"), QStringLiteral("mine.nc")}) {
            write(QStringLiteral("dst/Parts/") + name, "old " + name.toLatin1());
        }
        QStringList asked;
        QList<ShellCopy::EntryAnswer> answers = c.answers;
        QStringList folderAsked;
        ShellCopy shell;
        shell.confirmReplace = [&](const QString &target) {
            folderAsked << target;
            return true;
        };
        // Each clashing file is passed here. Answers are used in order, and No is returned once
        // they run out.
        shell.confirmReplaceEntry = [&](const QString &target) {
            asked << QDir(path(QStringLiteral("dst/Parts"))).relativeFilePath(target);
            return answers.isEmpty() ? A::No : answers.takeFirst();
        };
        const ShellCopy::Outcome outcome
            = shell.copyInto(path(QStringLiteral("src/Parts")), path(QStringLiteral("dst")));
        EXPECT_EQ(outcome.result, c.result) << outcome.reason.toStdString();
        // The folder itself is asked about once, through confirmReplace, before any of its files.
        EXPECT_EQ(folderAsked, QStringList {path(QStringLiteral("dst/Parts"))});
        EXPECT_EQ(asked, c.asked);
        if (c.result == ShellCopy::Result::Cancelled) {
            EXPECT_EQ(snapshot(path(QStringLiteral("dst"))), before);
            continue;
        }
        for (const QString &name :
             {QStringLiteral("a.nc"), QStringLiteral("b.nc"), QStringLiteral("c.nc"), QStringLiteral("sub/d.nc")}) {
            const QByteArray expected = (c.replaced.contains(name) ? "new " : "old ") + name.toLatin1();
            EXPECT_EQ(TestFiles::read(path(QStringLiteral("dst/Parts/") + name)), expected) << name.toStdString();
        }
        // A file only in the source is copied without a question, and a file only in the target
        // stays.
        EXPECT_EQ(TestFiles::read(path(QStringLiteral("dst/Parts/e.nc"))), "new e.nc");
        EXPECT_EQ(TestFiles::read(path(QStringLiteral("dst/Parts/mine.nc"))), "old mine.nc");
        // Nothing of the work is left beside the target.
        EXPECT_EQ(QDir(path(QStringLiteral("dst"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList {QStringLiteral("Parts")});
    }
}

TEST_F(ShellCopyTest, MergingNeverFollowsALinkOutOfTheTarget)
{
    write(QStringLiteral("src/Parts/sub/b.nc"), "G01 Y2\n");
    write(QStringLiteral("src/Parts/o.nc"), "new\n");
    write(QStringLiteral("outside/keep.nc"), "outside\n");
    write(QStringLiteral("outside/o.nc"), "outside o\n");
    mkdir(QStringLiteral("dst/Parts"));
    // Two links in the target point outside it: sub at the outside folder and o.nc at a file
    // there.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("outside")), path(QStringLiteral("dst/Parts/sub"))));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("outside/o.nc")), path(QStringLiteral("dst/Parts/o.nc"))));
    const QStringList outside = snapshot(path(QStringLiteral("outside")));

    // Keeping the target's links: nothing is written through them.
    ShellCopy keep;
    keep.confirmReplace = [](const QString &) {
        return true;
    };
    // Answering No to every clash keeps both links. Merging into sub through its link would
    // otherwise put b.nc in the outside folder.
    keep.confirmReplaceEntry = [](const QString &) {
        return ShellCopy::EntryAnswer::No;
    };
    EXPECT_TRUE(keep.copyInto(path(QStringLiteral("src/Parts")), path(QStringLiteral("dst"))).ok());
    EXPECT_EQ(snapshot(path(QStringLiteral("outside"))), outside);
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("dst/Parts/sub"))).isSymLink());
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("dst/Parts/o.nc"))).isSymLink());

    // Replacing them: the links give way to the copies, still nothing is written through them.
    ShellCopy replace;
    // No entry callback, so every clash is replaced: each link is removed and a real folder or
    // file takes its place.
    replace.confirmReplace = [](const QString &) {
        return true;
    };
    EXPECT_TRUE(replace.copyInto(path(QStringLiteral("src/Parts")), path(QStringLiteral("dst"))).ok());
    EXPECT_EQ(snapshot(path(QStringLiteral("outside"))), outside);
    // The copied tree has a real sub folder and a real o.nc, and no links.
    EXPECT_EQ(
        snapshot(path(QStringLiteral("dst/Parts"))),
        (QStringList {QStringLiteral("o.nc: new\n"), QStringLiteral("sub/"), QStringLiteral("sub/b.nc: G01 Y2\n")}));

    // A link standing where a folder is copied is not followed either.
    write(QStringLiteral("src/Tools/t.nc"), "T1\n");
    // dst/Tools is a link to the outside folder; copying Tools replaces the link with a folder
    // holding only t.nc.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("outside")), path(QStringLiteral("dst/Tools"))));
    EXPECT_TRUE(replace.copyInto(path(QStringLiteral("src/Tools")), path(QStringLiteral("dst"))).ok());
    EXPECT_EQ(snapshot(path(QStringLiteral("outside"))), outside);
    EXPECT_EQ(snapshot(path(QStringLiteral("dst/Tools"))), QStringList {QStringLiteral("t.nc: T1\n")});
}

TEST_F(ShellCopyTest, AMergeThatFailsOrIsCancelledLeavesTheTargetAsItWas)
{
    // Two chunks per file.
    write(QStringLiteral("src/Parts/a.nc"), program(2 * ShellCopy::kChunkSize));
    write(QStringLiteral("src/Parts/b.nc"), program(2 * ShellCopy::kChunkSize));
    write(QStringLiteral("src/Parts/sub/c.nc"), program(2 * ShellCopy::kChunkSize));
    write(QStringLiteral("dst/Parts/a.nc"), "old a");
    write(QStringLiteral("dst/Parts/b.nc"), "old b");
    write(QStringLiteral("dst/Parts/mine.nc"), "mine");
    const QStringList before = snapshot(path(QStringLiteral("dst")));

    // Cancelled after the first file is done.
    ShellCopy cancelling;
    cancelling.confirmReplace = [](const QString &) {
        return true;
    };
    int chunks = 0;
    cancelling.progress = [&](qint64, qint64) {
        ++chunks;
    };
    // With two chunks per file, the third report is the first chunk of the second file, so one
    // file is complete when the cancel comes.
    cancelling.cancelled = [&] {
        return chunks >= 3;
    };
    EXPECT_EQ(cancelling.copyInto(path(QStringLiteral("src/Parts")), path(QStringLiteral("dst"))).result,
              ShellCopy::Result::Cancelled);
    // Even the completed file is rolled back: a.nc still reads "old a" and mine.nc stays.
    EXPECT_EQ(snapshot(path(QStringLiteral("dst"))), before);

    // The source's last file vanishes once the first is copied.
    ShellCopy failing;
    failing.confirmReplace = [](const QString &) {
        return true;
    };
    chunks = 0;
    // After the second report the first file is complete. Whichever file that was, at least one
    // file still to copy is then gone, so the copy fails.
    failing.progress = [&](qint64, qint64) {
        if (++chunks == 2) {
            QFile::remove(path(QStringLiteral("src/Parts/sub/c.nc")));
            QFile::remove(path(QStringLiteral("src/Parts/b.nc")));
        }
    };
    const ShellCopy::Outcome outcome = failing.copyInto(path(QStringLiteral("src/Parts")), path(QStringLiteral("dst")));
    EXPECT_EQ(outcome.result, ShellCopy::Result::Failed);
    EXPECT_FALSE(outcome.reason.isEmpty());
    // The failure leaves the target as it was, with the old a and b and mine.nc.
    EXPECT_EQ(snapshot(path(QStringLiteral("dst"))), before);
}

TEST_F(ShellCopyTest, AFolderIsNotCopiedIntoItselfButCanBeDuplicated)
{
    makeTree();
    const QStringList before = entriesBelow(path(QStringLiteral("src")));
    // copyInto and copyTo are const members, so they can be called on a const ShellCopy.
    const ShellCopy shell;
    // Copying a folder into its own sub-folder, or onto its own path, is refused with IntoItself
    // and changes nothing.
    EXPECT_EQ(shell.copyInto(path(QStringLiteral("src/Parts")), path(QStringLiteral("src/Parts/sub"))).result,
              ShellCopy::Result::IntoItself);
    EXPECT_EQ(shell.copyTo(path(QStringLiteral("src/Parts")), path(QStringLiteral("src/Parts"))).result,
              ShellCopy::Result::IntoItself);
    EXPECT_EQ(entriesBelow(path(QStringLiteral("src"))), before);

    // Pasting into the item's own folder makes a copy beside it.
    EXPECT_EQ(shell.copyInto(path(QStringLiteral("src/Parts/a.nc")), path(QStringLiteral("src/Parts"))).target,
              path(QStringLiteral("src/Parts/a - Copy.nc")));
    // A second copy into the same folder finds "a - Copy.nc" taken and numbers the next from 2;
    // the suffix goes before the extension.
    EXPECT_EQ(shell.copyInto(path(QStringLiteral("src/Parts/a.nc")), path(QStringLiteral("src/Parts"))).target,
              path(QStringLiteral("src/Parts/a - Copy (2).nc")));
    // A folder copied into its parent gets the same suffix: "Parts - Copy".
    const ShellCopy::Outcome folder = shell.copyInto(path(QStringLiteral("src/Parts")), path(QStringLiteral("src")));
    EXPECT_TRUE(folder.ok());
    EXPECT_EQ(folder.target, path(QStringLiteral("src/Parts - Copy")));
    EXPECT_EQ(TestFiles::read(path(QStringLiteral("src/Parts/a - Copy.nc"))), QByteArray("G00 X1\n"));
}

TEST_F(ShellCopyTest, MakeDirectoryPathCreatesAllOrNothing)
{
    QString reason;
    // Every missing level of the path is created.
    EXPECT_TRUE(MakeDirectoryPath(path(QStringLiteral("cnc/ACME/Line 2_123_B")), &reason));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("cnc/ACME/Line 2_123_B"))).isDir());

    // A name too long for the file system, below a folder that had to be made first.
    const QString tooLong = path(QStringLiteral("cnc/NEW/")) + QString(300, u'x');
    EXPECT_FALSE(MakeDirectoryPath(tooLong, &reason));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("cnc/NEW"))));

    // A file in the middle of the path blocks it, and a reason is given.
    write(QStringLiteral("cnc/file"), "x");
    reason.clear();
    EXPECT_FALSE(MakeDirectoryPath(path(QStringLiteral("cnc/file/inside")), &reason));
    EXPECT_FALSE(reason.isEmpty());

    // Paths with ".." or "." components are refused outright, so neither up nor cnc/here is
    // created.
    for (const QString &escape : {QStringLiteral("cnc/../up"), QStringLiteral("cnc/./here")}) {
        EXPECT_FALSE(MakeDirectoryPath(path(escape), &reason)) << escape.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("up"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("cnc/here"))));
}

} // namespace
