#pragma once

#include <QString>

#include <array>

/// The process-wide settings values, loaded once at start-up from the two
/// settings files next to the executable (or, for an installed program, in the
/// user's own folder: see settingsDirFor). Before loading every text is empty
/// and every number 0; a missing key leaves its value as it was.
struct ProgramSettings
{
    QString ProgramDir; ///< directory of the executable, ending in "/"
    /// Where the settings files lie and a fresh installation makes its register,
    /// ending in "/", when that is not ProgramDir; empty for ProgramDir itself.
    QString SettingsDir;
    QString DatabasePath; ///< machine register: a database file, or a postgresql:// URL
    QString LanguageCode; ///< "PT-BR", "EN" or "ES"
    QString HelpDir; ///< ProgramDir + "Help/" + LanguageCode + "/"
    QString LogoPath;
    std::array<qint32, 22> GCodeColours {}; ///< Windows colour values 0x00BBGGRR
    QString EditorFontName;
    int EditorFontSize = 0;
    QChar DecimalPoint;

    /// SettingsDir, or ProgramDir when SettingsDir is empty.
    QString settingsDir() const;
    QString transferIniPath() const;
    QString editorIniPath() const;
};

/// The user's own folder for the settings of an installed program,
/// $XDG_CONFIG_HOME/vorn-transfer/ (normally ~/.config/vorn-transfer/), or an
/// empty text when the system names none.
QString userSettingsDir();

/// The folder in which the program in \a programDir keeps its two settings
/// files and makes a fresh installation's register, ending in "/".
///
/// A writable program directory (a build tree, a copy the user owns) keeps
/// everything next to the executable: \a programDir. An installed one that
/// users cannot write keeps only the help pages and the default settings, and
/// the settings go to \a userDir. Either way a settings file missing in the
/// chosen folder is first copied from \a programDir + "defaults/" (or, without
/// that folder, from \a programDir itself); a file already there is never
/// replaced. When \a userDir is needed but cannot be made, or is left without
/// either settings file, the defaults' own folder is returned: the program
/// starts with the default settings, and saving them reports the file it could
/// not write.
QString settingsDirFor(const QString &programDir, const QString &userDir, bool programDirWritable);

/// settingsDirFor() for the running program: \a programDir's writability as
/// the system reports it for this user, and userSettingsDir().
QString settingsDirFor(const QString &programDir);

/// Reads VORNTransfer.ini into DatabasePath, LogoPath and LanguageCode.
void FUNC_LeIni(ProgramSettings &settings);

/// Reads VORNEditCNC.ini, when it exists, into the colours and the editor font.
void FUNC_LeIni_CNC(ProgramSettings &settings);

/// The help directory of a language: ProgramDir + "Help/" + code + "/".
QString helpDirFor(const QString &programDir, const QString &languageCode);

/// All settings steps of start-up, in order, for the program in \a programDir.
/// Every program of an installation calls it with its own directory
/// (QCoreApplication::applicationDirPath(), which follows the links in bin/),
/// so that all of them read the same settings files.
ProgramSettings loadProgramSettings(const QString &programDir);
