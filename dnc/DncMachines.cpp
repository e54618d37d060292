/*
 * Picks the serial machines out of the register, finds one by its number, and builds the
 * DncLineSetup a DNC line runs with. lineSetup builds it from the register and setupFor from a
 * machine a window already holds. Each function that can fail returns false or nothing and writes
 * the reason to error when error is not null.
 */
#include "dnc/DncMachines.h"

#include "dnc/DncProfileStore.h"
#include "i18n/Catalogue.h"
#include "machines/TDataModule1.h"
#include "machines/TransferType.h"
#include "transfer/SerialWindowSettings.h"

namespace DncMachines {

bool serialMachines(TDataModule1 &database, QList<MachineRow> &rows, QString *error)
{
    // Reads into a separate list, so rows keeps its old content when the select fails.
    QList<MachineRow> all;
    if (!database.selectAllMachines(all)) {
        if (error) {
            *error = database.errorString();
        }
        return false;
    }
    rows.clear();
    for (const MachineRow &row : all) {
        // Keeps only rows whose transfer type maps to the serial kind, in the order the select
        // returned them.
        if (transferKindOf(row.TransferType) == TransferKind::Serial) {
            rows.append(row);
        }
    }
    return true;
}

std::optional<MachineRow> findByNumber(const QList<MachineRow> &rows, const QString &number, QString *error)
{
    // Both sides are trimmed, so " M1 " matches a row numbered "M1".
    const QString wanted = number.trimmed();
    QList<MachineRow> exact;
    QList<MachineRow> folded;
    for (const MachineRow &row : rows) {
        // Exact matches are kept apart from case-folded ones, and any exact match hides every
        // folded one. For example, wanting "m1" with rows "M1" and "m1" gives "m1". Two exact
        // matches, or no exact and two folded, are ambiguous.
        if (row.Number.trimmed() == wanted) {
            exact.append(row);
        } else if (row.Number.trimmed().compare(wanted, Qt::CaseInsensitive) == 0) {
            folded.append(row);
        }
    }
    const QList<MachineRow> &found = exact.isEmpty() ? folded : exact;
    if (found.size() == 1) {
        return found.front();
    }
    // Zero candidates give the unknown message and several give the ambiguous one; both quote the
    // trimmed number.
    if (error) {
        *error = (found.isEmpty() ? T(u"Msg.Dnc.MachineUnknownPrefix") : T(u"Msg.Dnc.MachineAmbiguousPrefix")) + wanted
            + T(u"Msg.Dnc.MachineSuffix");
    }
    return std::nullopt;
}

std::optional<DncLineSetup> lineSetup(TDataModule1 &database, const MachineRow &row, const QString &transferIniPath,
                                      QString *error)
{
    // Writes the text to error when one is given and yields nothing, so every early return below
    // has the same shape.
    const auto fail = [error](const QString &text) -> std::optional<DncLineSetup> {
        if (error) {
            *error = text;
        }
        return std::nullopt;
    };
    std::optional<SerialParameters> serial;
    // A false return means the query itself failed; true with an empty serial means the machine
    // has no serial parameters.
    if (!database.selectSerialParameters(row.Id, serial)) {
        return fail(database.errorString());
    }
    if (!serial) {
        return fail(T(u"Msg.Dnc.NoSerialParametersPrefix") + row.Number + T(u"Msg.Dnc.MachineSuffix"));
    }
    QString codeError;
    // codeError receives the reason when a stored code lies outside its table.
    const std::optional<SerialPortSettings> port = SerialPortSettings::fromCodes(
        serial->Port, serial->Speed, serial->DataBits, serial->Parity, serial->StopBits, serial->Flow, &codeError);
    if (!port) {
        return fail(T(u"Msg.Dnc.MachinePrefix") + row.Number + u": " + codeError);
    }
    DncLineSetup setup;
    setup.port = *port;
    setup.devicePath = SerialPortSettings::devicePath(serial->Port, transferIniPath);
    // load gives the default profile for a machine without a row, so only a database failure stops
    // here.
    DncProfileStore profiles(database);
    if (!profiles.load(row.Id, setup.profile)) {
        return fail(profiles.errorString());
    }
    setup.machine = currentMachineFromRow(row);
    setup.programDir = setup.machine.ProgramsDir;
    return setup;
}

DncLineSetup setupFor(const CurrentMachine &machine, const DncProfile &profile, const QString &transferIniPath)
{
    // Cannot fail: the port comes from SerialWindowSettings::apply, so the line uses the same
    // values a serial window would.
    SerialWindowSettings settings;
    settings.apply(machine);
    DncLineSetup setup;
    setup.port = settings.port;
    setup.devicePath = SerialPortSettings::devicePath(settings.port.portName, transferIniPath);
    setup.profile = profile;
    setup.programDir = machine.ProgramsDir;
    setup.machine = machine;
    return setup;
}

} // namespace DncMachines
