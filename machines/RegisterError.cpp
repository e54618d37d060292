/*
 * Builds register errors through named factories that fill a kind, a path, a detail and an
 * optional catalogue key, and words them only when asked. text() composes the full message for
 * each kind, while reason() gives the cause alone.
 */
#include "machines/RegisterError.h"

#include "i18n/Catalogue.h"
#include "machines/MachineMessages.h"

RegisterError::RegisterError(Kind kind, QString path, QString detail, QString reasonKey)
    : m_kind(kind)
    , m_path(std::move(path))
    , m_detail(std::move(detail))
    , m_reasonKey(std::move(reasonKey))
{ }

// The database layer's words are kept verbatim; text() returns them unchanged.
RegisterError RegisterError::layer(const QString &text)
{
    return {Kind::Layer, QString(), text};
}

RegisterError RegisterError::notConnected()
{
    return {Kind::NotConnected, QString(), QString()};
}

RegisterError RegisterError::openFailed(const QString &path, const QString &reason)
{
    return {Kind::OpenFailed, path, reason};
}

RegisterError RegisterError::openFailedFor(const QString &path, QStringView reasonKey)
{
    // Stores a catalogue key instead of a detail; it is translated only when reason() or text()
    // runs, so the message follows the language in use at that moment.
    return {Kind::OpenFailed, path, QString(), reasonKey.toString()};
}

RegisterError RegisterError::notARegister(const QString &path)
{
    return {Kind::NotARegister, path, QString()};
}

RegisterError RegisterError::notARegisterServer(const QString &location, const QString &reason)
{
    // The server flag makes text() use invalidServerDatabase with this reason; a file error names
    // only the path.
    RegisterError error {Kind::NotARegister, location, reason};
    error.m_server = true;
    return error;
}

RegisterError RegisterError::changedElsewhere(const QDateTime &changedAt)
{
    RegisterError error {Kind::ChangedElsewhere, QString(), QString()};
    error.m_changedAt = changedAt;
    return error;
}

RegisterError RegisterError::connectionLost(const QString &location)
{
    return {Kind::ConnectionLost, location, QString()};
}

RegisterError RegisterError::locked(const QString &path)
{
    return {Kind::Locked, path, QString()};
}

RegisterError RegisterError::machineGone()
{
    return {Kind::MachineGone, QString(), QString()};
}

RegisterError RegisterError::composed(const QString &text)
{
    return {Kind::Composed, QString(), text};
}

QString RegisterError::reason() const
{
    // A catalogue key wins over the detail: openFailed(path, "disk full") gives "disk full", while
    // openFailedFor gives the translated key.
    return m_reasonKey.isEmpty() ? m_detail : T(m_reasonKey);
}

QString RegisterError::text() const
{
    switch (m_kind) {
    case Kind::None:
        return QString();
    case Kind::Layer:
    case Kind::Composed:
        return m_detail;
    case Kind::NotConnected:
        return T(u"Msg.Machine.DbNotConnected");
    case Kind::OpenFailed:
        return MachineMessages::databaseOpenFailed(m_path, m_reasonKey.isEmpty() ? m_detail : T(m_reasonKey));
    case Kind::NotARegister:
        return m_server ? MachineMessages::invalidServerDatabase(m_path, m_detail)
                        : MachineMessages::invalidDatabase(m_path);
    case Kind::Locked:
        return MachineMessages::databaseLocked(m_path);
    case Kind::MachineGone:
        return T(u"Msg.Machine.NotFound");
    case Kind::ChangedElsewhere:
        return T(u"Msg.Machine.ChangedElsewhere");
    case Kind::ConnectionLost:
        return MachineMessages::connectionLost(m_path);
    }
    // Reached only for a kind outside the enumerators, since every case above returns.
    return m_detail;
}
