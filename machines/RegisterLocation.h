#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

/// Where a machine register lives, as the settings name it: a file path (an
/// SQLite register) or a PostgreSQL connection URL
/// "postgresql://user@host:port/database".
///
/// The URL takes the libpq form without a password: libpq reads it from
/// ~/.pgpass or PGPASSWORD, so no password is ever written into the settings.
/// The host may be a Unix socket directory, percent-encoded
/// ("postgresql://user@%2Fvar%2Frun%2Fpostgresql/shop") or given as
/// "?host=/var/run/postgresql"; "sslmode", "connect_timeout" and
/// "application_name" may follow as query options.
struct RegisterLocation
{
    /// True when \a text names a server ("postgresql://" or "postgres://"),
    /// whether or not the rest is valid.
    static bool isServerAddress(QStringView text);

    /// Reads a server URL. Nothing when it is not valid; \a problemKey is then
    /// the catalogue key of the reason (a password in it, or a malformed URL).
    static std::optional<RegisterLocation> parse(const QString &url, QString *problemKey = nullptr);

    QString user; ///< empty: libpq's default (the system user)
    QString host; ///< a host name, an address or a socket directory; empty: libpq's default socket
    int port = -1; ///< -1: libpq's default (5432)
    QString database;
    /// libpq options ("key=value") beyond host, port, user and database.
    QStringList options;

    /// The URL as messages show it: never with a password.
    QString display() const;
};
