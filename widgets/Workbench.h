#pragma once

#include <QList>
#include <QString>

class EditorDocuments;
class QWidget;
struct CurrentMachine;
struct ProgramSettings;

/// What the windows of the program share, as the main window offers it: the
/// settings, the open documents, the message log, the status bar text, the
/// current machine and the file chosen in the file browser. A window takes
/// this, never the main window itself, so that it can be built and tested
/// alone (tests give it a FakeWorkbench).
class Workbench
{
public:
    virtual ~Workbench() = default;

    /// The main window: what the other windows centre on and what their
    /// message boxes belong to.
    virtual QWidget *mainWindow() = 0;

    /// The settings of the program, loaded at start-up; the settings, colour
    /// and font windows change them.
    virtual ProgramSettings &settings() = 0;

    /// The documents of the editor pane and the active one.
    virtual EditorDocuments &documents() = 0;

    /// Adds one message-log entry for the active document: a title and four
    /// detail lines (blank ones are left out).
    virtual void FUNC_Historico(const QString &title, const QString &line1, const QString &line2, const QString &line3,
                                const QString &line4)
        = 0;

    /// The single text of the main window's status bar.
    virtual void setStatusText(const QString &text) = 0;

    /// The machine programs are sent to and received from (empty, with no
    /// Id, while none is selected); a transfer puts its parameters in.
    virtual CurrentMachine &currentMachine() = 0;

    /// The full path of the file selected in the file browser's list, or an
    /// empty text.
    virtual QString selectedFile() const = 0;

    /// Every window of the program, for the language pass.
    virtual QList<QWidget *> windows() const = 0;
};
