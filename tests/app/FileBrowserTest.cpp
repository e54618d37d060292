/*
 * Tests the file browser that the main window installs: where its controls sit, how the folder
 * tree, path box and list follow each other, the view styles, translated captions and type names,
 * new folder, delete to the trash, copy and paste with its questions, keyboard shortcuts, opening
 * a program in the editor and renaming in place. Each test calls start(), which writes a settings
 * file with the chosen language into a temporary program directory, builds the program windows,
 * installs the browser and waits for start-up. ScriptedDialogs records every message shown and
 * supplies queued answers to questions. Folders are changed with FUNC_Atualizar_DIR and items
 * chosen through select(), which waits until the list shows them.
 */
#include "app/FileBrowser.h"

#include "app/ProgramWindows.h"
#include "app/TForm_Main.h"
#include "editor/EditorDocuments.h"
#include "i18n/ApplyLanguage.h"
#include "i18n/Catalogue.h"
#include "support/ScriptedDialogs.h"
#include "support/TestFiles.h"
#include "widgets/FileListModel.h"
#include "widgets/Ribbon.h"

#include <QAbstractItemModel>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QSaveFile>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

/// The file browser in the main window: linked controls, view styles, new
/// folder, delete, copy and paste, and opening a program in the editor.
class FileBrowserTest : public QObject
{
    Q_OBJECT

private:
    /// A started main window in \a language with the browser installed.
    struct Session
    {
        // The program directory handed to ProgramWindows; start() writes the language setting into
        // it before the windows are built.
        QTemporaryDir programDir;
        std::unique_ptr<ProgramWindows> windows;
        FileBrowser *browser = nullptr;

        // Dereferences windows, so it is only usable after start() has created them.
        TForm_Main &main() const { return *windows->main; }
        // Ribbon buttons are looked up by their object names, such as "SpeedButton20".
        QToolButton *button(const char *name) const { return windows->main->ribbonButton(QString::fromLatin1(name)); }
    };

    // English by default, so the captions and messages compared in most tests are the English
    // ones.
    std::unique_ptr<Session> start(const QByteArray &language = "EN")
    {
        auto session = std::make_unique<Session>();
        // The settings file holds only the language section; for "ES" it reads
        // "[LANGUAGE]\nVALUE=ES\n".
        TestFiles::write(session->programDir.filePath(QStringLiteral("VORNTransfer.ini")),
                         "[LANGUAGE]\nVALUE=" + language + "\n");
        session->windows = std::make_unique<ProgramWindows>(ProgramWindows::Options {session->programDir.path(), 0ms});
        session->browser = FileBrowser::install(session->main());
        session->main().show();
        // A start-up that does not finish within 5000 ms only warns; the test then goes on and its
        // own checks report what is wrong.
        if (!QTest::qWaitFor([&] { return session->main().startupCompleted(); }, 5000)) {
            qWarning("start-up did not complete");
        }
        return session;
    }

    /// Moves the browser to \a folder and selects \a item there once the list shows it.
    static bool select(FileBrowser *browser, const QString &folder, const QString &item)
    {
        // A style of 0 leaves the view style as it is, which viewStylesKeepTheFolder relies on.
        browser->FUNC_Atualizar_DIR(0, folder);
        // selectPath() fails until the list has loaded the folder's entries, so it is retried for
        // up to 5 s; false means the item never appeared.
        return QTest::qWaitFor([&] { return browser->selectPath(QDir(folder).filePath(item)); }, 5000);
    }

    static void write(const QTemporaryDir &dir, const QString &relative, const QByteArray &bytes = "G00 X0\n")
    {
        // Creates the missing parent folders first, so a relative path such as "A/O1.nc" can be
        // written into an empty directory.
        QDir().mkpath(QFileInfo(dir.filePath(relative)).absolutePath());
        TestFiles::write(dir.filePath(relative), bytes);
    }

    static QStringList captions(QAbstractItemView *view)
    {
        QStringList texts;
        // Reads the four column captions: name, size, type and modified date.
        for (int i = 0; i < 4; ++i) {
            texts << view->model()->headerData(i, Qt::Horizontal).toString();
        }
        return texts;
    }

    // Serves as XDG_DATA_HOME for the whole run, so deleted items land under its Trash/files and
    // can be checked there.
    QTemporaryDir m_data;

private Q_SLOTS:
    void initTestCase()
    {
        // Deleted items go to a trash of our own.
        qputenv("XDG_DATA_HOME", m_data.path().toLocal8Bit());
    }

    void placesItsControlsWhereThePlaceholdersWere()
    {
        auto s = start();
        QWidget *pane = s->main().fileBrowserPane();
        // Each named control exists exactly once in the pane, so nothing is left duplicated beside
        // it.
        QCOMPARE(pane->findChildren<QTreeView *>(QStringLiteral("ShellTreeView1")).size(), 1);
        QCOMPARE(pane->findChildren<QLineEdit *>(QStringLiteral("ShellComboBox1")).size(), 1);
        QCOMPARE(pane->findChildren<QAbstractItemView *>(QStringLiteral("ShellListView1")).size(), 1);
        QCOMPARE(pane->findChild<QTreeView *>(QStringLiteral("ShellTreeView1")), s->browser->folderTree());
        QVERIFY(s->browser->folderTree()->isVisible());
        QVERIFY(s->browser->fileList()->isVisible());
        // The path box spans the list's width.
        QCOMPARE(s->browser->pathBox()->width(), s->browser->fileListArea()->width());
        // Every browser button on the ribbon is enabled right after start-up.
        for (const char *name : {"SpeedButton2", "SpeedButton9", "SpeedButton10", "SpeedButton11", "SpeedButton12",
                                 "SpeedButton20", "SpeedButton21", "SpeedButton22", "SpeedButton23"}) {
            QVERIFY2(s->button(name)->isEnabled(), name);
        }
        // Details is the style the browser starts in.
        QCOMPARE(s->browser->viewStyle(), int(FileBrowser::Details));
    }

    void theThreeControlsAreLinked()
    {
        auto s = start();
        QTemporaryDir work;
        write(work, QStringLiteral("A/O1.nc"));
        QDir(work.path()).mkpath(QStringLiteral("B/C"));
        FileBrowser *b = s->browser;

        // The trailing "/" is dropped: the current folder and the path box both read ".../A"
        // without it.
        b->FUNC_Atualizar_DIR(0, work.filePath(QStringLiteral("A")) + u'/');
        QCOMPARE(b->currentFolder(), work.filePath(QStringLiteral("A")));
        QCOMPARE(b->pathBox()->text(), work.filePath(QStringLiteral("A")));
        // Focus can only be checked while the main window is active; otherwise either outcome is
        // accepted.
        QVERIFY(b->folderTree()->hasFocus() || !s->main().isActiveWindow());
        // Polled, because the list fills after the folder has changed.
        QTRY_VERIFY(b->selectPath(work.filePath(QStringLiteral("A/O1.nc"))));

        // A folder typed into the path box moves the tree and the list.
        b->pathBox()->setText(work.filePath(QStringLiteral("B/C")));
        QTest::keyClick(b->pathBox(), Qt::Key_Return);
        // Return in the path box moves the browser to the typed folder, and the tree's current
        // index follows it.
        QCOMPARE(b->currentFolder(), work.filePath(QStringLiteral("B/C")));
        const QModelIndex treeCurrent = b->folderTree()->currentIndex();
        QCOMPARE(treeCurrent.data(QFileSystemModel::FilePathRole).toString(), work.filePath(QStringLiteral("B/C")));
        QCOMPARE(b->fileList()->rootIndex().data(QFileSystemModel::FilePathRole).toString(),
                 work.filePath(QStringLiteral("B/C")));
        // Moving to another folder leaves nothing selected.
        QVERIFY(b->selectedPath().isEmpty());

        // Something that is not a folder changes nothing.
        b->pathBox()->setText(work.filePath(QStringLiteral("A/O1.nc")));
        QTest::keyClick(b->pathBox(), Qt::Key_Return);
        QCOMPARE(b->currentFolder(), work.filePath(QStringLiteral("B/C")));
        QCOMPARE(b->pathBox()->text(), work.filePath(QStringLiteral("B/C")));

        // Choosing a folder in the tree shows it in the path box and the list.
        b->folderTree()->setCurrentIndex(treeCurrent.parent());
        QCOMPARE(b->pathBox()->text(), work.filePath(QStringLiteral("B")));
        QCOMPARE(b->fileList()->rootIndex().data(QFileSystemModel::FilePathRole).toString(),
                 work.filePath(QStringLiteral("B")));
    }

    void viewStylesKeepTheFolder()
    {
        auto s = start();
        QTemporaryDir work;
        FileBrowser *b = s->browser;
        // LargeIcons shows the icon list in icon mode rather than the detail tree.
        b->FUNC_Atualizar_DIR(FileBrowser::LargeIcons, work.path());
        QCOMPARE(b->fileListArea()->currentWidget(), b->iconList());
        QCOMPARE(b->iconList()->viewMode(), QListView::IconMode);

        // SpeedButton10 switches to list mode flowing left to right; SpeedButton12 keeps list
        // mode, flows top to bottom and reports the List style.
        s->button("SpeedButton10")->click();
        QCOMPARE(b->iconList()->viewMode(), QListView::ListMode);
        QCOMPARE(b->iconList()->flow(), QListView::LeftToRight);
        s->button("SpeedButton12")->click();
        QCOMPARE(b->iconList()->flow(), QListView::TopToBottom);
        QCOMPARE(b->viewStyle(), int(FileBrowser::List));
        // Changing folder with style 0 keeps List, in another folder and on coming back.
        b->FUNC_Atualizar_DIR(0, QDir::tempPath());
        QCOMPARE(b->viewStyle(), int(FileBrowser::List));
        b->FUNC_Atualizar_DIR(0, work.path());
        // SpeedButton11 returns to the detail tree, which shows the same folder: both views share
        // the root index.
        s->button("SpeedButton11")->click();
        QCOMPARE(b->fileListArea()->currentWidget(), b->fileList());
        QCOMPARE(b->currentFolder(), work.path());
        QCOMPARE(b->iconList()->rootIndex(), b->fileList()->rootIndex());
    }

    void captionsStayTranslatedAfterChangingFolders()
    {
        auto s = start("EN");
        QTemporaryDir work;
        QDir(work.path()).mkpath(QStringLiteral("A"));
        QDir(work.path()).mkpath(QStringLiteral("B"));
        FileBrowser *b = s->browser;
        const QStringList english
            = {QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Type"), QStringLiteral("Modified Date")};
        QCOMPARE(captions(b->fileList()), english);
        for (const char *folder : {"A", "B"}) {
            b->FUNC_Atualizar_DIR(0, work.filePath(QString::fromLatin1(folder)));
            // Gives the list time to reload the folder; its captions must still be the translated
            // ones afterwards.
            QTest::qWait(50);
            QCOMPARE(captions(b->fileList()), english);
            // The header view's own model is checked too, as that is what the user sees in column
            // 3.
            QCOMPARE(b->fileList()->header()->model()->headerData(3, Qt::Horizontal).toString(),
                     QStringLiteral("Modified Date"));
        }

        // The language pass writes the captions, and they stay too.
        Catalogue::current().load(QStringLiteral("PT-BR"));
        // Loading a language does not by itself change the captions; ApplyLanguage over all
        // windows writes them.
        ApplyLanguage(s->windows->all(), Catalogue::current());
        b->FUNC_Atualizar_DIR(0, work.filePath(QStringLiteral("A")));
        QTest::qWait(50);
        QCOMPARE(captions(b->fileList()),
                 (QStringList {QStringLiteral("Nome"), QStringLiteral("Tamanho"), QStringLiteral("Tipo"),
                               QStringLiteral("Modificado em")}));
        Catalogue::current().load(QStringLiteral("ES"));
        // For Spanish, Refresh_Menu_ShellList is used instead of ApplyLanguage, and the first
        // caption becomes "Nombre".
        b->Refresh_Menu_ShellList();
        b->FUNC_Atualizar_DIR(0, work.filePath(QStringLiteral("B")));
        QCOMPARE(captions(b->fileList()).first(), QStringLiteral("Nombre"));
        // Catalogue::current() outlives the session, so English is loaded back for the tests that
        // follow.
        Catalogue::current().load(QStringLiteral("EN"));
    }

    void programsAreNamedInTheUsersLanguageBesideTheirNamesakes()
    {
        auto s = start("ES");
        QTemporaryDir work;
        // Starts with "%" and an O number, so it is listed as a CNC program.
        write(work, QStringLiteral("O1000.nc"), "%\nO1000\nG00 X0\n%\n");
        // The length 8 is given because the bytes contain NULs, which would end a plain C string;
        // the file has the .nc extension but binary content.
        write(work, QStringLiteral("levels.nc"), QByteArray("CDF\x01\0\0\0\x02", 8));
        // Has no extension, yet is named a CNC program by its content.
        write(work, QStringLiteral("O2000"), "%\nO2000\n%\n");
        FileBrowser *b = s->browser;
        // Returns "(not listed) " and the name when the item never appears, so a failed comparison
        // shows which file was missing.
        const auto typeOf = [&](const char *name) -> QString {
            const QString item = QString::fromLatin1(name);
            if (!select(b, work.path(), item)) {
                return u"(not listed) "_s + item;
            }
            return b->fileList()->currentIndex().siblingAtColumn(FileListModel::kTypeColumn).data().toString();
        };

        // Under Spanish the type column reads "Programa CNC".
        QCOMPARE(typeOf("O1000.nc"), u"Programa CNC"_s);
        QCOMPARE(typeOf("O2000"), u"Programa CNC"_s);
        // The data set keeps the system's name for it, whatever that is.
        QVERIFY(QTest::qWaitFor([&] { return !typeOf("levels.nc").isEmpty(); }, 5000));
        QVERIFY2(!typeOf("levels.nc").contains(u"CNC"), qPrintable(typeOf("levels.nc")));

        // The name follows the language; a program turned into data loses it.
        Catalogue::current().load(QStringLiteral("EN"));
        // Loading English alone is enough: no ApplyLanguage runs before the type column reads "CNC
        // program".
        QCOMPARE(typeOf("O1000.nc"), u"CNC program"_s);
        // Replaced as a save or a transfer replaces it, by another size: the list reads it again.
        QSaveFile replacement(work.filePath(QStringLiteral("O2000")));
        QVERIFY(replacement.open(QIODevice::WriteOnly));
        // An 8-byte header and 64 NULs give 72 bytes against the 10 of "%\nO2000\n%\n", so the
        // size changes.
        replacement.write(QByteArray("CDF\x02\0\0\0\x00", 8) + QByteArray(64, '\0'));
        QVERIFY(replacement.commit());
        // Polled, as the list only notices the replacement some time after the commit.
        QVERIFY(QTest::qWaitFor([&] { return typeOf("O2000") != u"CNC program"; }, 5000));
    }

    void newFolderTwiceAndThreeTimes()
    {
        ScriptedDialogs dialogs;
        auto s = start();
        QTemporaryDir work;
        s->browser->FUNC_Atualizar_DIR(0, work.path());
        // Three clicks give "New Folder", "New Folder 1" and "New Folder 2", with the button
        // enabled again after each and no message shown.
        for (int i = 0; i < 3; ++i) {
            s->button("SpeedButton20")->click();
            QVERIFY(s->button("SpeedButton20")->isEnabled());
        }
        QCOMPARE(QDir(work.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 (QStringList {QStringLiteral("New Folder"), QStringLiteral("New Folder 1"),
                               QStringLiteral("New Folder 2")}));
        QVERIFY(dialogs.shown().isEmpty());
    }

    void aFailedNewFolderEnablesTheButtonAgain()
    {
        ScriptedDialogs dialogs;
        auto s = start();
        // A folder where nobody, not even the administrator, can create anything.
        if (!QFileInfo(QStringLiteral("/proc")).isDir()) {
            QSKIP("no /proc on this system");
        }
        s->browser->FUNC_Atualizar_DIR(0, QStringLiteral("/proc"));
        // The browser does move into /proc, so the failure comes from the creation itself.
        QCOMPARE(s->browser->currentFolder(), QStringLiteral("/proc"));
        s->button("SpeedButton20")->click();
        // The failure is reported once with this text, and the button is enabled again.
        QCOMPARE(dialogs.shownTexts(), QStringList {QStringLiteral("ERROR: Unable to create folder.")});
        QVERIFY(s->button("SpeedButton20")->isEnabled());

        // A folder that vanished is no real directory: nothing happens.
        QTemporaryDir work;
        QDir(work.path()).mkdir(QStringLiteral("gone"));
        s->browser->FUNC_Atualizar_DIR(0, work.filePath(QStringLiteral("gone")));
        // The folder is removed after the browser has moved into it, so the browser's current
        // folder no longer exists.
        QVERIFY(QDir(work.filePath(QStringLiteral("gone"))).removeRecursively());
        s->button("SpeedButton20")->click();
        // Still only the earlier message: no new one is shown.
        QCOMPARE(dialogs.shown().size(), 1);
        QVERIFY(s->button("SpeedButton20")->isEnabled());
        // Nothing was created in its place in the parent folder.
        QVERIFY(QDir(work.path()).isEmpty());
    }

    void copyThenPasteIntoTwoFolders()
    {
        ScriptedDialogs dialogs;
        auto s = start();
        QTemporaryDir work;
        write(work, QStringLiteral("src/O1.nc"), "G01 X5\n");
        QDir(work.path()).mkpath(QStringLiteral("A"));
        QDir(work.path()).mkpath(QStringLiteral("B"));
        // Text already on the clipboard; copying in the browser clears it, so a later paste uses
        // CopiedPath rather than this text.
        QGuiApplication::clipboard()->setText(QStringLiteral("earlier text"));

        QVERIFY(select(s->browser, work.filePath(QStringLiteral("src")), QStringLiteral("O1.nc")));
        s->button("SpeedButton22")->click();
        QCOMPARE(s->browser->CopiedPath, work.filePath(QStringLiteral("src/O1.nc")));
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());

        // The same copied path is pasted into both folders and is still kept after both pastes.
        for (const char *folder : {"A", "B"}) {
            s->browser->FUNC_Atualizar_DIR(0, work.filePath(QString::fromLatin1(folder)));
            s->button("SpeedButton23")->click();
            QCOMPARE(TestFiles::read(work.filePath(QString::fromLatin1(folder) + u"/O1.nc")), QByteArray("G01 X5\n"));
        }
        QCOMPARE(s->browser->CopiedPath, work.filePath(QStringLiteral("src/O1.nc")));
        QVERIFY(dialogs.shown().isEmpty());

        // Nothing selected: the copy button says so and keeps what was copied.
        s->browser->FUNC_Atualizar_DIR(0, work.path());
        s->button("SpeedButton22")->click();
        // Copying with nothing selected shows this information message, and CopiedPath keeps the
        // file copied before.
        QCOMPARE(dialogs.shownTexts(), QStringList {QStringLiteral("INFORMATION: Select File or Folder to copy.")});
        QCOMPARE(s->browser->CopiedPath, work.filePath(QStringLiteral("src/O1.nc")));
    }

    void filesOnTheClipboardArePastedFirstAndEndTheCopiedPath()
    {
        ScriptedDialogs dialogs;
        auto s = start();
        QTemporaryDir work;
        write(work, QStringLiteral("src/O1.nc"));
        write(work, QStringLiteral("other/O7.nc"), "G02\n");
        write(work, QStringLiteral("other/Sub/O8.nc"), "G03\n");
        QDir(work.path()).mkpath(QStringLiteral("A"));
        QDir(work.path()).mkpath(QStringLiteral("B"));
        QVERIFY(select(s->browser, work.filePath(QStringLiteral("src")), QStringLiteral("O1.nc")));
        s->button("SpeedButton22")->click();

        // Another program copies a file and a folder.
        auto *files = new QMimeData;
        files->setUrls({QUrl::fromLocalFile(work.filePath(QStringLiteral("other/O7.nc"))),
                        QUrl::fromLocalFile(work.filePath(QStringLiteral("other/Sub")))});
        // The clipboard takes ownership of the mime data, so it is not deleted here.
        QGuiApplication::clipboard()->setMimeData(files);

        s->browser->FUNC_Atualizar_DIR(0, work.filePath(QStringLiteral("A")));
        // Files on the clipboard win over CopiedPath: A receives O7.nc and the folder Sub with its
        // contents, not O1.nc, and CopiedPath is emptied.
        s->button("SpeedButton23")->click();
        QCOMPARE(QDir(work.filePath(QStringLiteral("A"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 (QStringList {QStringLiteral("O7.nc"), QStringLiteral("Sub")}));
        QCOMPARE(TestFiles::read(work.filePath(QStringLiteral("A/Sub/O8.nc"))), QByteArray("G03\n"));
        QVERIFY(s->browser->CopiedPath.isEmpty());

        // With the clipboard holding no files, there is nothing left to paste.
        QGuiApplication::clipboard()->setText(QStringLiteral("text"));
        s->browser->FUNC_Atualizar_DIR(0, work.filePath(QStringLiteral("B")));
        // With only text on the clipboard and CopiedPath empty, the paste creates nothing and
        // shows no message.
        s->button("SpeedButton23")->click();
        QVERIFY(QDir(work.filePath(QStringLiteral("B"))).isEmpty());
        QVERIFY(dialogs.shown().isEmpty());
    }

    void pastingOverAnExistingFileAsksFirst()
    {
        ScriptedDialogs dialogs;
        auto s = start();
        QTemporaryDir work;
        write(work, QStringLiteral("src/O1.nc"), "new\n");
        write(work, QStringLiteral("A/O1.nc"), "old\n");
        QVERIFY(select(s->browser, work.filePath(QStringLiteral("src")), QStringLiteral("O1.nc")));
        s->button("SpeedButton22")->click();
        s->browser->FUNC_Atualizar_DIR(0, work.filePath(QStringLiteral("A")));

        // No keeps the old content; the same paste answered Yes then replaces it with the copied
        // bytes.
        dialogs.answerNext(UserDialogs::Answer::No);
        s->button("SpeedButton23")->click();
        QCOMPARE(TestFiles::read(work.filePath(QStringLiteral("A/O1.nc"))), QByteArray("old\n"));
        QCOMPARE(dialogs.shownTexts(),
                 QStringList {u"QUESTION: \"" + work.filePath(QStringLiteral("A/O1.nc"))
                              + u"\" already exists. Would You Like to Replace it ?"});
        dialogs.answerNext(UserDialogs::Answer::Yes);
        s->button("SpeedButton23")->click();
        QCOMPARE(TestFiles::read(work.filePath(QStringLiteral("A/O1.nc"))), QByteArray("new\n"));

        // A copy that cannot be made names the path and the system's reason.
        dialogs.clear();
        // Points CopiedPath at a file that does not exist, so the copy fails.
        s->browser->CopiedPath = work.filePath(QStringLiteral("src/gone.nc"));
        s->button("SpeedButton23")->click();
        QCOMPARE(dialogs.shown().size(), 1);
        QCOMPARE(dialogs.shown()[0].kind, MessageKind::Error);
        // Only the start is compared, as the system's reason that follows the colon differs
        // between systems.
        QVERIFY2(dialogs.shown()[0].text.startsWith(u"ERROR: Unable to copy \"" + s->browser->CopiedPath + u"\": "),
                 qPrintable(dialogs.shown()[0].text));
    }

    void pastingAFolderOntoOneAsksForEachFile()
    {
        ScriptedDialogs dialogs;
        auto s = start();
        QTemporaryDir work;
        for (const char *name : {"a.nc", "b.nc", "c.nc"}) {
            write(work, QStringLiteral("src/Parts/") + QLatin1String(name), "new\n");
            write(work, QStringLiteral("A/Parts/") + QLatin1String(name), "old\n");
        }
        write(work, QStringLiteral("A/Parts/mine.nc"), "mine\n");
        QVERIFY(select(s->browser, work.filePath(QStringLiteral("src")), QStringLiteral("Parts")));
        s->button("SpeedButton22")->click();
        s->browser->FUNC_Atualizar_DIR(0, work.filePath(QStringLiteral("A")));

        dialogs.answerNext(UserDialogs::Answer::Yes); // copy into the folder
        dialogs.answerNext(UserDialogs::Answer::No); // a.nc
        dialogs.answerNext(UserDialogs::Answer::YesToAll); // b.nc and every later one
        s->button("SpeedButton23")->click();
        const QString parts = work.filePath(QStringLiteral("A/Parts"));
        // Only three questions appear: after YesToAll on b.nc, c.nc is replaced without being
        // asked.
        QCOMPARE(dialogs.shownTexts(),
                 (QStringList {u"QUESTION: The Folder \"" + parts
                                   + u"\" already exists. Would You Like to copy into it ? Files of the same name are "
                                     u"asked about one by one.",
                               u"QUESTION: \"" + parts + u"/a.nc\" already exists. Would You Like to Replace it ?",
                               u"QUESTION: \"" + parts + u"/b.nc\" already exists. Would You Like to Replace it ?"}));
        // The folder question offers no answer for all; each file question does.
        QVERIFY(!dialogs.shown()[0].forEach);
        QVERIFY(dialogs.shown()[1].forEach && dialogs.shown()[2].forEach);
        QCOMPARE(TestFiles::read(parts + u"/a.nc"), QByteArray("old\n"));
        QCOMPARE(TestFiles::read(parts + u"/b.nc"), QByteArray("new\n"));
        QCOMPARE(TestFiles::read(parts + u"/c.nc"), QByteArray("new\n"));
        // A file found only in the target folder is left untouched.
        QCOMPARE(TestFiles::read(parts + u"/mine.nc"), QByteArray("mine\n"));
    }

    void keysActWhenReleased()
    {
        ScriptedDialogs dialogs;
        auto s = start();
        QTemporaryDir work;
        write(work, QStringLiteral("src/O1.nc"));
        QDir(work.path()).mkpath(QStringLiteral("A"));
        QTreeView *list = s->browser->fileList();
        QVERIFY(select(s->browser, work.filePath(QStringLiteral("src")), QStringLiteral("O1.nc")));

        // Pressing Ctrl+Shift+C does nothing yet; the copy happens when the key is released.
        QTest::keyPress(list, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(s->browser->CopiedPath.isEmpty());
        QTest::keyRelease(list, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(s->browser->CopiedPath, work.filePath(QStringLiteral("src/O1.nc")));

        s->browser->FUNC_Atualizar_DIR(0, work.filePath(QStringLiteral("A")));
        // Ctrl+V likewise only pastes on release.
        QTest::keyPress(list, Qt::Key_V, Qt::ControlModifier);
        QVERIFY(!QFileInfo::exists(work.filePath(QStringLiteral("A/O1.nc"))));
        QTest::keyRelease(list, Qt::Key_V, Qt::ControlModifier);
        QVERIFY(QFileInfo::exists(work.filePath(QStringLiteral("A/O1.nc"))));

        // Delete, with any modifiers, asks before moving the item to the trash.
        QVERIFY(select(s->browser, work.filePath(QStringLiteral("A")), QStringLiteral("O1.nc")));
        dialogs.answerNext(UserDialogs::Answer::Yes);
        // Shift+Delete also asks first and still moves the item to the trash on Yes.
        QTest::keyPress(list, Qt::Key_Delete, Qt::ShiftModifier);
        QVERIFY(dialogs.shown().isEmpty());
        QTest::keyRelease(list, Qt::Key_Delete, Qt::ShiftModifier);
        QCOMPARE(dialogs.shownTexts(),
                 QStringList {u"QUESTION: Would You Like to move \"" + work.filePath(QStringLiteral("A/O1.nc"))
                              + u"\" to the Trash ?"});
        QVERIFY(!QFileInfo::exists(work.filePath(QStringLiteral("A/O1.nc"))));
    }

    void deleteAsksThenMovesToTheTrash()
    {
        ScriptedDialogs dialogs;
        auto s = start();
        QTemporaryDir work;
        write(work, QStringLiteral("Parts/O1.nc"));
        s->browser->FUNC_Atualizar_DIR(0, work.path());
        // Delete with nothing selected shows an information message.
        s->button("SpeedButton21")->click();
        QCOMPARE(dialogs.shownTexts(), QStringList {QStringLiteral("INFORMATION: Select File or Folder to Delete.")});

        QVERIFY(select(s->browser, work.path(), QStringLiteral("Parts")));
        dialogs.answerNext(UserDialogs::Answer::No);
        s->button("SpeedButton21")->click();
        QVERIFY(QFileInfo::exists(work.filePath(QStringLiteral("Parts/O1.nc"))));

        dialogs.answerNext(UserDialogs::Answer::Yes);
        s->button("SpeedButton21")->click();
        // Three messages in all: the information, the question answered No and the one answered
        // Yes.
        QCOMPARE(dialogs.shown().size(), 3);
        QVERIFY(!QFileInfo::exists(work.filePath(QStringLiteral("Parts"))));
        // It can be restored from the trash.
        QVERIFY(QFileInfo::exists(m_data.filePath(QStringLiteral("Trash/files/Parts/O1.nc"))));
    }

    void openFromTheBrowserIntoTheEditor()
    {
        ScriptedDialogs dialogs;
        auto s = start();
        QTemporaryDir work;
        write(work, QStringLiteral("O1000.nc"), "%\nO1000\nG00 X0\n%\n");
        QDir(work.path()).mkpath(QStringLiteral("Folder"));
        TForm_Main &main = s->main();

        s->browser->FUNC_Atualizar_DIR(0, work.path());
        // With nothing selected, the open button only shows an information message.
        s->button("SpeedButton2")->click();
        QCOMPARE(dialogs.shownTexts(),
                 QStringList {QStringLiteral("INFORMATION: Please select File to Open in CNC Editor.")});

        QVERIFY(select(s->browser, work.path(), QStringLiteral("Folder")));
        // A selected folder opens nothing, shows no message and leaves the ribbon on page 0.
        s->button("SpeedButton2")->click();
        QCOMPARE(main.documents().count(), 0);
        QCOMPARE(main.ribbon()->currentIndex(), 0);

        QVERIFY(select(s->browser, work.path(), QStringLiteral("O1000.nc")));
        // A selected file opens in one editor tab titled with its full path, becomes
        // CurrentFileName and switches the ribbon to page 2.
        s->button("SpeedButton2")->click();
        QCOMPARE(main.documents().count(), 1);
        QCOMPARE(main.documentTabs()->tabText(0), work.filePath(QStringLiteral("O1000.nc")));
        QCOMPARE(main.CurrentFileName, work.filePath(QStringLiteral("O1000.nc")));
        QCOMPARE(main.ribbon()->currentIndex(), 2);
        QVERIFY(main.editorPane()->isVisible());
        // Still only the message from the first click.
        QCOMPARE(dialogs.shown().size(), 1);
    }

    void renamingInPlaceReportsAFailure()
    {
        ScriptedDialogs dialogs;
        auto s = start();
        QTemporaryDir work;
        write(work, QStringLiteral("O1.nc"));
        write(work, QStringLiteral("O2.nc"));
        QVERIFY(select(s->browser, work.path(), QStringLiteral("O1.nc")));
        QAbstractItemModel *model = s->browser->fileList()->model();
        const QModelIndex item = s->browser->fileList()->currentIndex().siblingAtColumn(0);
        // The name column can be edited in place.
        QVERIFY(model->flags(item) & Qt::ItemIsEditable);

        // Renaming onto an existing name fails; the error message only appears afterwards, so it
        // is polled for.
        QVERIFY(!model->setData(item, QStringLiteral("O2.nc")));
        QTRY_COMPARE(
            dialogs.shownTexts(),
            QStringList {u"ERROR: Unable to rename \"" + work.filePath(QStringLiteral("O1.nc")) + u"\" to \"O2.nc\"."});
        // A free name succeeds: the file exists under the new name and no longer under the old
        // one.
        QVERIFY(model->setData(item, QStringLiteral("O3.nc")));
        QVERIFY(QFileInfo::exists(work.filePath(QStringLiteral("O3.nc"))));
        QVERIFY(!QFileInfo::exists(work.filePath(QStringLiteral("O1.nc"))));
    }
};

// Creates the application object and runs every private slot as a test.
QTEST_MAIN(FileBrowserTest)
#include "FileBrowserTest.moc"
