/*
 * Reads and writes the single DNC profile row a machine may have. load fills a profile from the
 * row's columns by position, with defaults for a missing row and for out-of-range codes. save and
 * writeWithMachine share writeRow, which tries an UPDATE and falls back to an INSERT when no row
 * was touched. save runs in its own transaction and always leaves a row. writeWithMachine runs in
 * the caller's transaction and leaves a machine without a row when its profile is the default.
 */
#include "dnc/DncProfileStore.h"

#include "machines/MachineSchema.h"
#include "machines/TDataModule1.h"

using namespace MachineSchema;

namespace {

// Turns a stored code into the enum; a non-integer, a negative value or one above last gives
// fallback. For example, end-of-block 7, with last Cr = 4, reads as CrBeforeBareLf.
template<typename Enum> Enum enumOf(const QVariant &value, Enum last, Enum fallback)
{
    bool ok = false;
    const int code = value.toInt(&ok);
    return ok && code >= 0 && code <= int(last) ? Enum(code) : fallback;
}

} // namespace

// The error is the one the shared connection recorded for the last statement.
const RegisterError &DncProfileStore::error() const
{
    return m_database.error();
}

bool DncProfileStore::load(qint64 machineId, DncProfile &profile)
{
    // Resetting first means that a failed query and a missing row both leave profile at its
    // defaults.
    profile = DncProfile {};
    QSqlQuery query = m_database.newQuery();
    if (!m_database.runStatement(query,
                                 statement({u"SELECT * FROM ", q(kDncTable), u" WHERE ", q(kIdMaquina), u" = ?"}),
                                 {machineId}, false)) {
        return false;
    }
    // No row means the default profile and success.
    if (!query.next()) {
        return true;
    }
    // Used only as the fallback for the enum codes.
    const DncProfile defaults;
    // SELECT * is read by DncPos positions, so the table's column order must match DncPos. Numeric
    // values are taken without range checks, and problem() is where a bad one shows.
    profile.leaderNuls = query.value(DncPos::LeaderNuls).toInt();
    profile.textBefore = query.value(DncPos::TextBefore).toString();
    profile.textAfter = query.value(DncPos::TextAfter).toString();
    profile.endOfBlock = enumOf(query.value(DncPos::EndOfBlock), DncEndOfBlock::Cr, defaults.endOfBlock);
    profile.lineDelayMs = query.value(DncPos::LineDelay).toInt();
    profile.bytesAfterXoff = query.value(DncPos::BytesAfterXoff).toInt();
    // Any nonzero value counts as drip-feed on.
    profile.dripFeed = query.value(DncPos::DripFeed).toInt() != 0;
    profile.characterSet
        = enumOf(query.value(DncPos::CharacterSet), DncCharacterSet::Iso840LowerCase, defaults.characterSet);
    profile.maxLineLength = query.value(DncPos::MaxLineLength).toInt();
    profile.receiveSilenceMs = query.value(DncPos::SilenceMs).toInt();
    profile.receiveEndPattern = query.value(DncPos::EndPattern).toString();
    // Read as stored: a stored empty pattern turns requests off, and the default pattern applies
    // only when there is no row.
    profile.requestPattern = query.value(DncPos::RequestPattern).toString();
    profile.restartText = query.value(DncPos::RestartText).toString();
    profile.receiveNaming
        = enumOf(query.value(DncPos::ReceiveNaming), DncReceiveNaming::DateTime, defaults.receiveNaming);
    profile.extension = query.value(DncPos::Extension).toString();
    return true;
}

bool DncProfileStore::save(qint64 machineId, const DncProfile &profile)
{
    // insertDefault is true, so even a default profile gets a row here.
    return m_database.inTransaction([&] { return writeRow(machineId, profile, true); });
}

bool DncProfileStore::writeWithMachine(qint64 machineId, const DncProfile &profile)
{
    // Has no transaction of its own; it relies on the machine's save transaction around it.
    return writeRow(machineId, profile, false);
}

bool DncProfileStore::writeRow(qint64 machineId, const DncProfile &profile, bool insertDefault)
{
    // The order must match the SET list of the update and the INSERT columns after the id. Enums
    // are stored as their ints and dripFeed as 1 or 0.
    const QVariantList values = {profile.leaderNuls,
                                 textValue(profile.textBefore),
                                 textValue(profile.textAfter),
                                 int(profile.endOfBlock),
                                 profile.lineDelayMs,
                                 profile.bytesAfterXoff,
                                 profile.dripFeed ? 1 : 0,
                                 int(profile.characterSet),
                                 profile.maxLineLength,
                                 profile.receiveSilenceMs,
                                 textValue(profile.receiveEndPattern),
                                 textValue(profile.requestPattern),
                                 textValue(profile.restartText),
                                 int(profile.receiveNaming),
                                 textValue(profile.extension)};
    QSqlQuery update = m_database.newQuery();
    // The values are bound in SET order, with the machine id last for the WHERE.
    const QString updateStatement = statement(
        {u"UPDATE ", q(kDncTable),          u" SET ",       q(kDncNulosInicio),   u" = ?, ", q(kDncTextoInicio),
         u" = ?, ",  q(kDncTextoFim),       u" = ?, ",      q(kDncFimBloco),      u" = ?, ", q(kDncAtrasoLinha),
         u" = ?, ",  q(kDncBytesAposXoff),  u" = ?, ",      q(kDncGotejamento),   u" = ?, ", q(kDncCaracteres),
         u" = ?, ",  q(kDncComprimentoMax), u" = ?, ",      q(kDncSilencioMs),    u" = ?, ", q(kDncPadraoFim),
         u" = ?, ",  q(kDncPadraoPedido),   u" = ?, ",      q(kDncTextoReinicio), u" = ?, ", q(kDncNomeRecebido),
         u" = ?, ",  q(kDncExtensao),       u" = ? WHERE ", q(kIdMaquina),        u" = ?"});
    if (!m_database.runStatement(update, updateStatement, values + QVariantList {machineId}, true)) {
        return false;
    }
    // No insert follows when the update touched a row, or when a default profile may stay without
    // one. For example, writeWithMachine for a new machine with a default profile writes nothing,
    // while save for it inserts.
    if (update.numRowsAffected() > 0 || (!insertDefault && profile.isDefault())) {
        return true;
    }
    QSqlQuery insert = m_database.newQuery();
    // Sixteen placeholders: the machine id followed by the 15 values.
    const QString insertStatement = statement({u"INSERT INTO ",
                                               q(kDncTable),
                                               u" (",
                                               q(kIdMaquina),
                                               u", ",
                                               q(kDncNulosInicio),
                                               u", ",
                                               q(kDncTextoInicio),
                                               u", ",
                                               q(kDncTextoFim),
                                               u", ",
                                               q(kDncFimBloco),
                                               u", ",
                                               q(kDncAtrasoLinha),
                                               u", ",
                                               q(kDncBytesAposXoff),
                                               u", ",
                                               q(kDncGotejamento),
                                               u", ",
                                               q(kDncCaracteres),
                                               u", ",
                                               q(kDncComprimentoMax),
                                               u", ",
                                               q(kDncSilencioMs),
                                               u", ",
                                               q(kDncPadraoFim),
                                               u", ",
                                               q(kDncPadraoPedido),
                                               u", ",
                                               q(kDncTextoReinicio),
                                               u", ",
                                               q(kDncNomeRecebido),
                                               u", ",
                                               q(kDncExtensao),
                                               u") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"});
    // The id comes first here, the reverse of the update's binding.
    return m_database.runStatement(insert, insertStatement, QVariantList {machineId} + values, true);
}
