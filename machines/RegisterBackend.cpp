/*
 * Picks the engine backend for a register location and holds the two helpers that do not depend on
 * the engine: identifier quoting and case folding.
 */
#include "machines/RegisterBackend.h"

#include "machines/PostgresBackend.h"
#include "machines/RegisterLocation.h"
#include "machines/SqliteBackend.h"

RegisterBackend::~RegisterBackend() = default;

std::unique_ptr<RegisterBackend> RegisterBackend::forLocation(QStringView location)
{
    // Any location that isServerAddress rejects is treated as a file path and gets the SQLite
    // backend.
    return create(RegisterLocation::isServerAddress(location) ? Kind::Postgres : Kind::Sqlite);
}

std::unique_ptr<RegisterBackend> RegisterBackend::create(Kind kind)
{
    if (kind == Kind::Postgres) {
        return std::make_unique<PostgresBackend>();
    }
    return std::make_unique<SqliteBackend>();
}

QString RegisterBackend::quoted(QStringView identifier)
{
    QString name = identifier.toString();
    // Doubling each embedded quote keeps the name a single identifier: a"b becomes "a""b".
    name.replace(u'"', QStringLiteral("\"\""));
    return u'"' + name + u'"';
}

QString RegisterBackend::foldCase(QStringView text)
{
    return text.toString().normalized(QString::NormalizationForm_C).toCaseFolded();
}
