/*
 * Keeps one program editor per tab of a tab widget and carries the open, save, save-as, save-all
 * and close flows over them. Each tab's editor is found again by object name, and the tab caption
 * holds the file path, or a numbered caption for a document never saved. The current-tab slot
 * refreshes the active tab, the active editor and the shared current file name, then emits
 * activeDocumentChanged. Code that changes tabs with signals blocked calls that slot itself
 * afterwards, so the state follows the tab actually shown.
 */
#include "editor/EditorDocuments.h"

#include "editor/ProgramEditor.h"
#include "i18n/Catalogue.h"
#include "widgets/MessageBoxes.h"
#include "widgets/UserDialogs.h"

#include <QFileInfo>
#include <QIcon>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

const QString kAllFiles = QStringLiteral("All files (*)");

// Entries of NewDocumentList take this wrapped form, so isUnsavedNew only matches captions made by
// FUNC_Criar_SynMemo for new documents, never a plain path.
QString newListEntry(const QString &name)
{
    return u"*\\" + name + u"/*";
}

QIcon documentIcon()
{
    // Built once on first use; the symbolic theme icon is the fallback when the theme lacks the
    // regular one.
    static const QIcon icon = QIcon::fromTheme(QStringLiteral("text-x-generic"),
                                               QIcon::fromTheme(QStringLiteral("text-x-generic-symbolic")));
    return icon;
}

/// The standard error box for a file the system refused, naming file and reason.
void showFileError(QWidget *parent, const QString &path, const QString &reason)
{
    MessageBoxes::showStandardError(parent, path + u": " + reason);
}

} // namespace

// currentFileName is held by reference, so every change made here is seen by the owner of that
// string; the tab widget is the parent and ends this object's life.
EditorDocuments::EditorDocuments(QTabWidget *tabs, QString &currentFileName, QWidget *dialogParent)
    : QObject(tabs)
    , m_tabs(tabs)
    , m_currentFileName(currentFileName)
    , m_dialogParent(dialogParent)
{
    m_tabs->setIconSize(QSize(24, 24));
    m_tabs->setDocumentMode(true);
    connect(m_tabs, &QTabWidget::currentChanged, this, &EditorDocuments::FUNC_Selecionar_TAB_SynMemo);
}

int EditorDocuments::count() const
{
    return m_tabs->count();
}

ProgramEditor *EditorDocuments::editorOfTab(QWidget *tab) const
{
    // Relies on the naming set in FUNC_Criar_SynMemo, where each editor is named "SMemo_" plus its
    // tab's object name.
    return tab ? tab->findChild<ProgramEditor *>(u"SMemo_" + tab->objectName()) : nullptr;
}

ProgramEditor *EditorDocuments::editorAt(int position) const
{
    return editorOfTab(m_tabs->widget(position));
}

QString EditorDocuments::captionAt(int position) const
{
    return m_tabs->tabText(position);
}

bool EditorDocuments::isUnsavedNew(const QString &caption) const
{
    return NewDocumentList.contains(newListEntry(caption));
}

QStringList EditorDocuments::modifiedCaptions() const
{
    QStringList captions;
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (ProgramEditor *editor = editorAt(i); editor && editor->isModified()) {
            captions << captionAt(i);
        }
    }
    return captions;
}

void EditorDocuments::FUNC_Selecionar_TAB_SynMemo(int position)
{
    // A negative position means no tab is left: all active state is cleared.
    if (position < 0) {
        m_currentFileName.clear();
        m_activeTab = nullptr;
        m_activeEditor = nullptr;
    } else {
        // Reads the current widget rather than position, so a call with any index still reflects
        // the tab on show.
        m_activeTab = m_tabs->currentWidget();
        m_activeEditor = editorOfTab(m_activeTab);
        m_currentFileName = m_tabs->tabText(m_tabs->currentIndex());
    }
    Q_EMIT activeDocumentChanged();
}

ProgramEditor *EditorDocuments::FUNC_Criar_SynMemo(const QString &requested)
{
    QString name = requested;
    // A new document gets the next number, for instance a count of 2 gives the caption plus "(3)",
    // and is recorded as unsaved.
    if (name == T(u"Msg.Main.New")) {
        ++NewDocumentCount;
        name += u'(' + QString::number(NewDocumentCount) + u')';
        NewDocumentList << newListEntry(name);
    }

    bool found = false;
    // An existing tab with the same caption is shown instead of a second one; with several matches
    // the last one stays selected.
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (m_tabs->tabText(i) == name) {
            found = true;
            m_tabs->setCurrentIndex(i);
            FUNC_Selecionar_TAB_SynMemo(i);
        }
    }
    if (found) {
        return m_activeEditor;
    }

    auto *tab = new QWidget;
    // TabCount only grows, so tab and editor object names stay unique even after tabs are closed.
    tab->setObjectName(u"TAB" + QString::number(TabCount));
    auto *editor = new ProgramEditor(tab);
    editor->setObjectName(u"SMemo_" + tab->objectName());
    editor->setAccessibleName(name);
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(editor);
    // The setup hook runs before clearAll, so the editor is configured before its content is
    // reset.
    if (m_setup) {
        m_setup(editor);
    }
    editor->clearAll();
    ++TabCount;

    // Signals are blocked while the tab is added and shown, and the selection is refreshed
    // explicitly once the tab is in place.
    const QSignalBlocker quiet(m_tabs);
    const int index = m_tabs->addTab(tab, documentIcon(), name);
    m_tabs->setCurrentIndex(index);
    FUNC_Selecionar_TAB_SynMemo(index);
    return editor;
}

void EditorDocuments::newDocument()
{
    FUNC_Criar_SynMemo(T(u"Msg.Main.New"));
    if (m_activeEditor) {
        m_activeEditor->setFocus();
    }
}

bool EditorDocuments::load(ProgramEditor *editor, const QString &path)
{
    QString error;
    std::optional<DecodedProgram> program = readProgramFile(path, &error);
    if (!program) {
        showFileError(m_dialogParent, path, error);
        return false;
    }
    editor->loadProgram(*program);
    return true;
}

bool EditorDocuments::openFile(const QString &path)
{
    for (int i = 0; i < m_tabs->count(); ++i) {
        ProgramEditor *open = editorAt(i);
        // Only a modified tab of the same path prompts; an unmodified one is reloaded without
        // asking.
        if (m_tabs->tabText(i) == path && open && open->isModified()) {
            m_tabs->setCurrentIndex(i);
            // Reloading would throw away the user's edits: ask first.
            if (!MessageBoxes::ask(m_dialogParent,
                                   T(u"Msg.Main.ReloadChangedPrefix") + path + T(u"Msg.Main.ReloadChangedSuffix"))) {
                return false;
            }
        }
    }
    // When the path is already open this returns that tab's editor, so accepting the prompt
    // reloads into the existing tab.
    ProgramEditor *editor = FUNC_Criar_SynMemo(path);
    return editor && load(editor, path);
}

void EditorDocuments::openFromDialog()
{
    // A new document has no folder, so the dialog then opens at its default place.
    const QString dir = m_currentFileName.isEmpty() || isUnsavedNew(m_currentFileName)
        ? QString()
        : QFileInfo(m_currentFileName).absolutePath();
    const QString path = UserDialogs::instance().openFileName(m_dialogParent, QString(), dir, kAllFiles);
    if (!path.isEmpty()) {
        openFile(QFileInfo(path).absoluteFilePath());
    }
}

EditorDocuments::SaveResult EditorDocuments::saveTo(ProgramEditor *editor, const QString &path)
{
    const QString text = editor->programText();
    bool lossless = true;
    if (editor->programFormat().encoding == ProgramFormat::Encoding::Ansi) {
        // The encoded bytes are ignored here; the call only reports whether the text survives the
        // ANSI encoding.
        encodeProgram(text, editor->programFormat(), &lossless);
    }
    if (!lossless
        && !MessageBoxes::ask(m_dialogParent, T(u"Msg.File.LossyPrefix") + path + T(u"Msg.File.LossySuffix"))) {
        return SaveResult::Cancelled;
    }
    QString error;
    if (!writeProgramFile(path, text, editor->programFormat(), &error)) {
        showFileError(m_dialogParent, path, error);
        return SaveResult::Failed;
    }
    // The modified flag clears only after a successful write, so a failed save still counts as
    // unsaved.
    editor->setModified(false);
    return SaveResult::Saved;
}

QString EditorDocuments::askSavePath(const QString &caption)
{
    // Returns an empty path on a cancelled dialog or a refused overwrite; callers treat empty as
    // cancelled.
    const QString path = UserDialogs::instance().saveFileName(m_dialogParent, QString(), caption, QString());
    if (path.isEmpty()) {
        return {};
    }
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (QFileInfo::exists(absolute)
        && !MessageBoxes::ask(m_dialogParent, T(u"Msg.File.ReplacePrefix") + absolute + T(u"Msg.File.ReplaceSuffix"))) {
        return {};
    }
    return absolute;
}

void EditorDocuments::rename(int position, const QString &path)
{
    m_tabs->setTabText(position, path);
    if (ProgramEditor *editor = editorAt(position)) {
        editor->setAccessibleName(path);
    }
    // Only the current tab's name is shared, so only a rename of that tab updates it and notifies.
    if (position == m_tabs->currentIndex()) {
        m_currentFileName = path;
        Q_EMIT activeDocumentChanged();
    }
}

EditorDocuments::SaveResult EditorDocuments::FUNC_Salvar_Arquivo()
{
    if (m_currentFileName.trimmed().isEmpty() || !m_activeEditor || !m_activeEditor->isModified()) {
        return SaveResult::NotNeeded;
    }
    const int position = m_tabs->currentIndex();
    // A file with a real path is written in place; a new document must first be given one and then
    // renamed.
    if (!isUnsavedNew(m_currentFileName)) {
        return saveTo(m_activeEditor, m_currentFileName);
    }
    const QString path = askSavePath(m_currentFileName);
    if (path.isEmpty()) {
        return SaveResult::Cancelled;
    }
    const SaveResult result = saveTo(m_activeEditor, path);
    if (result == SaveResult::Saved) {
        rename(position, path);
    }
    return result;
}

EditorDocuments::SaveResult EditorDocuments::FUNC_Salvar_Arquivo_Como()
{
    // Unlike a plain save this works on an unmodified document too.
    if (m_currentFileName.trimmed().isEmpty() || !m_activeEditor) {
        return SaveResult::NotNeeded;
    }
    const int position = m_tabs->currentIndex();
    const QString path = askSavePath(m_currentFileName);
    if (path.isEmpty()) {
        return SaveResult::Cancelled;
    }
    const SaveResult result = saveTo(m_activeEditor, path);
    if (result == SaveResult::Saved) {
        rename(position, path);
    }
    return result;
}

EditorDocuments::SaveResult EditorDocuments::FUNC_Salvar_Arquivo_ALL()
{
    SaveResult worst = SaveResult::NotNeeded;
    // Keeps the result with the highest enum value met in the run.
    auto note = [&worst](SaveResult r) {
        if (static_cast<int>(r) > static_cast<int>(worst)) {
            worst = r;
        }
    };
    const int remembered = m_tabs->currentIndex();
    for (int i = 0; i < m_tabs->count(); ++i) {
        // Switching tabs with signals on makes each tab active in turn, so prompts refer to the
        // tab on show.
        m_tabs->setCurrentIndex(i);
        ProgramEditor *editor = editorAt(i);
        if (!editor || !editor->isModified()) {
            continue;
        }
        const QString caption = captionAt(i);
        if (isUnsavedNew(caption)) {
            const QString path = askSavePath(caption);
            if (path.isEmpty()) {
                note(SaveResult::Cancelled);
                continue;
            }
            const SaveResult result = saveTo(editor, path);
            if (result == SaveResult::Saved) {
                rename(i, path);
            }
            note(result);
        } else {
            note(saveTo(editor, caption));
        }
    }
    // The explicit call refreshes the active state even when restoring the index emits no change
    // signal.
    if (remembered >= 0) {
        m_tabs->setCurrentIndex(remembered);
        FUNC_Selecionar_TAB_SynMemo(remembered);
    }
    return worst;
}

bool EditorDocuments::closeActive()
{
    if (!m_activeTab || !m_activeEditor) {
        return false;
    }
    if (m_activeEditor->isModified()) {
        const QString question = T(u"Msg.Main.CloseFilePrefix") + m_currentFileName + T(u"Msg.Main.CloseFileSuffix");
        // Yes saves first, Escaped keeps the tab, and any other answer closes without saving.
        switch (MessageBoxes::show(m_dialogParent, question, MessageKind::Question)) {
        case UserDialogs::Answer::Yes:
            // A save that was cancelled or failed keeps the document open.
            if (FUNC_Salvar_Arquivo() != SaveResult::Saved) {
                return false;
            }
            break;
        case UserDialogs::Answer::Escaped:
            return false; // Esc or the close box never throws the changes away
        default:
            break;
        }
    }
    QWidget *tab = m_activeTab;
    const int position = m_tabs->indexOf(tab);
    {
        // Signals are blocked so removing the tab does not reselect halfway; the neighbour at the
        // same position, or the first tab, becomes current.
        const QSignalBlocker quiet(m_tabs);
        m_tabs->removeTab(position);
        if (m_tabs->count() > 0) {
            m_tabs->setCurrentIndex(position < m_tabs->count() ? position : 0);
        }
    }
    // The pointers are cleared before deletion is deferred to the event loop, so nothing here
    // refers to the tab once it goes.
    m_activeTab = nullptr;
    m_activeEditor = nullptr;
    tab->deleteLater();
    FUNC_Selecionar_TAB_SynMemo(m_tabs->count() > 0 ? m_tabs->currentIndex() : -1);
    return true;
}

void EditorDocuments::forEachEditor(const std::function<void(ProgramEditor *)> &visit)
{
    const int remembered = m_tabs->currentIndex();
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (ProgramEditor *editor = editorAt(i)) {
            visit(editor);
        }
    }
    // The remembered tab is reselected so the active state is refreshed after the visits.
    if (remembered >= 0) {
        m_tabs->setCurrentIndex(remembered);
        FUNC_Selecionar_TAB_SynMemo(remembered);
    }
}
