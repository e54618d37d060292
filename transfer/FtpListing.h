#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringView>

#include <optional>

/// One entry of an FTP directory listing.
struct FtpListEntry
{
    QString name; ///< for showing: the name's bytes read as UTF-8 when they are valid UTF-8, else as Windows-1252
    QByteArray rawName; ///< the name exactly as the server sent it: what goes back in RETR, STOR and DELE
    bool isFile = false; ///< false for directories, links and devices
    qint64 size = 0; ///< in bytes
    /// Unix, MS-DOS and OS-9 lines give the server's clock reading (local
    /// time); MLSD facts and EPLF give an instant (UTC). Invalid when the
    /// server gives none that makes sense.
    QDateTime modified;
};

/// Parses one line of a LIST reply: Unix "ls -l" lines, MS-DOS/IIS lines
/// ("07-20-26  09:52AM  <DIR>  name"), OS-9 lines, MLSD-style facts
/// ("type=file;size=993;modify=19980218161629; NAME", times in UTC) and EPLF
/// ("+i8388621.48594,m825718503,r,s280,\tNAME", times in seconds since 1970 UTC).
/// Header and summary lines ("total 0", column titles) give nothing.
/// \a today places Unix dates that carry a time instead of a year. The raw
/// name of an entry parsed from text is its UTF-8 form.
std::optional<FtpListEntry> parseFtpListLine(QStringView line, QDate today = QDate::currentDate());

/// Every entry of a whole LIST reply, in the order the server sent them.
/// Each name keeps the server's bytes (rawName) and is shown decoded by FtpDisplayName().
QList<FtpListEntry> parseFtpListing(const QByteArray &listing, QDate today = QDate::currentDate());

/// A name as the server's bytes, for showing: UTF-8 when the bytes are valid
/// UTF-8, otherwise Windows-1252 (the code page of older controllers).
QString FtpDisplayName(const QByteArray &raw);

/// The listing's size column: whole kilobytes, rounded down, then " KB" (1023 → "0 KB").
QString FtpSizeText(qint64 bytes);

/// The listing's date column: short date and long time of \a locale, without
/// a time zone; an instant (UTC) is shown in local time; empty for an invalid time.
QString FtpDateText(const QDateTime &modified, const QLocale &locale = QLocale::system());
