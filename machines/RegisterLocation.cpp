/*
 * Turns a PostgreSQL URL from the settings into a RegisterLocation and back. parse() matches the
 * whole trimmed URL against one pattern, percent-decodes user, host and database, then lets the
 * query options override or extend those parts. A password is refused wherever it appears. Every
 * refusal goes through refuse(), which stores a catalogue key rather than a text, and display()
 * writes the fields back into URL form.
 */
#include "machines/RegisterLocation.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

constexpr QStringView kBadAddress = u"Msg.Machine.DbAddressInvalid";
constexpr QStringView kHasPassword = u"Msg.Machine.DbAddressHasPassword";

// problemKey may be null; either way the result is empty, so each refusal is a single return.
std::optional<RegisterLocation> refuse(QString *problemKey, QStringView key)
{
    if (problemKey) {
        *problemKey = key.toString();
    }
    return std::nullopt;
}

QString decoded(QStringView text)
{
    return QUrl::fromPercentEncoding(text.toUtf8());
}

/// A host as the URL writes it: IPv6 addresses in brackets, a socket directory percent-encoded.
QString encodedHost(const QString &host)
{
    // A colon in a host that is not a directory marks an IPv6 address: "::1" becomes "[::1]".
    if (host.contains(u':') && !host.startsWith(u'/')) {
        return u'[' + host + u']';
    }
    // A socket directory such as "/var/run/postgresql" becomes "%2Fvar%2Frun%2Fpostgresql", which
    // parse() reads back as a bare host.
    return QString::fromUtf8(QUrl::toPercentEncoding(host, QByteArrayLiteral("-._~")));
}

} // namespace

bool RegisterLocation::isServerAddress(QStringView text)
{
    const QStringView trimmed = text.trimmed();
    return trimmed.startsWith(u"postgresql://", Qt::CaseInsensitive)
        || trimmed.startsWith(u"postgres://", Qt::CaseInsensitive);
}

std::optional<RegisterLocation> RegisterLocation::parse(const QString &url, QString *problemKey)
{
    // scheme :// [user [: password] @] [host] [: port] / database [? options]
    static const QRegularExpression form(
        QStringLiteral(
            R"(^(?:postgresql|postgres)://(?:([^:@/?]*)(:[^@/?]*)?@)?(\[[^\]/?]*\]|[^:/?\[\]]*)(?::(\d{1,5}))?/([^/?]+)(?:\?(.*))?$)"),
        QRegularExpression::CaseInsensitiveOption);
    // Groups: 1 user, 2 colon and password, 3 host (bracketed or bare), 4 port of up to five
    // digits, 5 database, 6 query.
    const QRegularExpressionMatch match = form.match(url.trimmed());
    if (!match.hasMatch()) {
        // A password is refused for what it is, even in an otherwise broken URL.
        static const QRegularExpression password(QStringLiteral(R"(^[a-z]+://[^@/?]*:[^@/?]*@)"),
                                                 QRegularExpression::CaseInsensitiveOption);
        // The looser pattern looks only for "user:secret@" after any scheme, so a malformed URL
        // that carries a password still reports the password key.
        return refuse(problemKey, password.match(url.trimmed()).hasMatch() ? kHasPassword : kBadAddress);
    }
    // The group includes the colon, so even the empty password of "user:@host" is refused.
    if (match.capturedLength(2) > 0) {
        return refuse(problemKey, kHasPassword);
    }
    RegisterLocation location;
    location.user = decoded(match.capturedView(1));
    QString host = match.captured(3);
    if (host.startsWith(u'[')) {
        host = host.mid(1, host.size() - 2);
    }
    location.host = decoded(host);
    if (match.capturedLength(4) > 0) {
        // Five digits can still be out of range: "99999" and "0" are both refused.
        location.port = match.captured(4).toInt();
        if (location.port < 1 || location.port > 65535) {
            return refuse(problemKey, kBadAddress);
        }
    }
    location.database = decoded(match.capturedView(5));
    const QString query = match.captured(6);
    for (const QString &pair : query.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = pair.indexOf(u'=');
        // Each piece left after skipping empty ones must have a non-empty key before "=": "=x" and
        // "flag" are refused.
        if (equals <= 0) {
            return refuse(problemKey, kBadAddress);
        }
        const QString key = decoded(QStringView(pair).left(equals));
        const QString value = decoded(QStringView(pair).mid(equals + 1));
        if (key == u"password") {
            return refuse(problemKey, kHasPassword);
        }
        if (key == u"host") {
            location.host = value;
        } else if (key == u"port") {
            bool isNumber = false;
            location.port = value.toInt(&isNumber);
            if (!isNumber || location.port < 1 || location.port > 65535) {
                return refuse(problemKey, kBadAddress);
            }
        } else if (key == u"user") {
            location.user = value;
        } else if (key == u"dbname") {
            location.database = value;
        } else if (key == u"sslmode" || key == u"connect_timeout" || key == u"application_name") {
            // No blank, quote or semicolon: the driver joins the options with ";".
            static const QRegularExpression plain(QStringLiteral(R"(^[A-Za-z0-9_.\-]+$)"));
            if (!plain.match(value).hasMatch()) {
                return refuse(problemKey, kBadAddress);
            }
            location.options.append(key + u'=' + value);
        } else {
            // Any key other than these seven is refused, whether or not libpq knows it.
            return refuse(problemKey, kBadAddress);
        }
    }
    // Checked after the options because "?dbname=" can empty a database the path gave.
    if (location.database.isEmpty()) {
        return refuse(problemKey, kBadAddress);
    }
    return location;
}

QString RegisterLocation::display() const
{
    QString text = QStringLiteral("postgresql://");
    if (!user.isEmpty()) {
        text += QString::fromUtf8(QUrl::toPercentEncoding(user)) + u'@';
    }
    text += encodedHost(host);
    if (port > 0) {
        text += u':' + QString::number(port);
    }
    text += u'/' + QString::fromUtf8(QUrl::toPercentEncoding(database));
    if (!options.isEmpty()) {
        text += u'?' + options.join(u'&');
    }
    return text;
}
