/*
 * Tests how the two INI settings files are read by loadProgramSettings and which folder
 * settingsDirFor chooses for them. ProgramSettingsTest writes the files into a temporary program
 * folder and checks each loaded field: the PTBR rewrite, the help folder built from the language
 * code, and what stays empty or zero when a file or key is missing. SettingsDirTest fakes an
 * installed program with a defaults folder, plus a separate home. It checks when settings stay
 * beside the program, when defaults are copied into the user's folder without touching the user's
 * own files, and when the defaults are read in place. The last test calls FUNC_LeIni and
 * FUNC_LeIni_CNC directly with a separate settings folder.
 */
#include "base/ProgramSettings.h"

#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// Lets googletest print QString values as quoted text in failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Each test gets a fresh temporary program folder. The helpers write the two settings files into
// it under the names loadProgramSettings reads.
class ProgramSettingsTest : public ::testing::Test
{
protected:
    // Ends with a slash, as the folder fields of ProgramSettings do, so expected paths can be
    // built by plain concatenation.
    QString dir() const { return m_dir.path() + u'/'; }
    void writeTransfer(const QByteArray &text) { TestFiles::write(dir() + u"VORNTransfer.ini", text); }
    void writeEditor(const QByteArray &text) { TestFiles::write(dir() + u"VORNEditCNC.ini", text); }
    QTemporaryDir m_dir;
};

TEST_F(ProgramSettingsTest, ReadsBothFiles)
{
    // The logo key contains a byte outside ASCII; LogoPath is only filled if the reader still
    // matches that key.
    writeTransfer("[DIRBD]\nVALUE=/srv/shop/machines.db\n[LANGUAGE]\nVALUE=ES\n[LOGO]\nENDERE\xC7O=/x/logo.png\n");
    QByteArray editor;
    // The editor sections are listed in the order of GCodeColours. Section i gets the value 1000 +
    // i, so a section read into the wrong slot shows up as a mismatch; for example, CODG is slot 4
    // and holds 1004.
    const char *sections[] = {"CODA", "CODB", "CODC", "CODF", "CODG", "CODI", "CODJ", "CODK", "CODM", "CODN", "CODR",
                              "CODS", "CODT", "CODX", "CODY", "CODZ", "COD1", "COD2", "COD3", "COD4", "COD5", "COD6"};
    for (int i = 0; i < 22; ++i) {
        editor += QByteArray("[") + sections[i] + "]\nValor=" + QByteArray::number(1000 + i) + "\n";
    }
    // FONTE carries the editor font: TIPO is the name and TAMANHO the point size.
    editor += "[FONTE]\nTIPO=DejaVu Sans Mono\nTAMANHO=11\n";
    writeEditor(editor);

    const ProgramSettings s = loadProgramSettings(m_dir.path());
    EXPECT_EQ(s.ProgramDir, dir());
    EXPECT_EQ(s.DatabasePath, QStringLiteral("/srv/shop/machines.db"));
    EXPECT_EQ(s.LanguageCode, QStringLiteral("ES"));
    EXPECT_EQ(s.LogoPath, QStringLiteral("/x/logo.png"));
    // The help folder is the program folder, then "Help/", the language code and a slash: dir() +
    // "Help/" + "ES" + "/".
    EXPECT_EQ(s.HelpDir, dir() + u"Help/ES/");
    // Neither file sets a decimal point, so this is the value loadProgramSettings gives on its
    // own.
    EXPECT_EQ(s.DecimalPoint, QChar(u'.'));
    for (int i = 0; i < 22; ++i) {
        EXPECT_EQ(s.GCodeColours[i], 1000 + i) << "colour " << i;
    }
    EXPECT_EQ(s.EditorFontName, QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(s.EditorFontSize, 11);
}

// PTBR is rewritten to PT-BR before the help folder is built from it, so the help path uses the
// dashed form too.
TEST_F(ProgramSettingsTest, PtbrIsReadAsPtDashBr)
{
    writeTransfer("[LANGUAGE]\nVALUE=PTBR\n");
    const ProgramSettings s = loadProgramSettings(m_dir.path());
    EXPECT_EQ(s.LanguageCode, QStringLiteral("PT-BR"));
    EXPECT_EQ(s.HelpDir, dir() + u"Help/PT-BR/");
}

// The match is case-sensitive: lowercase ptbr is kept as written.
TEST_F(ProgramSettingsTest, OnlyTheExactPtbrIsRewritten)
{
    writeTransfer("[LANGUAGE]\nVALUE=ptbr\n");
    EXPECT_EQ(loadProgramSettings(m_dir.path()).LanguageCode, QStringLiteral("ptbr"));
}

// No file is written, so each field keeps its initial empty or zero value.
TEST_F(ProgramSettingsTest, MissingFilesLeaveEmptyAndZeroValues)
{
    const ProgramSettings s = loadProgramSettings(m_dir.path());
    EXPECT_TRUE(s.DatabasePath.isEmpty());
    EXPECT_TRUE(s.LanguageCode.isEmpty());
    // An empty language code still gets both slashes: dir() + "Help/" + "" + "/" gives a doubled
    // slash.
    EXPECT_EQ(s.HelpDir, dir() + u"Help//");
    EXPECT_TRUE(s.EditorFontName.isEmpty());
    EXPECT_EQ(s.EditorFontSize, 0);
    for (qint32 colour : s.GCodeColours) {
        EXPECT_EQ(colour, 0);
    }
}

// An absent key leaves its field as it was. Only CODG (slot 4) is set, and FONTE has TAMANHO
// without TIPO, so the font name stays empty while the size changes.
TEST_F(ProgramSettingsTest, MissingKeysKeepEarlierValues)
{
    writeEditor("[CODG]\nValor=255\n[FONTE]\nTAMANHO=14\n");
    const ProgramSettings s = loadProgramSettings(m_dir.path());
    EXPECT_EQ(s.GCodeColours[4], 255);
    EXPECT_EQ(s.GCodeColours[0], 0);
    EXPECT_TRUE(s.EditorFontName.isEmpty());
    EXPECT_EQ(s.EditorFontSize, 14);
}

// Reads the defaults shipped in the source tree, so a broken default file fails here.
TEST(ShippedSettings, DefaultFilesGiveAReadableStart)
{
    const ProgramSettings s = loadProgramSettings(QStringLiteral(VORN_SOURCE_DIR "/resources/defaults"));
    EXPECT_EQ(s.LanguageCode, QStringLiteral("PT-BR"));
    EXPECT_EQ(s.EditorFontName, QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(s.EditorFontSize, 11);
    // Each colour must lie between 0 and 0xFFFFFF, the range of a 24-bit RGB value.
    for (qint32 colour : s.GCodeColours) {
        EXPECT_GE(colour, 0);
        EXPECT_LE(colour, 0xFFFFFF);
    }
}

/// Where the settings files live: next to a writable program, in the user's
/// folder for an installed one, the user's own files never replaced.
class SettingsDirTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An installed program directory: the help pages and the defaults only.
        QDir(program()).mkpath(u"defaults"_s);
        TestFiles::write(program() + u"defaults/VORNTransfer.ini", "[LANGUAGE]\nVALUE=PT-BR\n");
        TestFiles::write(program() + u"defaults/VORNEditCNC.ini", "[FONTE]\nTIPO=DejaVu Sans Mono\n");
    }

    // Both helpers end with a slash, matching what settingsDirFor returns.
    QString program() const { return m_program.path() + u'/'; }
    // The user's folder below the fixture's own home; nothing exists there until settingsDirFor
    // makes it.
    QString user() const { return m_home.path() + u"/.config/vorn-transfer/"; }

    QTemporaryDir m_program;
    QTemporaryDir m_home;
};

TEST_F(SettingsDirTest, AWritableProgramDirectoryKeepsEverythingNextToTheExecutable)
{
    // A build tree: the settings files already there, no defaults folder.
    QDir(program() + u"defaults").removeRecursively();
    TestFiles::write(program() + u"VORNTransfer.ini", "[LANGUAGE]\nVALUE=EN\n");

    // The program folder is passed without its trailing slash and comes back with one.
    EXPECT_EQ(settingsDirFor(m_program.path(), user(), true), program());
    // A writable program folder with no defaults folder is used as it is: its file is untouched
    // and the missing editor file is not created.
    EXPECT_EQ(TestFiles::read(program() + u"VORNTransfer.ini"), QByteArray("[LANGUAGE]\nVALUE=EN\n"));
    EXPECT_FALSE(QFileInfo::exists(program() + u"VORNEditCNC.ini"));
    EXPECT_FALSE(QFileInfo::exists(user())) << "nothing is made in the user's folder";
}

TEST_F(SettingsDirTest, AWritableInstalledDirectoryGetsTheDefaultsOnFirstStart)
{
    // The editor file already exists beside the program, so only the missing transfer file may be
    // copied from the defaults.
    TestFiles::write(program() + u"VORNEditCNC.ini", "[FONTE]\nTIPO=Mine\n");

    // Writable, so the program folder itself is chosen and its missing file is filled in from its
    // defaults folder.
    EXPECT_EQ(settingsDirFor(program(), user(), true), program());
    EXPECT_EQ(TestFiles::read(program() + u"VORNTransfer.ini"), QByteArray("[LANGUAGE]\nVALUE=PT-BR\n"));
    EXPECT_EQ(TestFiles::read(program() + u"VORNEditCNC.ini"), QByteArray("[FONTE]\nTIPO=Mine\n"));
    EXPECT_FALSE(QFileInfo::exists(user()));
}

TEST_F(SettingsDirTest, AReadOnlyProgramDirectoryCopiesTheDefaultsIntoTheUsersFolder)
{
    // Installed files may be read-only; the user's copies must take the settings windows' writes.
    QFile::setPermissions(program() + u"defaults/VORNTransfer.ini", QFileDevice::ReadOwner | QFileDevice::ReadOther);

    // The false flag says the program folder cannot be written, so the user's folder is made and
    // both default files are copied there.
    EXPECT_EQ(settingsDirFor(program(), user(), false), user());
    EXPECT_EQ(TestFiles::read(user() + u"VORNTransfer.ini"), QByteArray("[LANGUAGE]\nVALUE=PT-BR\n"));
    EXPECT_EQ(TestFiles::read(user() + u"VORNEditCNC.ini"), QByteArray("[FONTE]\nTIPO=DejaVu Sans Mono\n"));
    // The copy must be writable by its owner even though the default it came from was read-only.
    EXPECT_TRUE(QFileInfo(user() + u"VORNTransfer.ini").permissions() & QFileDevice::WriteOwner);
    EXPECT_FALSE(QFileInfo::exists(program() + u"VORNTransfer.ini")) << "nothing is written to the program";
}

TEST_F(SettingsDirTest, TheUsersOwnFilesAreNeverReplaced)
{
    // Already copied, then changed by the user; and a user with one file of
    // their own gets only the missing one.
    const QByteArray own = "[LANGUAGE]\nVALUE=ES\n[DIRBD]\nVALUE=/srv/shop/machines.db\n";
    // Runs twice. With both user files present nothing is copied; with only the transfer file, the
    // editor file alone comes from the defaults.
    for (bool withEditorFile : {true, false}) {
        SCOPED_TRACE(withEditorFile ? "both files" : "one file");
        // The user's folder is rebuilt on each pass, so the first pass's files do not carry into
        // the second.
        QDir(user()).removeRecursively();
        QDir().mkpath(user());
        TestFiles::write(user() + u"VORNTransfer.ini", own);
        if (withEditorFile) {
            TestFiles::write(user() + u"VORNEditCNC.ini", "[FONTE]\nTAMANHO=14\n");
        }

        EXPECT_EQ(settingsDirFor(program(), user(), false), user());
        EXPECT_EQ(TestFiles::read(user() + u"VORNTransfer.ini"), own);
        EXPECT_EQ(TestFiles::read(user() + u"VORNEditCNC.ini"),
                  withEditorFile ? QByteArray("[FONTE]\nTAMANHO=14\n")
                                 : QByteArray("[FONTE]\nTIPO=DejaVu Sans Mono\n"));
    }
}

TEST_F(SettingsDirTest, AReadOnlyCopyWithoutDefaultsStartsFromItsOwnSettings)
{
    // Without a defaults folder, the program's own settings file is the source of the user's copy.
    // The editor file exists nowhere, so none is made.
    QDir(program() + u"defaults").removeRecursively();
    TestFiles::write(program() + u"VORNTransfer.ini", "[LANGUAGE]\nVALUE=EN\n");

    EXPECT_EQ(settingsDirFor(program(), user(), false), user());
    EXPECT_EQ(TestFiles::read(user() + u"VORNTransfer.ini"), QByteArray("[LANGUAGE]\nVALUE=EN\n"));
    EXPECT_FALSE(QFileInfo::exists(user() + u"VORNEditCNC.ini"));
}

TEST_F(SettingsDirTest, WithoutAUsableUserFolderTheDefaultsAreRead)
{
    // No configuration folder named, or one that cannot be made (a file stands in its way).
    TestFiles::write(m_home.path() + u"/.config", "not a folder");
    // An empty folder name, and a folder that cannot be made because .config is a file, both fall
    // back to reading the defaults folder in place.
    for (const QString &userDir : {QString(), user()}) {
        EXPECT_EQ(settingsDirFor(program(), userDir, false), program() + u"defaults/");
    }
    // The fallback folder holds readable settings, so the program still starts with the default
    // language.
    EXPECT_EQ(loadProgramSettings(program() + u"defaults").LanguageCode, u"PT-BR"_s);
}

TEST_F(SettingsDirTest, TheRunningProgramAsksTheSystemWhetherItMayWrite)
{
    // Root can write into a folder whose write bit is off, so the read-only case would not arise.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "every folder is writable for root";
    }
    // With XDG_CONFIG_HOME pointed at the fake home's .config, the user's folder that
    // loadProgramSettings picks is the one user() names.
    qputenv("XDG_CONFIG_HOME", (m_home.path() + u"/.config").toLocal8Bit());
    // The program folder loses its write permission, so loadProgramSettings has to find out by
    // itself that the folder is read-only, with no flag to tell it.
    QFile::setPermissions(program(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    const ProgramSettings s = loadProgramSettings(program());
    // Permissions and the environment are restored at once, before any check, so the temporary
    // folder can be removed and later tests see the usual configuration folder.
    QFile::setPermissions(program(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(s.ProgramDir, program());
    EXPECT_EQ(s.SettingsDir, user());
    // transferIniPath follows SettingsDir, not ProgramDir.
    EXPECT_EQ(s.transferIniPath(), user() + u"VORNTransfer.ini");
    EXPECT_EQ(s.HelpDir, program() + u"Help/PT-BR/") << "the help pages stay in the program directory";
    EXPECT_EQ(s.EditorFontName, u"DejaVu Sans Mono"_s);
}

TEST(ProgramSettings, SettingsFilesAreReadFromTheSettingsFolder)
{
    QTemporaryDir program;
    QTemporaryDir settingsDir;
    TestFiles::write(program.filePath(u"VORNTransfer.ini"_s), "[LANGUAGE]\nVALUE=EN\n");
    TestFiles::write(settingsDir.filePath(u"VORNTransfer.ini"_s), "[LANGUAGE]\nVALUE=ES\n");
    TestFiles::write(settingsDir.filePath(u"VORNEditCNC.ini"_s), "[FONTE]\nTAMANHO=13\n");

    // A settings object made by hand, without loadProgramSettings.
    ProgramSettings s;
    s.ProgramDir = program.path() + u'/';
    // settingsDir() falls back to ProgramDir while SettingsDir is empty.
    EXPECT_EQ(s.settingsDir(), s.ProgramDir) << "no folder of its own: the program directory";
    s.SettingsDir = settingsDir.path() + u'/';
    // Once SettingsDir is set, both readers take their files from it: the language is the settings
    // folder's ES, not the program folder's EN.
    FUNC_LeIni(s);
    FUNC_LeIni_CNC(s);
    EXPECT_EQ(s.LanguageCode, u"ES"_s);
    EXPECT_EQ(s.EditorFontSize, 13);
    EXPECT_EQ(s.editorIniPath(), settingsDir.filePath(u"VORNEditCNC.ini"_s));
}

} // namespace
