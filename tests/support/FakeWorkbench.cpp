/*
 * Builds a test workbench with settings from a program folder or left at defaults, document tabs
 * inside a plain 1200×800 window, and history entries passed to a real message log stamped with
 * the current file name and time.
 */
#include "FakeWorkbench.h"

#include "base/Clock.h"
#include "base/LogEntry.h"
#include "editor/EditorDocuments.h"
#include "editor/GCodeLexer.h"
#include "editor/ProgramEditor.h"
#include "editor/TSynSampleSyn.h"

FakeWorkbench::FakeWorkbench(const QString &programDir)
    : settingsValue(programDir.isEmpty() ? ProgramSettings() : loadProgramSettings(programDir))
    , tabs(new QTabWidget(&window))
    , m_documents(std::make_unique<EditorDocuments>(tabs, currentFileName, &window))
{
    window.setObjectName(QStringLiteral("Form_Main"));
    window.resize(1200, 800);
    highlighter = std::make_shared<TSynSampleSyn>(settingsValue.GCodeColours);
    // Runs for each editor the documents make, giving it the shared G-code highlighter and the
    // settings' font as they stand at that moment.
    m_documents->setEditorSetup([this](ProgramEditor *editor) {
        editor->setLexer(new GCodeLexer(highlighter, editor->font(), editor));
        editor->applyFont(settingsValue.EditorFontName, settingsValue.EditorFontSize);
    });
}

FakeWorkbench::~FakeWorkbench() = default;

void FakeWorkbench::FUNC_Historico(const QString &title, const QString &line1, const QString &line2,
                                   const QString &line3, const QString &line4)
{
    messages.addEntry(makeLogEntry(currentFileName, Clock::now(), title, {line1, line2, line3, line4}));
}
