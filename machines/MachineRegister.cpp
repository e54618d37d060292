/*
 * Holds the machine register's current machine and the chooser's rows, and reports the startup
 * connection once the texts are loaded. connectAtStartup only records a failure;
 * reportStartupConnection must be called later to show that failure or to log a network register.
 * FUNC_Listar_ALL_Maquinas fills the rows, and FUNC_Selecionar_Maquina then picks from them by row
 * number.
 */
#include "machines/MachineRegister.h"

#include "base/ProgramSettings.h"
#include "i18n/Catalogue.h"
#include "machines/MachineListPane.h"
#include "machines/MachinePanelList.h"
#include "machines/TForm_Imagens.h"
#include "widgets/MessageBoxes.h"
#include "widgets/Workbench.h"

#include <QCoreApplication>

MachineRegister::MachineRegister(Workbench &workbench)
    : m_workbench(workbench)
{
    setObjectName(QStringLiteral("MachineRegister"));
    DataModule1.setLockWaitHooks({
        [this] { m_lockWaitCursor.emplace(); },
        // Paint and timers go on; a click cannot start another action meanwhile.
        [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); },
        [this] { m_lockWaitCursor.reset(); },
    });
}

MachineRegister::~MachineRegister() = default;

bool MachineRegister::connectAtStartup()
{
    // The windows are being created and the text table is not loaded yet:
    // the report waits until it is, so it is complete in the chosen language.
    m_startupConnectionFailed = !DataModule1.connectAtStartup(m_workbench.settings());
    return !m_startupConnectionFailed;
}

void MachineRegister::reportStartupConnection()
{
    if (m_startupConnectionFailed) {
        MessageBoxes::showStandardError(m_workbench.mainWindow(), DataModule1.connectionFailure());
        return;
    }
    logNetworkRegister();
}

void MachineRegister::logNetworkRegister()
{
    const QString fileSystem = DataModule1.networkFileSystem();
    // An empty file system name means nothing is logged.
    if (fileSystem.isEmpty()) {
        return;
    }
    m_workbench.FUNC_Historico(
        T(u"Msg.Log.NetworkRegisterTitle"), T(u"Msg.Log.NetworkRegisterFile") + DataModule1.databasePath(),
        T(u"Msg.Log.NetworkRegisterTypePrefix") + fileSystem + T(u"Msg.Log.NetworkRegisterTypeSuffix"),
        T(u"Msg.Log.NetworkRegisterAdvice"), QString());
}

bool MachineRegister::FUNC_Listar_ALL_Maquinas()
{
    m_chooserRows.clear();
    m_chooserOpen = DataModule1.selectAllMachines(m_chooserRows);
    if (!m_chooserOpen) {
        // Cleared again on failure so that no partly read rows can be chosen.
        m_chooserRows.clear();
        MessageBoxes::showStandardError(m_workbench.mainWindow(), DataModule1.errorString());
    }
    return m_chooserOpen;
}

void MachineRegister::FUNC_Selecionar_Maquina(int rowNumber)
{
    const std::optional<MachineSelection> selection = selectMachine(m_chooserRows, rowNumber);
    // A row that yields no selection leaves the current machine and the summary unchanged.
    if (!selection) {
        return;
    }
    if (m_pane) {
        m_pane->list()->moveToRow(rowNumber);
    }
    CurrentMachine = selection->machine;
    m_summary = {TForm_Imagens::picture(selection->picture, QSize(150, 150)),
                 CurrentMachine.Number,
                 CurrentMachine.Description,
                 selection->shownProgramsDir,
                 CurrentMachine.TransferType,
                 true};
    // This signal comes before programsDirSelected, so its listeners already see the new machine.
    Q_EMIT currentMachineChanged();
    if (selection->browseProgramsDir) {
        Q_EMIT programsDirSelected(CurrentMachine.ProgramsDir);
    }
}

void MachineRegister::forgetCurrentMachine()
{
    // Resets both the machine and its summary, then notifies listeners.
    CurrentMachine = {};
    m_summary = {};
    Q_EMIT currentMachineChanged();
}
