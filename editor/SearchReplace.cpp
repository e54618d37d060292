/*
 * Runs find, find next, find previous and replace in the active editor's document by sending
 * Scintilla messages that work on byte positions. The buttons and actions wired in connectTo reach
 * the four click slots, which check for an active editor and then either open a dialog or rerun
 * the stored search. OpenSearchDialog copies m_settings into the dialog and back once it is
 * accepted, then calls RunSearchReplace. RunSearchReplace builds a TextSearch, gets a byte range
 * from scopeFor, and either selects one match or hands over to replaceAll, which asks about each
 * occurrence through confirm. m_selectionScope carries a selection-only search from one run to the
 * next, and every dialog is shown through runDialog.
 */
#include "editor/SearchReplace.h"

#include "base/ProgramSettings.h"
#include "editor/ConfirmPlacement.h"
#include "editor/EditorDocuments.h"
#include "editor/ProgramEditor.h"
#include "editor/SearchHistory.h"
#include "editor/dlgConfirmReplace.h"
#include "editor/dlgReplaceText.h"
#include "editor/dlgSearchText.h"
#include "i18n/Catalogue.h"
#include "widgets/MessageBoxes.h"
#include "widgets/Workbench.h"

#include <QAction>
#include <QApplication>
#include <QToolButton>

#include <array>

namespace {

using Sci = QsciScintillaBase;

// Shorthand for SendScintilla, with both arguments cast to the unsigned long and long that its
// overload takes.
long send(const ProgramEditor *editor, unsigned int message, qint64 wParam = 0, qint64 lParam = 0)
{
    return editor->SendScintilla(message, static_cast<unsigned long>(wParam), static_cast<long>(lParam));
}

/// The document's bytes in the editor's own buffer, valid until the next change.
QByteArrayView documentBytes(const ProgramEditor *editor)
{
    const long length = send(editor, Sci::SCI_GETLENGTH);
    // The length is read first, so the view spans exactly the document's bytes.
    return {static_cast<const char *>(editor->SendScintillaPtrResult(Sci::SCI_GETCHARACTERPOINTER)), length};
}

/// Selects \a range with the caret at its end, or at its start for a backward search.
void select(ProgramEditor *editor, const BufferSearch::ByteRange &range, bool backwards)
{
    // For a backward match at 10..15 the anchor is 15 and the caret is 10, so the caret sits where
    // the search goes on.
    const qint64 anchor = backwards ? range.end : range.start;
    const qint64 caret = backwards ? range.start : range.end;
    send(editor, Sci::SCI_SETSEL, anchor, caret);
    // Brings the whole selection into view; Scintilla gives the caret end priority when both ends
    // do not fit.
    send(editor, Sci::SCI_SCROLLRANGE, anchor, caret);
}

} // namespace

SearchReplace::SearchReplace(Workbench &workbench)
    : m_workbench(workbench)
{ }

SearchReplace::~SearchReplace() = default;

void SearchReplace::connectTo(QWidget &mainWindow)
{
    // Each entry pairs a ribbon button and an action with the slot that both trigger.
    struct Entry
    {
        QStringView button;
        QStringView action;
        void (SearchReplace::*slot)();
    };
    const std::array<Entry, 4> entries = {{
        {u"SpeedButton27", u"actSearch", &SearchReplace::SpeedButton27Click},
        {u"SpeedButton28", u"actSearchNext", &SearchReplace::SpeedButton28Click},
        {u"SpeedButton29", u"actSearchPrev", &SearchReplace::SpeedButton29Click},
        {u"SpeedButton30", u"actSearchReplace", &SearchReplace::SpeedButton30Click},
    }};
    for (const Entry &entry : entries) {
        // findChild searches by object name through all descendants; a button or action the window
        // lacks is skipped without a warning.
        if (auto *button = mainWindow.findChild<QToolButton *>(entry.button.toString())) {
            button->setEnabled(true);
            connect(button, &QToolButton::clicked, this, entry.slot);
        }
        if (auto *action = mainWindow.findChild<QAction *>(entry.action.toString())) {
            action->setEnabled(true);
            connect(action, &QAction::triggered, this, entry.slot);
        }
    }
}

void SearchReplace::setDialogRunner(DialogRunner runner)
{
    m_runDialog = std::move(runner);
}

int SearchReplace::runDialog(QDialog &dialog)
{
    // With no runner set the dialog runs modally through exec(), so tests can answer dialogs
    // without showing them.
    return m_runDialog ? m_runDialog(dialog) : dialog.exec();
}

ProgramEditor *SearchReplace::activeEditorOrWarn(QStringView functionKey)
{
    ProgramEditor *editor = m_workbench.documents().activeEditor();
    if (!editor) {
        // Warns with the translated function name; the calling slot then does nothing.
        FUNC_Mensagem(m_workbench.mainWindow(), 1, T(functionKey));
    }
    return editor;
}

void SearchReplace::SpeedButton27Click()
{
    if (activeEditorOrWarn(u"Msg.Main.FuncFind")) {
        OpenSearchDialog(false);
    }
}

void SearchReplace::SpeedButton28Click()
{
    if (activeEditorOrWarn(u"Msg.Main.FuncFindNext")) {
        RunSearchReplace(false, false);
    }
}

void SearchReplace::SpeedButton29Click()
{
    if (activeEditorOrWarn(u"Msg.Main.FuncFindPrevious")) {
        RunSearchReplace(false, true);
    }
}

void SearchReplace::SpeedButton30Click()
{
    if (activeEditorOrWarn(u"Msg.Main.FuncReplace")) {
        OpenSearchDialog(true);
    }
}

void SearchReplace::OpenSearchDialog(bool replace)
{
    // Clears an earlier status such as "not found" before the dialog appears.
    m_workbench.setStatusText(QString());

    // The dialog is held through its base type so the shared options are set once; replaceDialog
    // is a typed view for the replace-only fields and stays null for find.
    std::unique_ptr<TTextSearchDialog> dialog;
    TTextReplaceDialog *replaceDialog = nullptr;
    if (replace) {
        auto created = std::make_unique<TTextReplaceDialog>(m_workbench.settings().HelpDir, m_workbench.mainWindow());
        replaceDialog = created.get();
        dialog = std::move(created);
    } else {
        dialog = std::make_unique<TTextSearchDialog>(m_workbench.settings().HelpDir, m_workbench.mainWindow());
    }

    dialog->setSearchBackwards(m_settings.SearchBackwards);
    dialog->setSearchCaseSensitive(m_settings.SearchCaseSensitive);
    dialog->setSearchFromCursor(m_settings.SearchFromCaret);
    dialog->setSearchSelectedOnly(m_settings.SearchSelectionOnly);
    dialog->setSearchWholeWords(m_settings.SearchWholeWords);
    // Regular expressions are off whenever the dialog opens, whatever was stored; the choice is
    // read back below, so a confirmed dialog can turn it on for the runs that follow.
    dialog->setSearchRegularExpression(false);
    dialog->setSearchTextHistory(SearchHistory::lines(m_settings.SearchTextHistory));
    dialog->setSearchText(m_settings.SearchText);
    if (replaceDialog) {
        replaceDialog->setReplaceTextHistory(SearchHistory::lines(m_settings.ReplaceTextHistory));
        replaceDialog->setReplaceText(m_settings.ReplaceText);
    }
    dialog->centreOnScreen();

    // A cancelled dialog leaves m_settings untouched, because values are read back only after
    // acceptance.
    if (runDialog(*dialog) != QDialog::Accepted) {
        return;
    }

    m_settings.SearchBackwards = dialog->searchBackwards();
    m_settings.SearchCaseSensitive = dialog->searchCaseSensitive();
    m_settings.SearchFromCaret = dialog->searchFromCursor();
    m_settings.SearchSelectionOnly = dialog->searchSelectedOnly();
    m_settings.SearchWholeWords = dialog->searchWholeWords();
    m_settings.SearchRegex = dialog->searchRegularExpression();
    m_settings.SearchText = dialog->searchText();
    m_settings.SearchTextHistory = SearchHistory::join(dialog->searchTextHistory());
    if (replaceDialog) {
        m_settings.ReplaceText = replaceDialog->replaceText();
        m_settings.ReplaceTextHistory = SearchHistory::join(replaceDialog->replaceTextHistory());
    }
    // The dialog is destroyed before the search runs, so it is gone while confirmation dialogs
    // appear.
    dialog.reset();

    // The dialog's "from caret" choice governs this first run; after a run that gets past the
    // expression check, later find next and previous runs go on from the caret.
    m_settings.ContinueFromCaret = m_settings.SearchFromCaret;
    if (!m_settings.SearchText.isEmpty()) {
        // The log line below is skipped on that path as well.
        if (RunSearchReplace(replace, m_settings.SearchBackwards) < 0) {
            return; // the expression's error ended the action
        }
        m_settings.ContinueFromCaret = true;
    }
    // The log line is written for every confirmed replace dialog, even when nothing was found or
    // the search text was empty.
    if (replace) {
        const QString line = T(u"Msg.Log.Replaced") + u" \"" + m_settings.SearchText + u"\" " + T(u"Msg.Log.By")
            + u" \"" + m_settings.ReplaceText + u'"';
        m_workbench.FUNC_Historico(T(u"Msg.Log.ReplaceTitle"), line, QString(), QString(), QString());
    }
}

SearchScope SearchReplace::scopeFor(ProgramEditor *editor, bool backwards, bool *inSelection)
{
    const qint64 length = send(editor, Sci::SCI_GETLENGTH);
    const qint64 selectionStart = send(editor, Sci::SCI_GETSELECTIONSTART);
    const qint64 selectionEnd = send(editor, Sci::SCI_GETSELECTIONEND);
    qint64 limitStart = 0;
    qint64 limitEnd = length;
    *inSelection = false;
    bool fromCaret = m_settings.ContinueFromCaret;
    if (m_settings.SearchSelectionOnly) {
        // The kept range is reused only when the editor is the same one, the selection is still
        // exactly the occurrence the last run left selected, and both still fit inside the kept
        // range and the document. For example, after a match at 40..45 inside 30..90, a selection
        // of 40..45 goes on within 30..90, while any other selection starts anew. An empty
        // selection with no usable kept range leaves the whole document as the limit.
        const SelectionScope &kept = m_selectionScope;
        if (kept.editor == editor && kept.matchStart == selectionStart && kept.matchEnd == selectionEnd
            && kept.start <= selectionStart && selectionEnd <= kept.end && kept.end <= length) {
            limitStart = kept.start;
            limitEnd = kept.end;
            *inSelection = true;
        } else if (selectionStart < selectionEnd) {
            // A new selection is searched as a whole.
            limitStart = selectionStart;
            limitEnd = selectionEnd;
            *inSelection = true;
            fromCaret = false;
        }
    }
    return searchScope(limitStart, limitEnd, selectionStart, selectionEnd, backwards, fromCaret);
}

int SearchReplace::RunSearchReplace(bool replace, bool backwards)
{
    m_workbench.setStatusText(QString());
    ProgramEditor *editor = m_workbench.documents().activeEditor();
    if (!editor) {
        return 0;
    }
    const SearchOptions options {m_settings.SearchCaseSensitive, m_settings.SearchWholeWords, m_settings.SearchRegex};
    const TextSearch search(m_settings.SearchText, options);
    // An invalid expression is reported before the selection or m_selectionScope is touched.
    if (!search.isValid()) {
        MessageBoxes::showStandardError(m_workbench.mainWindow(), search.errorString());
        return -1;
    }

    bool inSelection = false;
    SearchScope scope = scopeFor(editor, backwards, &inSelection);

    int found = 0;
    if (replace) {
        found = replaceAll(editor, search, scope, backwards);
        // The confirmation dialog is dropped after each replace run, so confirm creates a new one
        // for the next run.
        m_confirmation.reset();
    } else {
        // Only the stretch from the caret to the occurrence is looked at.
        const BufferSearch buffer(documentBytes(editor), search);
        const BufferSearch::ByteRange match
            = backwards ? buffer.findBackward(scope.start, scope.from) : buffer.findForward(scope.from, scope.end);
        if (match.found()) {
            found = 1;
            select(editor, match, backwards);
        }
    }

    if (found == 0) {
        QApplication::beep();
        m_workbench.setStatusText(T(u"Msg.Search.NotFound"));
        // The current selection collapses to its end, or to its start when going backwards, so the
        // caret stays where the search ended.
        const qint64 position = send(editor, backwards ? Sci::SCI_GETSELECTIONSTART : Sci::SCI_GETSELECTIONEND);
        send(editor, Sci::SCI_SETSEL, position, position);
    }

    // The kept range is cleared on every completed run and set again only by a selection-only run
    // that found something. It records the selection that run left behind, so that scopeFor can
    // recognise it next time.
    m_selectionScope = {};
    if (inSelection && found > 0) {
        m_selectionScope = {editor, scope.start, scope.end, send(editor, Sci::SCI_GETSELECTIONSTART),
                            send(editor, Sci::SCI_GETSELECTIONEND)};
    }
    return found;
}

int SearchReplace::replaceAll(ProgramEditor *editor, const TextSearch &search, SearchScope &scope, bool backwards)
{
    if (m_settings.SearchText == m_settings.ReplaceText) {
        // Every occurrence would be skipped: nothing changes, so nothing is
        // visited; the occurrences are only counted.
        return BufferSearch(documentBytes(editor), search).count(scope.start, scope.end, scope.from, backwards);
    }
    // If the editor is destroyed while a question is open, the run stops at once and returns the
    // count so far without touching the editor again.
    const QPointer<ProgramEditor> alive(editor);
    int found = 0;
    bool replaced = false;
    BufferSearch::ByteRange last;
    const auto apply = [&](const BufferSearch::ByteRange &range, const QByteArray &bytes) {
        send(editor, Sci::SCI_SETTARGETRANGE, range.start, range.end);
        editor->SendScintilla(Sci::SCI_REPLACETARGET, static_cast<unsigned long>(bytes.size()), bytes.constData());
        replaced = true;
        // What lies after the change moves with it: the scope's end, and a
        // backward run's starting point.
        const qint64 growth = bytes.size() - (range.end - range.start);
        scope.end += growth;
        if (backwards) {
            scope.from += growth;
        }
    };

    // All replacements of the run form a single undo step.
    editor->beginUndoAction();
    qint64 position = scope.from;
    for (;;) {
        // The editor's buffer moves with every change: it is looked up anew each time.
        const BufferSearch buffer(documentBytes(editor), search);
        const BufferSearch::ByteRange match
            = backwards ? buffer.findBackward(scope.start, position) : buffer.findForward(position, scope.end);
        if (!match.found()) {
            break;
        }
        ++found;
        select(editor, match, backwards);
        // replaced reflects only the latest visited occurrence. The closing selection therefore
        // covers a replacement only when the run ended right after one; after a No or a cancel,
        // the last occurrence shown stays selected.
        replaced = false;
        const int answer = confirm(editor, match.start);
        if (!alive) {
            return found;
        }
        if (answer == TConfirmReplaceDialog::No) {
            // Skipping goes on past the match: from its end going forward, or from its start going
            // backward.
            position = backwards ? match.start : match.end;
            continue;
        }
        if (answer == TConfirmReplaceDialog::Yes) {
            const QByteArray bytes
                = buffer.replacementFor(match, backwards ? scope.from : scope.end, m_settings.ReplaceText);
            apply(match, bytes);
            // A match at 10..13 replaced by 5 bytes gives last as 10..15, and a forward run
            // resumes at 15, so the inserted text is never searched again.
            last = {match.start, match.start + bytes.size()};
            position = backwards ? match.start : last.end;
            continue;
        }
        if (answer == TConfirmReplaceDialog::YesToAll) {
            const BufferSearch::Edit edit = buffer.replaceRest(match, scope.start, backwards ? scope.from : scope.end,
                                                               backwards, m_settings.ReplaceText);
            // edit.count includes the current occurrence, which was already counted above.
            found += edit.count - 1;
            const ProgramEditor::QuietEdit quiet(editor);
            apply(edit.range, edit.bytes);
            // last spans what replaceRest reports as the final replacement, and it is selected
            // after the loop.
            last = edit.last;
        }
        break; // Yes to all has done the rest; anything else cancels
    }
    editor->endUndoAction();
    if (replaced) {
        select(editor, last, backwards);
    }
    return found;
}

int SearchReplace::confirm(ProgramEditor *editor, qint64 position)
{
    // Scintilla gives the match position in coordinates of the text area, so they are mapped to
    // global coordinates through the viewport.
    const int x = static_cast<int>(send(editor, Sci::SCI_POINTXFROMPOSITION, 0, position));
    const int y = static_cast<int>(send(editor, Sci::SCI_POINTYFROMPOSITION, 0, position));
    const QPoint match = editor->viewport()->mapToGlobal(QPoint(x, y));
    const int line = static_cast<int>(send(editor, Sci::SCI_LINEFROMPOSITION, position));
    const int lineHeight = static_cast<int>(send(editor, Sci::SCI_TEXTHEIGHT, line));
    QWidget *main = m_workbench.mainWindow();
    // The main window's area in global coordinates, from which confirmReplacePosition places the
    // question beside the matched line.
    const QRect client(main->mapToGlobal(QPoint(0, 0)), main->size());

    // One dialog is created per replace run and reused for every occurrence in it.
    if (!m_confirmation) {
        m_confirmation = std::make_unique<TConfirmReplaceDialog>(m_workbench.mainWindow());
    }
    m_confirmation->setSearchText(m_settings.SearchText);
    m_confirmation->move(confirmReplacePosition(match, lineHeight, client, m_confirmation->outerSize()));
    return runDialog(*m_confirmation);
}
