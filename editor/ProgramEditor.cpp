#include "editor/ProgramEditor.h"

#include "editor/GCodeLexer.h"
#include "editor/Scintilla.h"

#include <QFont>

namespace {

constexpr int kGutter = 0;
const QColor kGutterColour(160, 184, 245);
constexpr int kMinimumDigits = 4;

int digitsOf(int number)
{
    int digits = 1;
    while (number >= 10) {
        number /= 10;
        ++digits;
    }
    return digits;
}

} // namespace

ProgramEditor::ProgramEditor(QWidget *parent)
    : QsciScintilla(parent)
    , m_fallbackFont(font())
{
    setUtf8(true);
    setEolMode(EolUnix);
    setEolVisibility(false);
    SendScintilla(SCI_SETHSCROLLBAR, 0UL);
    SendScintilla(SCI_SETPASTECONVERTENDINGS, 1UL);
    setWrapMode(WrapNone);

    // Zero-padded line numbers are written into a text margin, only for the
    // lines on screen, so a program of a million lines costs nothing here.
    setMarginType(kGutter, TextMarginRightJustified);
    setMarginsBackgroundColor(kGutterColour);
    setMarginsForegroundColor(Qt::black);
    QFont gutterFont(QStringLiteral("Courier New"));
    gutterFont.setStyleHint(QFont::Monospace);
    setMarginsFont(gutterFont);
    for (int margin = 1; margin < 5; ++margin) {
        setMarginWidth(margin, 0);
    }
    connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, &ProgramEditor::refreshGutter);
    connect(this, &QsciScintilla::linesChanged, this, &ProgramEditor::refreshGutter);
    refreshGutter();
}

void ProgramEditor::loadProgram(const DecodedProgram &program)
{
    m_format = program.format;
    // Appended with its length, so a NUL byte in a program does not cut it
    // short; change notifications stay off while the whole text goes in.
    const QByteArray bytes = program.text.toUtf8();
    const long mask = SendScintilla(SCI_GETMODEVENTMASK);
    SendScintilla(SCI_SETMODEVENTMASK, 0UL);
    SendScintilla(SCI_CLEARALL);
    SendScintilla(SCI_APPENDTEXT, static_cast<unsigned long>(bytes.size()), bytes.constData());
    SendScintilla(SCI_SETMODEVENTMASK, static_cast<unsigned long>(mask));
    SendScintilla(SCI_GOTOPOS, 0UL);
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    setModified(false);
    refreshGutter();
    Q_EMIT textReplaced();
}

void ProgramEditor::clearAll()
{
    m_format = ProgramFormat {};
    clear();
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    setModified(false);
    refreshGutter();
    Q_EMIT textReplaced();
}

QByteArray ProgramEditor::textBytes() const
{
    const long length = SendScintilla(SCI_GETLENGTH);
    const auto *bytes = static_cast<const char *>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
    return QByteArray(bytes, length);
}

QString ProgramEditor::programText() const
{
    const long length = SendScintilla(SCI_GETLENGTH);
    const auto *bytes = static_cast<const char *>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
    QString content = QString::fromUtf8(bytes, length);
    // Breaks typed or pasted in another style count as the document's own.
    if (content.contains(u'\r')) {
        content.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        content.replace(u'\r', u'\n');
    }
    return content;
}

void ProgramEditor::applyFont(const QString &family, int pointSize)
{
    // An empty name or size keeps that part of the editor's own fall-back
    // font, so a size chosen without a typeface still shows.
    QFont font = m_fallbackFont;
    if (!family.isEmpty()) {
        font.setFamily(family);
        font.setStyleHint(QFont::Monospace);
    }
    if (pointSize > 0) {
        font.setPointSize(pointSize);
    }
    setFont(font);
    if (auto *gcode = qobject_cast<GCodeLexer *>(lexer())) {
        gcode->setEditorFont(font);
    } else if (QsciLexer *other = lexer()) {
        other->setFont(font);
    }
}

ProgramEditor::QuietEdit::QuietEdit(ProgramEditor *editor)
    : m_editor(editor)
    , m_mask(editor->SendScintilla(SCI_GETMODEVENTMASK))
{
    m_editor->SendScintilla(SCI_SETMODEVENTMASK, 0UL);
    m_editor->beginUndoAction();
}

ProgramEditor::QuietEdit::~QuietEdit()
{
    m_editor->endUndoAction();
    m_editor->SendScintilla(SCI_SETMODEVENTMASK, static_cast<unsigned long>(m_mask));
    m_editor->refreshGutter();
    Q_EMIT m_editor->textReplaced();
}

QString ProgramEditor::gutterText(int line) const
{
    return QStringLiteral("%1").arg(line + 1, m_gutterDigits, 10, QLatin1Char('0'));
}

void ProgramEditor::refreshGutter()
{
    const int digits = std::max(kMinimumDigits, digitsOf(lines()));
    if (digits != m_gutterDigits) {
        m_gutterDigits = digits;
        clearMarginText();
        setMarginWidth(kGutter, QString(digits + 1, u'0'));
    }
    const int first = firstVisibleLine();
    const int onScreen = static_cast<int>(SendScintilla(SCI_LINESONSCREEN)) + 1;
    const int last = std::min(lines() - 1, first + onScreen);
    for (int line = first; line <= last; ++line) {
        setMarginText(line, gutterText(line), STYLE_LINENUMBER);
    }
}
