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

    const RegisterError &error() const;
    QString errorString() const { return error().text(); }

private:
    TDataModule1 &m_database;
};
