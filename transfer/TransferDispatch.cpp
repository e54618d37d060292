/*
 * Sends a program to, or fetches one from, the workbench's current machine through one of three
 * window hooks chosen by the machine's transfer type. The toolbar handlers check that a machine is
 * chosen and pick the file: the selected file, the open editor document, or none for a receive.
 * transfer() then maps the type to a route. handOver reads the machine's transfer parameters again
 * from the database and passes the machine, the file (empty when receiving) and the direction to
 * the hook, whose return value becomes the result.
 */
#include "transfer/TransferDispatch.h"

#include "editor/EditorDocuments.h"
#include "i18n/Catalogue.h"
#include "machines/CurrentMachine.h"
#include "machines/TDataModule1.h"
#include "machines/TransferType.h"
#include "widgets/MessageBoxes.h"
#include "widgets/Workbench.h"

#include <QFileInfo>

// Local and network directories share one route. TransferKind::None and any value outside the
// switch give TransferRoute::None.
TransferRoute transferRouteOf(QStringView transferType)
{
    switch (transferKindOf(transferType)) {
    case TransferKind::LocalDirectory:
    case TransferKind::NetworkDirectory:
        return TransferRoute::Directory;
    case TransferKind::Ftp:
        return TransferRoute::Ftp;
    case TransferKind::Serial:
        return TransferRoute::Serial;
    case TransferKind::None:
        break;
    }
    return TransferRoute::None;
}

TransferDispatch::TransferDispatch(TDataModule1 &database, Workbench &workbench, TransferWindows windows)
    : m_database(database)
    , m_workbench(workbench)
    , m_windows(std::move(windows))
{ }

CurrentMachine *TransferDispatch::machine() const
{
    // The workbench's own machine object is returned, not a copy, so readTransferParameters in
    // handOver updates the machine the workbench holds.
    CurrentMachine &current = m_workbench.currentMachine();
    return !current.TransferType.isEmpty() ? &current : nullptr;
}

CurrentMachine *TransferDispatch::machineForButton() const
{
    // No machine at all gets a message, while a machine without a transfer type yields null with
    // no message.
    if (m_workbench.currentMachine().isEmpty()) {
        MessageBoxes::show(m_workbench.mainWindow(), T(u"Msg.Main.NoMachineSelected"));
        return nullptr;
    }
    return machine();
}

void TransferDispatch::SpeedButton4Click()
{
    if (!machineForButton()) {
        return;
    }
    const QString selected = m_workbench.selectedFile();
    if (selected.isEmpty()) {
        MessageBoxes::show(m_workbench.mainWindow(), T(u"Msg.Main.SelectToTransfer"));
        return;
    }
    // A selection that is not an existing file, such as a directory, is ignored without a message.
    if (QFileInfo(selected).isFile()) {
        transfer(selected, false);
    }
}

void TransferDispatch::SpeedButton31Click()
{
    if (!machineForButton()) {
        return;
    }
    const QString fileName = m_workbench.documents().currentFileName();
    const bool tabActive = m_workbench.documents().activeTab() != nullptr;
    if (fileName.trimmed().isEmpty() || !tabActive) {
        MessageBoxes::show(m_workbench.mainWindow(), T(u"Msg.Main.OpenToTransfer"));
        return;
    }
    // A new document's caption names no file; the file on disk is what goes.
    // A new document's caption ("New (1)") is no path, even if a file of
    // that name happens to lie in the working directory.
    if (const QFileInfo file(fileName); file.isAbsolute() && file.isFile()) {
        transfer(fileName, false);
    }
}

void TransferDispatch::SpeedButton19Click()
{
    if (machineForButton()) {
        // Receiving needs no file, only a chosen machine with a transfer type.
        transfer(QString(), true);
    }
}

bool TransferDispatch::transfer(const QString &file, bool receive)
{
    const CurrentMachine *current = machine();
    if (!current) {
        return false;
    }
    switch (transferRouteOf(current->TransferType)) {
    case TransferRoute::Directory:
        return FUNC_Transfer_LOCAL(file, receive);
    case TransferRoute::Ftp:
        return FUNC_Transfer_FTP(file, receive);
    case TransferRoute::Serial:
        return FUNC_Transfer_SERIAL232(file, receive);
    case TransferRoute::None:
        break;
    }
    return false;
}

bool TransferDispatch::FUNC_Transfer_LOCAL(const QString &file, bool receive)
{
    return handOver(m_windows.directory, file, receive);
}

bool TransferDispatch::FUNC_Transfer_FTP(const QString &file, bool receive)
{
    return handOver(m_windows.ftp, file, receive);
}

bool TransferDispatch::FUNC_Transfer_SERIAL232(const QString &file, bool receive)
{
    return handOver(m_windows.serial, file, receive);
}

bool TransferDispatch::handOver(const WindowHook &window, const QString &file, bool receive)
{
    CurrentMachine *current = machine();
    // A route whose window hook is empty ends the transfer with false and no message.
    if (!current || !window) {
        return false;
    }
    // The register may have changed since the machine was chosen, here or on
    // another workstation: the parameters are read afresh for every transfer.
    if (!m_database.readTransferParameters(*current)) {
        MessageBoxes::showStandardError(m_workbench.mainWindow(), m_database.errorString());
        return false;
    }
    // On a receive, the hook always gets an empty file name, whatever file was passed in.
    return window(*current, receive ? QString() : file, receive);
}
