/*
 * Checks a DncProfile and turns its visible texts into line bytes, and implements the DncText
 * escape notation those texts use. problem() runs its checks in a fixed order and returns the
 * first failure as a translated message. bytesBefore, bytesAfter and restartBytes go through
 * DncText::decode and fall back to empty bytes, so they only mean something once problem() has
 * passed. encode writes every byte that cannot stand as itself as an escape that decode reads
 * back.
 */
#include "dnc/DncProfile.h"

#include "base/Cp1252.h"
#include "i18n/Catalogue.h"

#include <QRegularExpression>

namespace {

// One hex digit of either case gives 0–15; anything else gives -1, which decode takes as a broken
// \x escape.
int hexValue(QChar c)
{
    if (c >= u'0' && c <= u'9') {
        return c.unicode() - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c.unicode() - u'a' + 10;
    }
    if (c >= u'A' && c <= u'F') {
        return c.unicode() - u'A' + 10;
    }
    return -1;
}

// An empty pattern means the setting is off and passes; otherwise the message names the setting
// and the pattern and adds Qt's own error text.
std::optional<QString> patternProblem(const QString &setting, const QString &pattern)
{
    if (pattern.isEmpty()) {
        return std::nullopt;
    }
    const QRegularExpression expression(pattern);
    if (!expression.isValid()) {
        return T(u"Msg.Dnc.ProfileBadPatternPrefix") + setting + T(u"Msg.Dnc.ProfileBadPatternMiddle") + pattern
            + T(u"Msg.Dnc.ProfileBadPatternSuffix") + expression.errorString();
    }
    return std::nullopt;
}

} // namespace

// The defaulted == compares every member against a freshly built profile, so a new member with a
// default initialiser is covered too.
bool DncProfile::isDefault() const
{
    return *this == DncProfile {};
}

std::optional<QString> DncProfile::problem() const
{
    // Wraps the translated setting name in the "negative" message.
    const auto negative = [](QStringView key) -> QString {
        return T(u"Msg.Dnc.ProfileNegativePrefix") + T(key) + T(u"Msg.Dnc.ProfileNegativeSuffix");
    };
    if (leaderNuls < 0) {
        return negative(u"Msg.Dnc.SettingLeader");
    }
    if (lineDelayMs < 0) {
        return negative(u"Msg.Dnc.SettingLineDelay");
    }
    // At least one byte after XOFF is required, so 0 fails here although 0 is valid for the other
    // counts.
    if (bytesAfterXoff < 1) {
        return T(u"Msg.Dnc.ProfileXoffAllowance");
    }
    if (maxLineLength < 0) {
        return negative(u"Msg.Dnc.SettingMaxLineLength");
    }
    // A silence below 100 ms, for example 50, is refused.
    if (receiveSilenceMs < 100) {
        return T(u"Msg.Dnc.ProfileSilence");
    }
    // Each text is decoded only to check it; the first broken one is reported with decode's
    // positional message.
    const std::pair<QStringView, const QString *> texts[] = {{u"Msg.Dnc.SettingTextBefore", &textBefore},
                                                             {u"Msg.Dnc.SettingTextAfter", &textAfter},
                                                             {u"Msg.Dnc.SettingRestartText", &restartText}};
    for (const auto &[key, text] : texts) {
        QString error;
        if (!DncText::decode(*text, &error)) {
            return T(u"Msg.Dnc.ProfileBadTextPrefix") + T(key) + T(u"Msg.Dnc.ProfileBadTextMiddle") + error;
        }
    }
    // Unlike the request pattern, the end pattern is compiled even when it is only blanks.
    if (auto problem = patternProblem(T(u"Msg.Dnc.SettingEndPattern"), receiveEndPattern)) {
        return problem;
    }
    // An empty request pattern: no remote requests for this machine.
    if (!requestPattern.trimmed().isEmpty()) {
        if (auto problem = patternProblem(T(u"Msg.Dnc.SettingRequestPattern"), requestPattern)) {
            return problem;
        }
    }
    // Either separator is refused on every platform.
    if (extension.contains(u'/') || extension.contains(u'\\')) {
        return T(u"Msg.Dnc.ProfileExtension");
    }
    return std::nullopt;
}

QByteArray DncProfile::bytesBefore() const
{
    // A broken escape yields empty bytes here, not an error.
    return DncText::decode(textBefore).value_or(QByteArray());
}

QByteArray DncProfile::bytesAfter() const
{
    return DncText::decode(textAfter).value_or(QByteArray());
}

QByteArray DncProfile::restartBytes() const
{
    return DncText::decode(restartText).value_or(QByteArray());
}

namespace DncText {

std::optional<QByteArray> decode(QStringView visible, QString *error)
{
    QByteArray bytes;
    bytes.reserve(visible.size());
    for (qsizetype i = 0; i < visible.size(); ++i) {
        const QChar c = visible[i];
        if (c != u'\\') {
            // Each non-backslash character is encoded on its own through Windows-1252.
            bytes.append(Cp1252::encode(QString(c)));
            continue;
        }
        // A backslash as the last character sees a null QChar, which matches no case and is
        // reported as an unknown escape.
        const QChar next = i + 1 < visible.size() ? visible[i + 1] : QChar();
        char byte = 0;
        // Counts the characters after the backslash; the loop's ++i skips the backslash itself, so
        // "\n" advances by 2 and "\x4A" by 4.
        int consumed = 1;
        switch (next.unicode()) {
        case u'0':
            byte = 0;
            break;
        case u'r':
            byte = '\r';
            break;
        case u'n':
            byte = '\n';
            break;
        case u't':
            byte = '\t';
            break;
        case u'\\':
            byte = '\\';
            break;
        case u'x': {
            const int high = i + 2 < visible.size() ? hexValue(visible[i + 2]) : -1;
            const int low = i + 3 < visible.size() ? hexValue(visible[i + 3]) : -1;
            if (high < 0 || low < 0) {
                if (error) {
                    *error = T(u"Msg.Dnc.EscapeHexPrefix") + QString::number(i + 1) + T(u"Msg.Dnc.EscapeSuffix");
                }
                return std::nullopt;
            }
            // For example, "\x4A" gives 4 * 16 + 10 = 74.
            byte = char(high * 16 + low);
            consumed = 3;
            break;
        }
        default:
            if (error) {
                *error = T(u"Msg.Dnc.EscapeUnknownPrefix") + QString::number(i + 1) + T(u"Msg.Dnc.EscapeSuffix");
            }
            return std::nullopt;
        }
        bytes.append(byte);
        i += consumed;
    }
    return bytes;
}

QString encode(QByteArrayView bytes)
{
    QString text;
    for (const char c : bytes) {
        // The cast to uchar makes bytes from 0x80 up compare as 128–255, so they reach the default
        // branch.
        const auto byte = uchar(c);
        switch (byte) {
        case 0:
            text += u"\\0";
            break;
        case '\r':
            text += u"\\r";
            break;
        case '\n':
            text += u"\\n";
            break;
        case '\t':
            text += u"\\t";
            break;
        case '\\':
            text += u"\\\\";
            break;
        default:
            // Other C0 controls and DEL become two upper-case hex digits, for example byte 5 as
            // "\x05" and byte 127 as "\x7F".
            if (byte < 0x20 || byte == 0x7F) {
                text += u"\\x" + QString::number(byte, 16).rightJustified(2, u'0').toUpper();
            } else {
                const QString decoded = Cp1252::decode(QByteArray(1, c));
                // A byte Windows-1252 leaves undefined decodes to an invisible control: written as a hex escape.
                if (decoded.at(0).unicode() >= 0x80 && decoded.at(0).unicode() < 0xA0) {
                    text += u"\\x" + QString::number(byte, 16).rightJustified(2, u'0').toUpper();
                } else {
                    text += decoded;
                }
            }
        }
    }
    return text;
}

} // namespace DncText
