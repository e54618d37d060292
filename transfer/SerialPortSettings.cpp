/*
 * Turns a machine's stored setting codes into QSerialPort settings, refusing any code outside its
 * table with a translated message naming the setting, and reads back the settings an open port
 * runs with. From those settings it derives line timing: the bits one character takes, how many
 * characters fit in a span of milliseconds and how long a number of characters takes. It also maps
 * a stored "COMn" name to a device, first through the settings file's port section and then by a
 * platform default.
 */
#include "transfer/SerialPortSettings.h"

#include "base/IniFile.h"
#include "base/SettingsKeys.h"
#include "i18n/Catalogue.h"

#include <algorithm>
#include <cmath>

namespace {

// The message is the translated prefix, the setting's name, a space and the refused code, closed
// by a quote and a full stop.
QString invalidCode(const QString &setting, int code)
{
    return T(u"Msg.Machine.PortCodeInvalidPrefix") + setting + u' ' + QString::number(code) + u"\".";
}

} // namespace

std::optional<SerialPortSettings> SerialPortSettings::fromCodes(const QString &portName, int speed, int dataBits,
                                                                int parity, int stopBits, int flow, QString *error)
{
    using namespace SerialCodes;
    // The text is written only when the caller passed an error pointer; returning nullopt lets
    // each check end the function in one line.
    const auto refuse = [error](const QString &text) {
        if (error) {
            *error = text;
        }
        return std::nullopt;
    };
    SerialPortSettings settings;
    settings.portName = portName;
    // A 0 from the speed table is taken as an unknown speed code.
    settings.baudRate = SerialCodes::baudRate(speed);
    if (settings.baudRate == 0) {
        return refuse(invalidCode(speedName(), speed));
    }
    if (SerialCodes::dataBits(dataBits) == 0) {
        return refuse(invalidCode(dataBitsName(), dataBits));
    }
    // The table gives the bit count itself, which casts straight to QSerialPort::DataBits (Data5
    // to Data8 are 5 to 8).
    settings.dataBits = QSerialPort::DataBits(SerialCodes::dataBits(dataBits));
    if (!isParityCode(parity)) {
        return refuse(invalidCode(parityName(), parity));
    }
    // isParityCode has vetted the code before this cast.
    switch (SerialParity(parity)) {
    case SerialParity::Even:
        settings.parity = QSerialPort::EvenParity;
        break;
    case SerialParity::Mark:
        settings.parity = QSerialPort::MarkParity;
        break;
    case SerialParity::None:
        settings.parity = QSerialPort::NoParity;
        break;
    case SerialParity::Odd:
        settings.parity = QSerialPort::OddParity;
        break;
    case SerialParity::Space:
        settings.parity = QSerialPort::SpaceParity;
        break;
    }
    if (!isStopBitsCode(stopBits)) {
        return refuse(invalidCode(stopBitsName(), stopBits));
    }
    switch (SerialStopBits(stopBits)) {
    case SerialStopBits::OneAndHalf:
        settings.stopBits = QSerialPort::OneAndHalfStop;
        break;
    case SerialStopBits::One:
        settings.stopBits = QSerialPort::OneStop;
        break;
    case SerialStopBits::Two:
        settings.stopBits = QSerialPort::TwoStop;
        break;
    }
    if (!isFlowCode(flow)) {
        return refuse(invalidCode(flowName(), flow));
    }
    // Flow stays the stored enum; no QSerialPort flow setting is chosen here.
    settings.flow = SerialFlow(flow);
    return settings;
}

// Only the output speed is read, and flow keeps its default None.
SerialPortSettings SerialPortSettings::ofPort(const QSerialPort &port)
{
    SerialPortSettings settings;
    settings.portName = port.portName();
    settings.baudRate = port.baudRate(QSerialPort::Output);
    settings.dataBits = port.dataBits();
    settings.parity = port.parity();
    settings.stopBits = port.stopBits();
    return settings;
}

// For example, 8 data bits, no parity and one stop bit give 1 + 8 + 0 + 1 = 10; 7 data bits, even
// parity and two stop bits give 1 + 7 + 1 + 2 = 11.
double SerialPortSettings::bitsPerCharacter() const
{
    double stop = 1.0;
    if (stopBits == QSerialPort::OneAndHalfStop) {
        stop = 1.5;
    } else if (stopBits == QSerialPort::TwoStop) {
        stop = 2.0;
    }
    // A value outside Data5 to Data8, such as UnknownDataBits, counts as 8.
    const int data = dataBits >= QSerialPort::Data5 && dataBits <= QSerialPort::Data8 ? int(dataBits) : 8;
    return 1.0 + data + (parity == QSerialPort::NoParity ? 0.0 : 1.0) + stop;
}

qint64 SerialPortSettings::charactersIn(qint64 milliseconds, qint64 minimum) const
{
    // Without a speed the rate is 0 and only minimum comes back. At 9600 baud and 10 bits a
    // character the rate is 960 a second, so 250 ms gives 240; the product is truncated.
    const double perSecond = baudRate > 0 ? double(baudRate) / bitsPerCharacter() : 0.0;
    return std::max(minimum, qint64(perSecond * double(milliseconds) / 1000.0));
}

qint64 SerialPortSettings::lineTime(qint64 characters) const
{
    if (baudRate <= 0) {
        return 0;
    }
    // Rounded up: 240 characters at 10 bits and 9600 baud take 250 ms, while 1 character takes
    // 1.04 ms and gives 2.
    return qint64(std::ceil(double(characters) * bitsPerCharacter() * 1000.0 / double(baudRate)));
}

QString SerialPortSettings::devicePath(const QString &portName, const QString &transferIniPath)
{
    const QString name = portName.trimmed();
    bool isNumber = false;
    // Only "COM" in any case followed by an integer of at least 1 is mapped; "COM0", "COMX" or
    // "/dev/ttyUSB0" come back as given, trimmed.
    const int number = name.startsWith(u"COM", Qt::CaseInsensitive) ? name.mid(3).toInt(&isNumber) : 0;
    if (!isNumber || number < 1) {
        return name;
    }
    // The key is rebuilt in upper case without leading zeros, so " com03 " looks up "COM3".
    const QString key = u"COM" + QString::number(number);
    const QString mapped = IniFile(transferIniPath).readString(SettingsKeys::kComPortsSection, key, QString());
    // An empty value in the file counts as no mapping.
    if (!mapped.isEmpty()) {
        return mapped;
    }
#ifdef Q_OS_WIN
    return key;
#else
    // For example, COM1 becomes /dev/ttyS0.
    return u"/dev/ttyS" + QString::number(number - 1);
#endif
}

// These names also fill the refusal messages of fromCodes().
QString SerialPortSettings::speedName()
{
    return T(u"Msg.Machine.SettingSpeed");
}

QString SerialPortSettings::dataBitsName()
{
    return T(u"Msg.Machine.SettingDataBits");
}

QString SerialPortSettings::parityName()
{
    return T(u"Msg.Machine.SettingParity");
}

QString SerialPortSettings::stopBitsName()
{
    return T(u"Msg.Machine.SettingStopBits");
}

QString SerialPortSettings::flowName()
{
    return T(u"Msg.Machine.SettingFlowControl");
}
