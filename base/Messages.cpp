#include "base/Messages.h"

#include "base/IniFile.h"
#include "i18n/Catalogue.h"

namespace Messages {

QString noOpenFile(const QString &functionName)
{
    return T(u"Msg.Main.NoOpenFile") + functionName + u"\".";
}

QString newDocumentName(int number)
{
    return T(u"Msg.Main.New") + u'(' + QString::number(number) + u')';
}

QString unableToWrite(const IniFile &ini)
{
    const QString first = Catalogue::current().format(u"Msg.Settings.UnableToWrite", ini.path());
    if (ini.failure() == IniFile::Failure::NotStorable) {
        // A line break in the value would break the message too: show it as a symbol.
        QString value = ini.refusedValue();
        value.replace(u'\r', QChar(0x240D)).replace(u'\n', QChar(0x240A));
        return first + u'\n' + Catalogue::current().format(u"Msg.Settings.ValueNotStorable", value);
    }
    return ini.errorString().isEmpty() ? first : first + u'\n' + ini.errorString();
}

} // namespace Messages
