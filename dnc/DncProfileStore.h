#pragma once

#include "dnc/DncProfile.h"
#include "machines/RegisterError.h"

class TDataModule1;

/// The statements of the DNC line profiles (VORN_DNC, one row per machine,
/// keyed by ID_MAQUINA), run on the register's connection with its lock
/// waits and failure reports; values are always bound.
class DncProfileStore
{
public:
    explicit DncProfileStore(TDataModule1 &database)
        : m_database(database)
    { }

    /// The profile of machine \a machineId; the default profile when the
    /// machine has no row. A stored code outside its list reads as its default.
    bool load(qint64 machineId, DncProfile &profile);
    /// Writes \a profile as the machine's row, updated or inserted, in one transaction.
    bool save(qint64 machineId, const DncProfile &profile);
    /// The statements of a profile saved with its machine, run inside the
    /// machine's save transaction (TDataModule1::AlongsideRows): the
    /// machine's row is updated; a machine without one gets a row only when
    /// \a profile is not the default, which it has without a row.
    bool writeWithMachine(qint64 machineId, const DncProfile &profile);

    const RegisterError &error() const;
    QString errorString() const { return error().text(); }

private:
    /// Updates the machine's row, else inserts one (unless the profile is the
    /// default and \a insertDefault is false); inside a transaction.
    bool writeRow(qint64 machineId, const DncProfile &profile, bool insertDefault);

    TDataModule1 &m_database;
};
