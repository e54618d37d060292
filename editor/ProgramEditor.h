#pragma once

#include "editor/ProgramFile.h"
#include "editor/Scintilla.h"

/// The editor of one CNC program document: a QScintilla editor that keeps
/// '\n' line breaks internally and remembers how its file stores text, with a
/// gutter of zero-padded line numbers.
class ProgramEditor : public QsciScintilla
{
    Q_OBJECT

public:
    explicit ProgramEditor(QWidget *parent = nullptr);

    /// Replaces the whole text, forgets the undo history and clears the modified flag.
    void loadProgram(const DecodedProgram &program);
    /// Empties the editor: text, undo and redo history, modified flag.
    void clearAll();

    /// The text with '\n' between lines, as the program file format expects it.
    QString programText() const;

    /// A copy of the text as the editor holds it: UTF-8, each line break as
    /// typed or loaded (the lines are the editor's lines).
    QByteArray textBytes() const;

    const ProgramFormat &programFormat() const { return m_format; }
    void setProgramFormat(const ProgramFormat &format) { m_format = format; }

    /// Gives the editor the font named \a family at \a pointSize points; an
    /// empty name keeps the family of the editor's fall-back font and a size
    /// of 0 its size.
    void applyFont(const QString &family, int pointSize);

    /// One undo step during which the editor reports no modifications: the
    /// reports (each carrying the text changed) would cost more than a large
    /// change itself. The gutter follows once the step ends.
    class QuietEdit
    {
    public:
        explicit QuietEdit(ProgramEditor *editor);
        ~QuietEdit();
        QuietEdit(const QuietEdit &) = delete;
        QuietEdit &operator=(const QuietEdit &) = delete;

    private:
        ProgramEditor *m_editor;
        long m_mask;
    };

    /// The number of digits the gutter pads line numbers to.
    int gutterDigits() const { return m_gutterDigits; }
    /// The gutter's text for line \a line (0-based).
    QString gutterText(int line) const;

Q_SIGNALS:
    /// The text changed without the editor's change reports (which carry
    /// every piece changed): a load, a clear, or an edit in a QuietEdit.
    void textReplaced();

private:
    void refreshGutter();

    ProgramFormat m_format;
    const QFont m_fallbackFont; ///< the font the editor had before any was applied
    int m_gutterDigits = 0;
};
