#pragma once

#include "machines/CurrentMachine.h"
#include "machines/MachineRow.h"
#include "machines/TDataModule1.h"
#include "widgets/WaitCursor.h"

#include <QList>
#include <QObject>
#include <QPixmap>
#include <QString>

#include <optional>

class MachineListPane;
class Workbench;

/// What the main window's summary shows of the current machine.
struct MachineSummary
{
    QPixmap picture; ///< 150 x 150; null when no machine is current
    QString number;
    QString description;
    QString programsDir; ///< as shown: empty when the machine has none
    QString transferType;
    bool current = false; ///< false: no machine is current, the summary shows its dashes
};

/// The machine register as the windows share it: the database access object
/// DataModule1, the chooser list of all machines, the current machine and the
/// machine last opened for editing, viewing or deleting. Created once at
/// start-up right after the main window; the other windows read the current
/// machine from here. While an operation waits for another workstation's lock
/// on the register, the wait cursor shows and the windows keep repainting.
class MachineRegister : public QObject
{
    Q_OBJECT

public:
    explicit MachineRegister(Workbench &workbench);
    ~MachineRegister() override;

    TDataModule1 DataModule1;
    /// The machine programs are sent to and received from; empty until one is selected.
    ::CurrentMachine CurrentMachine;
    /// ID_MAQUINA of the machine last opened in the register window or chosen
    /// for deletion, as decimal digits; the register window's save in edit
    /// mode updates this machine.
    QString EditedMachineId;

    /// Connects to the database of the settings; on failure the connection
    /// stays closed and reportStartupConnection() reports it.
    bool connectAtStartup();

    /// Reports a failed start-up connection in the standard error box, in the
    /// language loaded by then; after a successful one, notes a register on a
    /// network file system in the message log (logNetworkRegister()).
    void reportStartupConnection();

    /// Adds one message-log entry when the open register lies on a network
    /// file system, whose locks SQLite can only trust as far as the mount
    /// keeps them; does nothing for a local file.
    void logNetworkRegister();

    /// Reads every machine, ordered by number, into the chooser list. A
    /// failure is reported in the standard error box and leaves the list
    /// empty and closed.
    bool FUNC_Listar_ALL_Maquinas();
    const QList<MachineRow> &chooserRows() const { return m_chooserRows; }
    /// True when the last reading of the chooser list succeeded.
    bool chooserListOpen() const { return m_chooserOpen; }

    /// Makes row \a rowNumber (1-based) of the chooser list the current
    /// machine: moves the machine list to the same row when it has one, makes
    /// its summary and asks for its program directory in the file browser
    /// when that exists. A row the list does not have
    /// changes nothing.
    void FUNC_Selecionar_Maquina(int rowNumber);

    /// No machine is current any more: the summary shows its dashes and the
    /// transfers have no machine. After a switch to another register file the
    /// old machine's identifier means nothing there.
    void forgetCurrentMachine();

    /// The machine list pane that a selection moves; may be absent.
    void setMachineList(MachineListPane *pane) { m_pane = pane; }

    /// The current machine as the main window's summary shows it.
    const MachineSummary &summary() const { return m_summary; }

Q_SIGNALS:
    /// The current machine (and its summary()) changed.
    void currentMachineChanged();
    /// A selected machine's program directory exists: the file browser shows it.
    void programsDirSelected(const QString &programsDir);

private:
    Workbench &m_workbench;
    bool m_startupConnectionFailed = false;
    MachineListPane *m_pane = nullptr;
    MachineSummary m_summary;
    QList<MachineRow> m_chooserRows;
    bool m_chooserOpen = false;
    std::optional<WaitCursor> m_lockWaitCursor;
};
