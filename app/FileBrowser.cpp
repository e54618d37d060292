/*
 * Builds the file browser inside the main window's pane: a folder tree over one file-system model,
 * and a file list over a second one seen through FileListModel. The list is drawn either by a
 * details view or by an icon view, and both share one selection. Everything follows the tree's
 * current folder: the path box, the ribbon buttons and other windows move the tree through
 * FUNC_Atualizar_DIR or showFolder, and treeFolderChanged then re-roots the list, resets the path
 * box and emits folderChanged. install swaps the designer placeholders for these controls and
 * connects the ribbon buttons. Delete, Ctrl+C and Ctrl+V in the list reach the same handlers as
 * the trash, copy and paste buttons.
 */
#include "app/FileBrowser.h"

#include "app/TForm_Main.h"
#include "base/ShellCopy.h"
#include "editor/EditorDocuments.h"
#include "i18n/ApplyLanguage.h"
#include "i18n/Catalogue.h"
#include "widgets/FileListModel.h"
#include "widgets/MessageBoxes.h"
#include "widgets/Ribbon.h"
#include "widgets/ShellCopyDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>

#include <array>
#include <functional>

namespace {

// The base name handed to MakeUniqueFolderName when a folder is created; unlike the messages, it
// does not go through the catalogue.
const QString kNewFolderName = QStringLiteral("New Folder");

/// Design captions of the file list's columns.
constexpr std::array<QStringView, FileListModel::kColumns> kDesignCaptions
    = {u"Nome", u"Tamanho", u"Tipo", u"Modificado em"};

// Adds a slash only when none is there: "/home/a" becomes "/home/a/" and the root "/" stays as it
// is, so no doubled slash is made.
QString withSlash(const QString &folder)
{
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

} // namespace

// The browser uses two models. m_folders is read-only and lists folders for the tree; m_files is
// writable, so a name edited in the list is renamed on disk. The widgets made here are parented to
// the pane but sit in no layout until install places them.
FileBrowser::FileBrowser(TForm_Main &main)
    : QObject(&main)
    , m_main(main)
    , m_folders(new QFileSystemModel(this))
    , m_files(new QFileSystemModel(this))
    , m_list(new FileListModel(this))
{
    setObjectName(QStringLiteral("FileBrowser"));
    QWidget *pane = main.fileBrowserPane();

    // Folders only, so the tree never shows files.
    m_folders->setFilter(QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot);
    m_folders->setReadOnly(true);
    // Watching from the file-system root lets index() resolve any absolute folder path later
    // passed in.
    m_folders->setRootPath(QDir::rootPath());
    m_files->setFilter(QDir::AllDirs | QDir::Files | QDir::Drives | QDir::NoDotAndDotDot);
    m_files->setReadOnly(false);
    m_list->setSourceModel(m_files);
    // Design captions stand until Refresh_Menu_ShellList puts the catalogue's text in their place.
    for (int i = 0; i < FileListModel::kColumns; ++i) {
        m_list->setHeaderData(i, Qt::Horizontal, kDesignCaptions[std::size_t(i)].toString());
    }
    // FileListModel calls this when an in-place rename is refused, passing the old path and the
    // typed name.
    m_list->renameFailed = [this](const QString &path, const QString &newName) {
        // Report once the in-place editor has closed.
        QTimer::singleShot(0, this, [this, path, newName] {
            MessageBoxes::show(&m_main,
                               T(u"Msg.Main.RenameFailedPrefix") + path + T(u"Msg.Main.RenameFailedMiddle") + newName
                                   + T(u"Msg.Main.RenameFailedSuffix"));
        });
    };

    m_tree = new QTreeView(pane);
    m_tree->setObjectName(QStringLiteral("ShellTreeView1"));
    setAccessibleKey(m_tree, u"Msg.Access.Folders");
    m_tree->setModel(m_folders);
    // Only the name column stays visible in the tree.
    for (int column = 1; column < m_folders->columnCount(); ++column) {
        m_tree->hideColumn(column);
    }
    m_tree->setHeaderHidden(true);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right-click shows no menu; it only makes the folder under the pointer current, which
    // re-roots the list like a left click.
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
        if (const QModelIndex index = m_tree->indexAt(position); index.isValid()) {
            m_tree->setCurrentIndex(index);
        }
    });
    // Every change of the tree's current folder, whether from a click, the path box or code,
    // drives the list.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { treeFolderChanged(current); });

    m_path = new QLineEdit(pane);
    m_path->setObjectName(QStringLiteral("ShellComboBox1"));
    setAccessibleKey(m_path, u"Msg.Access.Path");
    // Completion offers folder paths from the same model the tree uses.
    m_path->setCompleter(new QCompleter(m_folders, m_path));
    connect(m_path, &QLineEdit::returnPressed, this, &FileBrowser::pathBoxEntered);
    // Text left unconfirmed when focus leaves is replaced by the folder actually shown.
    connect(m_path, &QLineEdit::editingFinished, this, [this] { m_path->setText(m_currentFolder); });

    m_listArea = new QStackedWidget(pane);
    m_listArea->setObjectName(QStringLiteral("ShellListArea"));
    m_details = new QTreeView(m_listArea);
    m_details->setObjectName(QStringLiteral("ShellListView1"));
    setAccessibleKey(m_details, u"Msg.Access.Files");
    m_details->setModel(m_list);
    m_details->setRootIsDecorated(false);
    m_details->setItemsExpandable(false);
    m_details->setUniformRowHeights(true);
    m_details->setAllColumnsShowFocus(true);
    m_details->setSortingEnabled(true);
    // Rows start sorted by name, ascending.
    m_details->sortByColumn(0, Qt::AscendingOrder);
    m_details->header()->resizeSection(0, 280);
    m_icons = new QListView(m_listArea);
    m_icons->setObjectName(QStringLiteral("ShellListIcons"));
    setAccessibleKey(m_icons, u"Msg.Access.Files");
    m_icons->setModel(m_list);
    // With one selection model, a selection made in the icon view is what selectedPath reads from
    // the details view.
    m_icons->setSelectionModel(m_details->selectionModel());
    for (QAbstractItemView *view : std::initializer_list<QAbstractItemView *> {m_details, m_icons}) {
        view->setSelectionMode(QAbstractItemView::SingleSelection);
        // Renaming starts with the platform's edit key or with a click on an item that is already
        // selected.
        view->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
        // The filter catches Delete, Ctrl+C and Ctrl+V; see eventFilter.
        view->installEventFilter(this);
        connect(view, &QAbstractItemView::activated, this, &FileBrowser::listItemActivated);
    }
    m_listArea->addWidget(m_details);
    m_listArea->addWidget(m_icons);
    m_listArea->setCurrentWidget(m_details);

    // Until a machine's directory is chosen the browser shows the user's home.
    showFolder(QDir::homePath());
}

// The placeholders are looked up before the browser is created. Its widgets get the same object
// names and are also children of the pane, so a later search could return them instead of the
// placeholders. A missing placeholder is skipped, and its control is left unplaced.
FileBrowser *FileBrowser::install(TForm_Main &main)
{
    QWidget *pane = main.fileBrowserPane();
    QWidget *treePlaceholder = pane->findChild<QWidget *>(QStringLiteral("ShellTreeView1"));
    QWidget *pathPlaceholder = pane->findChild<QWidget *>(QStringLiteral("ShellComboBox1"));
    QWidget *listPlaceholder = pane->findChild<QWidget *>(QStringLiteral("ShellListView1"));

    auto *browser = new FileBrowser(main);
    const auto place = [](QWidget *placeholder, QWidget *control) {
        if (!placeholder) {
            return;
        }
        // The placeholder's parent must have a layout holding it. replaceWidget hands back the old
        // layout item, which is deleted along with the placeholder.
        QLayout *layout = placeholder->parentWidget()->layout();
        delete layout->replaceWidget(placeholder, control);
        delete placeholder;
    };
    place(treePlaceholder, browser->m_tree);
    place(pathPlaceholder, browser->m_path);
    place(listPlaceholder, browser->m_listArea);

    // Each named ribbon button must exist. It is enabled here and calls its action with the
    // browser as the connection's context.
    const auto wire = [&main, browser](QStringView name, std::function<void()> action) {
        QToolButton *button = main.ribbonButton(name.toString());
        button->setEnabled(true);
        connect(button, &QToolButton::clicked, browser, std::move(action));
    };
    wire(u"SpeedButton2", [browser] { browser->SpeedButton2Click(); });
    const std::array<std::pair<QStringView, int>, 4> styles = {{{u"SpeedButton9", LargeIcons},
                                                                {u"SpeedButton10", SmallIcons},
                                                                {u"SpeedButton12", List},
                                                                {u"SpeedButton11", Details}}};
    for (const auto &[name, style] : styles) {
        // Each style button also passes the current folder, so besides switching the view it
        // selects that folder again and expands it in the tree.
        wire(name, [browser, style] { browser->FUNC_Atualizar_DIR(style, browser->currentFolder()); });
    }
    wire(u"SpeedButton20", [browser] { browser->SpeedButton20Click(); });
    wire(u"SpeedButton21", [browser] { browser->SpeedButton21Click(); });
    wire(u"SpeedButton22", [browser] { browser->SpeedButton22Click(); });
    wire(u"SpeedButton23", [browser] { browser->SpeedButton23Click(); });
    // Stored on the main window so start-up, and later a language change, can retitle the columns
    // without knowing the browser.
    main.startupSteps.refreshFileListCaptions = [browser] {
        browser->Refresh_Menu_ShellList();
    };
    return browser;
}

// A style from LargeIcons to Details changes the view; any other value only navigates. A path that
// is empty or is no directory stops after the style step. A relative path is made absolute against
// the working directory and then cleaned before the lookup.
void FileBrowser::FUNC_Atualizar_DIR(int style, const QString &path)
{
    if (style >= LargeIcons && style <= Details) {
        setViewStyle(style);
    }
    if (path.isEmpty() || !QFileInfo(path).isDir()) {
        return;
    }
    const QModelIndex folder = m_folders->index(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (!folder.isValid()) {
        return;
    }
    // Making the folder current is what re-roots the list, through currentChanged and
    // treeFolderChanged.
    m_tree->setCurrentIndex(folder);
    m_tree->collapse(folder);
    m_tree->expand(folder);
    m_tree->scrollTo(folder);
    // Focus moves to the tree, even when the call came from the path box or a ribbon button.
    m_tree->setFocus();
}

// Reads the captions under the keys Form_Main.ShellListView1.Column0 to Column3 of the loaded
// catalogue.
void FileBrowser::Refresh_Menu_ShellList()
{
    for (int i = 0; i < FileListModel::kColumns; ++i) {
        m_list->setHeaderData(i, Qt::Horizontal, T(QStringLiteral("Form_Main.ShellListView1.Column%1").arg(i)));
    }
}

QString FileBrowser::currentFolder() const
{
    return m_currentFolder;
}

// Whole rows are selected, so the selection holds one index per column. Only the column-0 index
// directly under the shown folder counts. The result is empty when nothing is selected.
QString FileBrowser::selectedPath() const
{
    const QModelIndexList selected = m_details->selectionModel()->selectedIndexes();
    for (const QModelIndex &index : selected) {
        if (index.column() == 0 && index.parent() == m_details->rootIndex()) {
            return pathOfListIndex(index);
        }
    }
    return {};
}

// Returns false when the path is not loaded in m_files or is not an item directly inside the shown
// folder; otherwise it selects the whole row and makes it current.
bool FileBrowser::selectPath(const QString &path)
{
    const QModelIndex index = m_list->mapFromSource(m_files->index(QDir::cleanPath(path)));
    if (!index.isValid() || index.parent() != m_details->rootIndex()) {
        return false;
    }
    m_details->selectionModel()->setCurrentIndex(index,
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return true;
}

// Details shows the tree view. The other three styles reconfigure the one list view: LargeIcons
// uses icon mode with wrapped captions in a fixed grid, SmallIcons uses list mode flowing left to
// right, and List flows top to bottom into columns.
void FileBrowser::setViewStyle(int style)
{
    m_style = style;
    if (style == Details) {
        m_listArea->setCurrentWidget(m_details);
        return;
    }
    const bool large = style == LargeIcons;
    m_icons->setViewMode(large ? QListView::IconMode : QListView::ListMode);
    m_icons->setMovement(QListView::Static);
    m_icons->setFlow(style == List ? QListView::TopToBottom : QListView::LeftToRight);
    m_icons->setWrapping(true);
    m_icons->setResizeMode(QListView::Adjust);
    m_icons->setWordWrap(large);
    m_icons->setUniformItemSizes(!large);
    const int extent = m_icons->style()->pixelMetric(large ? QStyle::PM_IconViewIconSize : QStyle::PM_SmallIconSize);
    m_icons->setIconSize(QSize(extent, extent));
    // The grid is three icons wide and the icon plus three text lines high; a 32-pixel icon with a
    // 15-pixel line gives cells of 96 by 77.
    m_icons->setGridSize(large ? QSize(extent * 3, extent + 3 * m_icons->fontMetrics().height()) : QSize());
    // Focus follows the switch only if the details view held it, so a switch made from the ribbon
    // does not take focus.
    const bool hadFocus = m_details->hasFocus();
    m_listArea->setCurrentWidget(m_icons);
    if (hadFocus) {
        m_icons->setFocus();
    }
}

// A path the folder model does not know leaves everything unchanged. Unlike FUNC_Atualizar_DIR,
// the path is used as given, without being cleaned.
void FileBrowser::showFolder(const QString &path)
{
    const QModelIndex folder = m_folders->index(path);
    if (!folder.isValid()) {
        return;
    }
    m_tree->setCurrentIndex(folder);
    m_tree->scrollTo(folder);
}

// Returning when the folder is the same keeps repeated currentChanged signals from re-rooting and
// clearing the selection. An invalid index gives an empty path. The selection is cleared so that
// selectedPath cannot return an item of the previous folder.
void FileBrowser::treeFolderChanged(const QModelIndex &current)
{
    const QString path = current.isValid() ? m_folders->filePath(current) : QString();
    if (path == m_currentFolder) {
        return;
    }
    m_currentFolder = path;
    const QModelIndex root = m_list->mapFromSource(m_files->setRootPath(path));
    m_details->selectionModel()->clear();
    m_details->setRootIndex(root);
    m_icons->setRootIndex(root);
    m_path->setText(path);
    Q_EMIT folderChanged(path);
}

// Only an existing directory is navigated to. The box is then reset to the folder shown, which is
// the new one after a successful move and the old one otherwise.
void FileBrowser::pathBoxEntered()
{
    const QString typed = m_path->text().trimmed();
    if (QFileInfo(typed).isDir()) {
        FUNC_Atualizar_DIR(0, typed);
    }
    m_path->setText(m_currentFolder);
}

// Activating an item (usually a double-click or Enter) opens a folder in the browser and hands a
// file to the desktop's default application.
void FileBrowser::listItemActivated(const QModelIndex &index)
{
    const QString path = pathOfListIndex(index);
    if (QFileInfo(path).isDir()) {
        showFolder(path);
    } else {
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
}

// Any column's index gives the item's path, because it is moved to column 0 before mapping.
QString FileBrowser::pathOfListIndex(const QModelIndex &index) const
{
    return m_files->filePath(m_list->mapToSource(index.siblingAtColumn(0)));
}

// Only key events on the two list views are handled here; everything else goes to the base class.
bool FileBrowser::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        || (watched != m_details && watched != m_icons)) {
        return QObject::eventFilter(watched, event);
    }
    // Keys typed into an item being renamed are the editor's.
    const QWidget *focus = QApplication::focusWidget();
    // While a rename editor inside the view has focus, every key passes to the editor.
    if (focus && focus != watched && static_cast<QWidget *>(watched)->isAncestorOf(focus)) {
        return false;
    }
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool control = key->modifiers().testFlag(Qt::ControlModifier);
    const bool remove = key->key() == Qt::Key_Delete;
    const bool copy = control && key->key() == Qt::Key_C;
    const bool paste = control && key->key() == Qt::Key_V;
    if (!remove && !copy && !paste) {
        return false;
    }
    // These keys act when released; their press is taken too, so the view
    // does not put the item's name on the clipboard as text.
    if (event->type() == QEvent::KeyRelease && !key->isAutoRepeat()) {
        if (remove) {
            SpeedButton21Click();
        } else if (copy) {
            SpeedButton22Click();
        } else {
            SpeedButton23Click();
        }
    }
    // Both the press and the release are consumed. Auto-repeated releases do nothing, so holding
    // Delete asks only once.
    return true;
}

// Opens the selected file in an editor tab and shows ribbon page 2, the same page
// openFilesWhenStarted shows. A selected folder is silently ignored.
void FileBrowser::SpeedButton2Click()
{
    const QString path = selectedPath();
    if (path.isEmpty()) {
        MessageBoxes::show(&m_main, T(u"Msg.Main.SelectToOpen"));
        return;
    }
    if (!QFileInfo(path).isFile()) {
        return;
    }
    m_main.documents().openFile(path);
    m_main.ribbon()->setCurrentIndex(2);
    m_main.FUNC_ViewRibbon(2);
}

// The button is disabled while the folder is made, so a second click cannot start another one; a
// missing button is tolerated.
void FileBrowser::SpeedButton20Click()
{
    QToolButton *button = m_main.ribbonButton(QStringLiteral("SpeedButton20"));
    if (button) {
        button->setEnabled(false);
    }
    const QString folder = currentFolder();
    const QFileInfo info(folder);
    // Only a real directory gets a new folder.
    if (!folder.isEmpty() && info.isDir()) {
        // An unwritable folder fails without trying mkdir, and gives the same message as a failed
        // mkdir.
        if (info.isWritable() && QDir().mkdir(MakeUniqueFolderName(withSlash(folder), kNewFolderName))) {
            m_main.update();
        } else {
            MessageBoxes::show(&m_main, T(u"Msg.Main.CreateFolderFailed"));
        }
    }
    if (button) {
        button->setEnabled(true);
    }
}

// Asks for confirmation first, then moves the item to the desktop trash instead of deleting it; on
// failure the message ends with QFile's error text.
void FileBrowser::SpeedButton21Click()
{
    const QString path = selectedPath();
    if (path.isEmpty()) {
        MessageBoxes::show(&m_main, T(u"Msg.Main.SelectToDelete"));
        return;
    }
    if (!MessageBoxes::ask(&m_main, T(u"Msg.Main.TrashQuestionPrefix") + path + T(u"Msg.Main.TrashQuestionSuffix"))) {
        return;
    }
    QFile item(path);
    if (item.moveToTrash()) {
        m_main.update();
    } else {
        MessageBoxes::show(
            &m_main, T(u"Msg.Main.TrashFailedPrefix") + path + T(u"Msg.Main.TrashFailedSuffix") + item.errorString());
    }
}

void FileBrowser::SpeedButton22Click()
{
    const QString path = selectedPath();
    if (path.isEmpty()) {
        MessageBoxes::show(&m_main, T(u"Msg.Main.SelectToCopy"));
        return;
    }
    CopiedPath = path;
    // A later paste takes this item, not files another program copied before.
    QGuiApplication::clipboard()->clear();
}

// Local files on the clipboard, placed there for example by another program, take precedence. Each
// is copied into the shown folder, and CopiedPath is then dropped. Otherwise CopiedPath is copied,
// and it stays set, so each further paste copies it again. Non-file URLs are ignored. Nothing
// happens while no folder is shown.
void FileBrowser::SpeedButton23Click()
{
    const QString target = currentFolder();
    if (target.isEmpty()) {
        return;
    }
    QStringList files;
    if (const QMimeData *clipboard = QGuiApplication::clipboard()->mimeData()) {
        for (const QUrl &url : clipboard->urls()) {
            if (url.isLocalFile()) {
                files << url.toLocalFile();
            }
        }
    }
    if (!files.isEmpty()) {
        for (const QString &file : std::as_const(files)) {
            ShellCopyDialog::copyInto(&m_main, file, target);
        }
        CopiedPath.clear();
    }
    if (!CopiedPath.trimmed().isEmpty()) {
        ShellCopyDialog::copyInto(&m_main, CopiedPath, target);
    }
}
