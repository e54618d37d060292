/*
 * Gives each tool window the shared range group, Apply and Cancel buttons, and the run of its
 * tool. Apply reads the range and the subclass's job(), closes the dialog, copies the editor's
 * bytes and hands a job to the progress window. Decoding, line splitting, the tool and, past
 * kLineByLineLimit changes, the joined new text are all made on the worker thread. The result
 * comes back to finishRun. finishRun writes it into the editor line by line, as one whole text or
 * as a bare modified mark, then logs it and emits runFinished.
 */
#include "tools/ToolWindow.h"

#include "base/ProgramSettings.h"
#include "editor/EditorDocuments.h"
#include "editor/ProgramEditor.h"
#include "i18n/ApplyLanguage.h"
#include "i18n/Catalogue.h"
#include "tools/TForm_EDT_Progress.h"
#include "tools/ToolSpinBox.h"
#include "widgets/HelpPages.h"
#include "widgets/MessageBoxes.h"
#include "widgets/Ribbon.h"
#include "widgets/WindowPlacement.h"
#include "widgets/Workbench.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace {

/// The view follows a run in steps of this many lines.
constexpr qsizetype kCaretStep = 1000;

/// Changed lines up to which a run rewrites the editor line by line; beyond,
/// the whole text is replaced in one call.
constexpr qsizetype kLineByLineLimit = 1000;

// A short form for Scintilla messages whose unused arguments default to zero.
long send(ProgramEditor *editor, unsigned int message, unsigned long wParam = 0, long lParam = 0)
{
    return editor->SendScintilla(message, wParam, lParam);
}

/// The text of the editor bytes \a source with '\n' between lines, as the
/// editor's programText() gives it.
QString documentText(const QByteArray &source)
{
    QString text = QString::fromUtf8(source);
    // CRLF pairs must become '\n' before lone CRs do, or each pair would turn into two line
    // breaks: "A\r\nB\rC" becomes "A\nB\nC", not "A\n\nB\nC".
    if (text.contains(u'\r')) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
    }
    return text;
}

} // namespace

ToolWindow::ToolWindow(Workbench &workbench, const Identity &identity)
    : FixedDialog(workbench, identity.objectName, identity.designRibbon, identity.helpPage)
    , m_identity(identity)
    , m_options(new QGroupBox(identity.designGroup, this))
    , m_whole(new QRadioButton(QStringLiteral("Aplicar em todo o Arquivo"), this))
    , m_lines(new QRadioButton(QStringLiteral("Aplicar da linha"), this))
    , m_first(new ToolSpinBox(QStringLiteral("SpinEdit1"), 1, kToolFieldLimit, 1, this))
    , m_up(new QLabel(QStringLiteral("até"), this))
    , m_last(new ToolSpinBox(QStringLiteral("SpinEdit2"), 1, kToolFieldLimit, 1, this))
    , m_apply(new QPushButton(QStringLiteral("&Aplicar"), this))
    , m_cancel(new QPushButton(QStringLiteral("&Cancelar"), this))
{
    setWindowTitle(identity.designTitle);
    setModal(true);

    m_options->setObjectName(identity.groupName);

    auto *rangeGroup = new QGroupBox(this);
    rangeGroup->setObjectName(QStringLiteral("GroupBox1"));
    m_whole->setObjectName(QStringLiteral("RadioButton3"));
    m_lines->setObjectName(QStringLiteral("RadioButton4"));
    m_up->setObjectName(QStringLiteral("Label1"));
    m_whole->setChecked(true);
    // The range controls are moved into the range group so that they are laid out and grouped
    // inside its frame.
    for (QWidget *control :
         {static_cast<QWidget *>(m_whole), static_cast<QWidget *>(m_lines), static_cast<QWidget *>(m_first),
          static_cast<QWidget *>(m_up), static_cast<QWidget *>(m_last)}) {
        control->setParent(rangeGroup);
    }
    // Run once by hand because "whole file" starts checked and toggled() is not emitted for the
    // initial state, so the range fields start disabled.
    RadioButton4Toggled(false);
    connect(m_lines, &QRadioButton::toggled, this, &ToolWindow::RadioButton4Toggled);
    setAccessibleKey(m_first, u"Msg.Access.FirstLine");
    setAccessibleKey(m_last, u"Msg.Access.LastLine");

    auto *rangeRow = new QHBoxLayout;
    rangeRow->addWidget(m_lines);
    rangeRow->addWidget(m_first);
    rangeRow->addWidget(m_up);
    rangeRow->addWidget(m_last);
    rangeRow->addStretch(1);
    auto *rangeColumn = new QVBoxLayout(rangeGroup);
    rangeColumn->addWidget(m_whole);
    rangeColumn->addLayout(rangeRow);

    m_apply->setObjectName(QStringLiteral("BitBtn1"));
    m_apply->setDefault(true);
    m_cancel->setObjectName(QStringLiteral("BitBtn3"));
    connect(m_apply, &QPushButton::clicked, this, &ToolWindow::BitBtn1Click);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_apply);
    buttons->addWidget(m_cancel);

    auto *column = new QVBoxLayout(this);
    // The dialog takes the size its contents ask for and cannot be resized.
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->addWidget(ribbon());
    column->addWidget(m_options);
    column->addWidget(rangeGroup);
    column->addLayout(buttons);
}

void ToolWindow::open()
{
    if (prepare()) {
        exec();
    }
}

bool ToolWindow::prepare()
{
    // With no active editor there is nothing to run on: the warning names the tool and the dialog
    // is not shown.
    if (!m_workbench.documents().activeEditor()) {
        FUNC_Mensagem(m_workbench.mainWindow(), 1, T(m_identity.functionKey));
        return false;
    }
    ribbon()->setCaption(T(m_identity.ribbonKey));
    updateAccessibleNames();
    placeForShowing();
    return true;
}

ToolRange ToolWindow::range() const
{
    // The two field values are passed as typed, with no check that first is at most last.
    if (m_lines->isChecked()) {
        return ToolRange::lines(m_first->value(), m_last->value());
    }
    return ToolRange::whole();
}

void ToolWindow::RadioButton4Toggled(bool checked)
{
    m_first->setEnabled(checked);
    m_up->setEnabled(checked);
    m_last->setEnabled(checked);
}

void ToolWindow::BitBtn1Click()
{
    m_first->settle();
    m_last->settle();
    // prepareRun() runs while the dialog is still shown, before the editor and the progress window
    // are checked; without either, the dialog is rejected.
    prepareRun();
    ProgramEditor *editor = m_workbench.documents().activeEditor();
    if (!editor || !m_progress) {
        reject();
        return;
    }
    // Range and job are read from the widgets before accept() hides the window.
    const ToolRange toolRange = range();
    const ToolJob toolJob = job();
    accept();

    // Only the editor's bytes are taken here; decoding, splitting, the tool
    // and, for many changes, the new text are made on the run's thread. What
    // the run makes lives until its result has been dealt with.
    struct RunData
    {
        QByteArray source;
        QString text;
        ToolLines lines;
        QByteArray newText;
    };
    auto data = std::make_shared<RunData>();
    // SCI_GETCHARACTERPOINTER exposes the editor's own buffer, and QByteArray copies SCI_GETLENGTH
    // bytes of it here on the GUI thread, so the worker never reads editor memory.
    const auto *bytes
        = static_cast<const char *>(editor->SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    data->source = QByteArray(bytes, send(editor, QsciScintillaBase::SCI_GETLENGTH));
    // The guard becomes null if the editor is destroyed during the run, and finishRun then skips
    // the Completed edits.
    QPointer<ProgramEditor> guard(editor);
    m_progress->start(
        description(),
        [data, toolJob, toolRange](const ToolControl &control) {
            data->text = documentText(data->source);
            data->lines = ToolRun::splitLines(data->text);
            // A cancel that came during decoding and splitting is seen here, before the tool
            // starts.
            if (control.isCancelled && control.isCancelled()) {
                ToolResult cancelled;
                cancelled.status = ToolStatus::Cancelled;
                return cancelled;
            }
            ToolResult toolResult = toolJob.run(data->lines, toolRange, control);
            // For example, 1500 changes are joined into the whole new text on the worker, while
            // 800 leave newText empty and are written line by line by finishRun.
            if (toolResult.completed() && toolResult.changes.size() > kLineByLineLimit) {
                data->newText = ToolRun::joinLines(data->lines, toolResult.changes).toUtf8();
            }
            return toolResult;
        },
        [this, data, guard, toolJob, toolRange](const ToolResult &result) {
            // lineCount is the number of lines the worker split, not read from the editor again.
            finishRun(guard.data(), data->lines.size(), data->newText, toolJob, toolRange, result);
        });
}

void ToolWindow::finishRun(ProgramEditor *editor, qsizetype lineCount, const QByteArray &newText, const ToolJob &job,
                           const ToolRange &range, const ToolResult &result)
{
    m_lastStatus = result.status;
    switch (result.status) {
    case ToolStatus::Completed:
        if (!editor) {
            break;
        }
        // A non-empty newText means the worker already joined the result, so it takes precedence
        // over the change list.
        if (!newText.isEmpty()) {
            replaceText(editor, newText);
        } else if (!result.changes.isEmpty()) {
            replaceLines(editor, result.changes);
        } else {
            // A completed run with no changes still marks the document modified.
            markModified(editor);
        }
        // A run whose options leave no line to visit does not move the caret.
        if (job.visitsLines) {
            placeCaret(editor, range, lineCount);
        }
        // The log title and its four detail texts go into the history as one entry.
        m_workbench.FUNC_Historico(result.log.title, result.log.details[0], result.log.details[1],
                                   result.log.details[2], result.log.details[3]);
        if (QWidget *main = m_workbench.mainWindow(); main && main->isVisible()) {
            main->showMaximized();
        }
        break;
    case ToolStatus::Cancelled:
        break;
    case ToolStatus::Refused:
        MessageBoxes::show(m_workbench.mainWindow(), result.refusal.message, MessageKind::Error);
        break;
    }
    // Emitted for every status, including a completed run whose editor had gone.
    Q_EMIT runFinished(result.status);
}

void ToolWindow::replaceLines(ProgramEditor *editor, const QList<LineChange> &changes)
{
    const ProgramEditor::QuietEdit quiet(editor);
    for (const LineChange &change : changes) {
        // change.index is used as a zero-based Scintilla line number.
        const int line = static_cast<int>(change.index);
        const long start = send(editor, QsciScintillaBase::SCI_POSITIONFROMLINE, line);
        // The target ends before the line's end-of-line characters, so the existing line break is
        // kept.
        const long end = send(editor, QsciScintillaBase::SCI_GETLINEENDPOSITION, line);
        const QByteArray bytes = change.text.toUtf8();
        send(editor, QsciScintillaBase::SCI_SETTARGETRANGE, start, end);
        editor->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, static_cast<unsigned long>(bytes.size()),
                              bytes.constData());
    }
}

void ToolWindow::replaceText(ProgramEditor *editor, const QByteArray &text)
{
    const ProgramEditor::QuietEdit quiet(editor);
    // The target covers the whole document, from 0 to its length in bytes.
    send(editor, QsciScintillaBase::SCI_SETTARGETRANGE, 0, send(editor, QsciScintillaBase::SCI_GETLENGTH));
    editor->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, static_cast<unsigned long>(text.size()),
                          text.constData());
}

void ToolWindow::markModified(ProgramEditor *editor)
{
    // The editor has no way to raise its modified flag by itself: a blank put
    // in and taken out again, as one undo step, leaves the text as it was.
    const ProgramEditor::QuietEdit quiet(editor);
    editor->SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, 0UL, " ");
    send(editor, QsciScintillaBase::SCI_DELETERANGE, 0, 1);
}

void ToolWindow::placeCaret(ProgramEditor *editor, const ToolRange &range, qsizetype lineCount)
{
    // The view follows the run every kCaretStep lines: the caret ends on line
    // number i (counted from 1) for the last such index i of the range.
    const qsizetype first = range.wholeFile ? 0 : qsizetype(range.first) - 1;
    const qsizetype last = range.wholeFile ? lineCount - 1 : qsizetype(range.last) - 1;
    if (last < first) {
        return;
    }
    const qsizetype reached = last / kCaretStep * kCaretStep;
    if (reached < first) {
        return;
    }
    const int line = static_cast<int>(std::clamp<qsizetype>(reached - 1, 0, std::max<qsizetype>(lineCount - 1, 0)));
    editor->setCursorPosition(line, 0);
    editor->ensureLineVisible(line);
    editor->setFocus();
}

void ToolWindow::setCaptionGrey(QWidget *control, bool grey)
{
    // The property is what isCaptionGrey reads back.
    control->setProperty("captionGrey", grey);
    // Starting from the parent's palette, or the application's, means that clearing the grey
    // restores the inherited colours.
    QPalette palette = control->parentWidget() ? control->parentWidget()->palette() : QGuiApplication::palette();
    if (grey) {
        // The disabled text colour is copied into the active and inactive window and button text,
        // so the control looks grey while it stays enabled.
        const QColor greyText = palette.color(QPalette::Disabled, QPalette::WindowText);
        palette.setColor(QPalette::Active, QPalette::WindowText, greyText);
        palette.setColor(QPalette::Inactive, QPalette::WindowText, greyText);
        palette.setColor(QPalette::Active, QPalette::ButtonText, greyText);
        palette.setColor(QPalette::Inactive, QPalette::ButtonText, greyText);
    }
    control->setPalette(palette);
}

bool ToolWindow::isCaptionGrey(const QWidget *control)
{
    return control->property("captionGrey").toBool();
}

void ToolWindow::updateAccessibleNames()
{
    // The range fields are named by key and follow the language by themselves.
}

QCheckBox *ToolWindow::addCheckBox(const QString &objectName, const QString &designText)
{
    auto *box = new QCheckBox(designText, m_options);
    box->setObjectName(objectName);
    setCaptionGrey(box, true);
    // The box is the connection's context, so the connection ends with the box; unchecking greys
    // the caption again.
    connect(box, &QCheckBox::toggled, box, [box](bool checked) { setCaptionGrey(box, !checked); });
    return box;
}

QChar ToolWindow::regionalSeparator()
{
    const QString separator = QLocale().decimalPoint();
    // QLocale gives the separator as a string, and anything other than a single character falls
    // back to '.'.
    return separator.size() == 1 ? separator.front() : QChar(u'.');
}
