/*
 * Locates and loads the program's settings: chooses the settings folder, copies default settings
 * files into it when missing, and reads the two ini files into a ProgramSettings.
 * loadProgramSettings() runs the steps in a fixed order: folder, transfer file, editor file,
 * language code clean-up, help folder. Every read passes the current value as its default, so a
 * missing key keeps what the struct already held.
 */
#include "base/ProgramSettings.h"

#include "base/IniFile.h"
#include "base/SettingsKeys.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

using namespace SettingsKeys;

namespace {

QString withSlash(const QString &dir)
{
    QString path = QDir::fromNativeSeparators(dir);
    // Backslashes become slashes before the trailing slash is checked.
    if (!path.endsWith(u'/')) {
        path += u'/';
    }
    return path;
}

bool holdsSettings(const QString &dir)
{
    return QFileInfo::exists(dir + kTransferFile) || QFileInfo::exists(dir + kEditorFile);
}

/// Copies each settings file missing in \a target from \a source.
void copyMissingSettings(const QString &source, const QString &target)
{
    // Without a defaults folder a writable program directory is its own source, so there is
    // nothing to copy.
    if (source == target) {
        return;
    }
    for (QStringView name : {kTransferFile, kEditorFile}) {
        const QString from = source + name;
        const QString to = target + name;
        if (QFileInfo::exists(to) || !QFileInfo::exists(from)) {
            continue;
        }
        // QFile::copy never replaces a file: a second program starting at the
        // same moment keeps the copy that was made first.
        if (QFile::copy(from, to)) {
            // The copy is the user's to change, whatever the installed file allows.
            QFile::setPermissions(to, QFile::permissions(to) | QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
    }
}

} // namespace

QString ProgramSettings::settingsDir() const
{
    return SettingsDir.isEmpty() ? ProgramDir : SettingsDir;
}

QString ProgramSettings::transferIniPath() const
{
    return settingsDir() + kTransferFile;
}

QString ProgramSettings::editorIniPath() const
{
    return settingsDir() + kEditorFile;
}

QString userSettingsDir()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config.isEmpty() ? QString() : withSlash(config) + u"vorn-transfer/";
}

QString settingsDirFor(const QString &programDir, const QString &userDir, bool programDirWritable)
{
    const QString program = withSlash(programDir);
    // Without a "defaults" subfolder, the program directory itself supplies the default files.
    const QString defaults = QFileInfo(program + u"defaults").isDir() ? program + u"defaults/" : program;
    if (programDirWritable) {
        copyMissingSettings(defaults, program);
        return program;
    }
    if (!userDir.isEmpty()) {
        const QString user = withSlash(userDir);
        // mkpath() also succeeds when the folder already exists.
        if (QDir().mkpath(user)) {
            copyMissingSettings(defaults, user);
            // A folder left without any settings file would start the program
            // without a language; the defaults at least read well.
            if (holdsSettings(user) || !holdsSettings(defaults)) {
                return user;
            }
        }
    }
    // Reached when no user folder is named, it cannot be made, or it would hold no settings file
    // while the defaults do.
    return defaults;
}

QString settingsDirFor(const QString &programDir)
{
    return settingsDirFor(programDir, userSettingsDir(), QFileInfo(programDir).isWritable());
}

void FUNC_LeIni(ProgramSettings &settings)
{
    const IniFile ini(settings.transferIniPath());
    settings.DatabasePath = ini.readString(kDatabaseSection, kValue, settings.DatabasePath);
    settings.LogoPath = ini.readString(kLogoSection, kLogoAddress, settings.LogoPath);
    settings.LanguageCode = ini.readString(kLanguageSection, kValue, settings.LanguageCode);
}

void FUNC_LeIni_CNC(ProgramSettings &settings)
{
    if (!QFileInfo::exists(settings.editorIniPath())) {
        return;
    }
    const IniFile ini(settings.editorIniPath());
    for (std::size_t i = 0; i < kColourSections.size(); ++i) {
        // kColourSections and GCodeColours both have 22 entries, so each index pairs a section
        // with its colour.
        settings.GCodeColours[i] = ini.readInteger(kColourSections[i], kColourValue, settings.GCodeColours[i]);
    }
    settings.EditorFontName = ini.readString(kFontSection, kFontName, settings.EditorFontName);
    settings.EditorFontSize = ini.readInteger(kFontSection, kFontSize, settings.EditorFontSize);
}

QString helpDirFor(const QString &programDir, const QString &languageCode)
{
    return programDir + u"Help/" + languageCode + u'/';
}

ProgramSettings loadProgramSettings(const QString &programDir)
{
    ProgramSettings settings;
    settings.ProgramDir = withSlash(programDir);
    // SettingsDir is set only when it differs, so an empty SettingsDir keeps meaning ProgramDir.
    if (const QString dir = settingsDirFor(settings.ProgramDir); dir != settings.ProgramDir) {
        settings.SettingsDir = dir;
    }
    // Clearing the logo path first means a file without the key leaves no logo.
    settings.LogoPath.clear();
    FUNC_LeIni(settings);
    FUNC_LeIni_CNC(settings);
    // The code is normalised before the help folder is built from it, so "PTBR" leads to
    // "Help/PT-BR/".
    if (settings.LanguageCode == u"PTBR") {
        settings.LanguageCode = QStringLiteral("PT-BR");
    }
    // Help pages always come from the program directory, even when the settings live in the user's
    // folder.
    settings.HelpDir = helpDirFor(settings.ProgramDir, settings.LanguageCode);
    settings.DecimalPoint = u'.';
    return settings;
}
