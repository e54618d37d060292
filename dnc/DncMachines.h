#pragma once

#include "dnc/DncSession.h"
#include "machines/MachineRow.h"

#include <QList>
#include <QString>

#include <optional>

class TDataModule1;

/// The serial machines of the register as the DNC core runs them.
namespace DncMachines {

/// Every machine of type "SERIAL232", ordered by number.
bool serialMachines(TDataModule1 &database, QList<MachineRow> &rows, QString *error);

/// The machine numbered \a number among \a rows: the exact number, else the
/// only one that differs in case. Nothing, with \a error, when none or several fit.
std::optional<MachineRow> findByNumber(const QList<MachineRow> &rows, const QString &number, QString *error);

/// The line of machine \a row: its serial codes (a machine without them, or
/// with a code outside its table, gives nothing and \a error), its device
/// from the COMPORTS section of \a transferIniPath, its profile and its
/// program directory.
std::optional<DncLineSetup> lineSetup(TDataModule1 &database, const MachineRow &row, const QString &transferIniPath,
                                      QString *error);

/// The line of the machine a window has chosen: \a machine as the transfer
/// dispatch filled it (port name and codes as text, applied exactly as the
/// serial windows apply them), its \a profile (DncProfileStore::load) and the
/// device from the COMPORTS section of \a transferIniPath.
DncLineSetup setupFor(const CurrentMachine &machine, const DncProfile &profile, const QString &transferIniPath);

} // namespace DncMachines
