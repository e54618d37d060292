#pragma once

#include "app/TForm_MSG.h"
#include "base/ProgramSettings.h"
#include "machines/CurrentMachine.h"
#include "widgets/Workbench.h"

#include <QTabWidget>
#include <QWidget>

#include <memory>

class EditorDocuments;
class TSynSampleSyn;

/// A workbench for building one window alone: a plain main window, settings
/// loaded from a program directory (or left empty), real documents in a tab
/// widget inside that window (their editors coloured and given the font of
/// the settings, as in the program), a real message log, and a status text,
/// current machine and file selection that the test sets.
class FakeWorkbench final : public Workbench
{
public:
    /// Settings as the program reads them from \a programDir; without one,
    /// empty settings.
    explicit FakeWorkbench(const QString &programDir = QString());
    ~FakeWorkbench() override;

    QWidget *mainWindow() override { return &window; }
    ProgramSettings &settings() override { return settingsValue; }
    EditorDocuments &documents() override { return *m_documents; }
    void FUNC_Historico(const QString &title, const QString &line1, const QString &line2, const QString &line3,
                        const QString &line4) override;
    void setStatusText(const QString &text) override { statusText = text; }
    CurrentMachine &currentMachine() override { return machine; }
    QString selectedFile() const override { return selected; }
    QList<QWidget *> windows() const override { return windowList; }

    QWidget window;
    ProgramSettings settingsValue;
    QTabWidget *tabs; ///< inside the main window, as the program's document tabs are
    QString currentFileName;
    TForm_MSG messages;
    QString statusText;
    CurrentMachine machine;
    QString selected;
    QList<QWidget *> windowList;
    std::shared_ptr<TSynSampleSyn> highlighter;

private:
    std::unique_ptr<EditorDocuments> m_documents;
};
