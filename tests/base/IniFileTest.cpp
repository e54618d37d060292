/*
 * Exercises IniFile against real files in a temporary folder: reading sections and keys regardless
 * of case, parsing integers, and writes that rewrite the file in place. Reads fall back to the
 * caller's default without creating anything. Writes reread the file first, keep every line they
 * do not change along with its line ending, and store text as Windows-1252. A batch write succeeds
 * or fails as a whole, and failure(), refusedValue() and errorString() tell whether a value could
 * not be stored or the system refused.
 */
#include "base/IniFile.h"

#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class IniFileTest : public ::testing::Test
{
protected:
    // Every test's file lives in the fixture's own temporary folder; the default name serves the
    // tests that need only one file.
    QString path(const QString &name = QStringLiteral("settings.ini")) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

TEST_F(IniFileTest, ReadsSectionsAndKeysWithoutRegardToCase)
{
    // Values lose their surrounding blanks, including the trailing one before the CRLF.
    TestFiles::write(path(), "[dirbd]\r\nvalue = C:\\db\\machines.mdb \r\n[Language]\r\nValue=EN\r\n");
    const IniFile ini(path());
    EXPECT_EQ(ini.readString(u"DIRBD", u"VALUE", QString()), QStringLiteral("C:\\db\\machines.mdb"));
    EXPECT_EQ(ini.readString(u"LANGUAGE", u"value", QString()), QStringLiteral("EN"));
}

TEST_F(IniFileTest, MissingFileSectionOrKeyGivesTheDefaultAndCreatesNothing)
{
    const IniFile missing(path());
    EXPECT_EQ(missing.readString(u"DIRBD", u"VALUE", QStringLiteral("keep")), QStringLiteral("keep"));
    EXPECT_EQ(missing.readInteger(u"CODA", u"Valor", 7), 7);
    // Reading a missing file must not create it.
    EXPECT_FALSE(QFile::exists(path()));

    TestFiles::write(path(), "[CODA]\nValor=abc\nOther=1\n");
    const IniFile ini(path());
    EXPECT_EQ(ini.readString(u"CODB", u"Valor", QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(ini.readString(u"CODA", u"Missing", QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(ini.readInteger(u"CODA", u"Valor", 5), 5) << "a value that is not an integer keeps the default";
}

TEST_F(IniFileTest, ReadsIntegersAsWritten)
{
    // 0x00FF00 is 65280, which equals 0xFF00, and $FF is 255; the plain value loses its blanks.
    TestFiles::write(path(), "[A]\nneg=-16777216\nhex=0x00FF00\ndollar=$FF\nplain= 12 \n");
    const IniFile ini(path());
    EXPECT_EQ(ini.readInteger(u"A", u"neg", 0), -16777216);
    EXPECT_EQ(ini.readInteger(u"A", u"hex", 0), 0xFF00);
    EXPECT_EQ(ini.readInteger(u"A", u"dollar", 0), 255);
    EXPECT_EQ(ini.readInteger(u"A", u"plain", 0), 12);
}

TEST_F(IniFileTest, FirstSectionAndKeyOfANameWin)
{
    // The first K key in the first S section wins over later duplicates, whatever their case.
    TestFiles::write(path(), "[S]\nk=first\nK=second\n[s]\nk=third\n");
    EXPECT_EQ(IniFile(path()).readString(u"S", u"K", QString()), QStringLiteral("first"));
}

TEST_F(IniFileTest, NonAsciiKeyNameIsWindows1252)
{
    // "ENDEREÇO" with Ç as the single byte 0xC7, and a value with é (0xE9) and € (0x80).
    TestFiles::write(path(), QByteArray("[LOGO]\r\nENDERE\xC7O=C:\\Log\xE9\x80.bmp\r\n"));
    const IniFile ini(path());
    EXPECT_EQ(ini.readString(u"logo", u"endereço", QString()), QStringLiteral("C:\\Logé€.bmp"));

    IniFile writer(path());
    // The write stores ç as its single Windows-1252 byte and keeps the file's CRLF line ending.
    ASSERT_TRUE(writer.writeString(u"LOGO", u"ENDEREÇO", QStringLiteral("D:\\ç.png")));
    EXPECT_EQ(TestFiles::read(path()), QByteArray("[LOGO]\r\nENDERE\xC7O=D:\\\xE7.png\r\n"));
}

TEST_F(IniFileTest, WritingCreatesFileAndSection)
{
    // A new file gets LF endings, and each new section is appended at its end.
    IniFile ini(path());
    ASSERT_TRUE(ini.writeString(u"LANGUAGE", u"VALUE", QStringLiteral("EN")));
    EXPECT_EQ(TestFiles::read(path()), QByteArray("[LANGUAGE]\nVALUE=EN\n"));
    ASSERT_TRUE(ini.writeString(u"DIRBD", u"VALUE", QStringLiteral("/db/m.db")));
    EXPECT_EQ(TestFiles::read(path()), QByteArray("[LANGUAGE]\nVALUE=EN\n[DIRBD]\nVALUE=/db/m.db\n"));
    EXPECT_EQ(IniFile(path()).readString(u"DIRBD", u"VALUE", QString()), QStringLiteral("/db/m.db"));
}

TEST_F(IniFileTest, WritingOneKeyKeepsEveryOtherLine)
{
    const QByteArray before = "; workstation settings\r\n"
                              "[DIRBD]\r\n"
                              "VALUE=old\r\n"
                              "  ; kept comment\r\n"
                              "\r\n"
                              "[LANGUAGE]\r\n"
                              "value = ES\r\n"
                              "Extra=1";
    TestFiles::write(path(), before);
    IniFile ini(path());

    // The key takes the spelling given here. A new key goes after the last non-blank line of its
    // section, before the blank line that separates sections, and the unterminated last line gains
    // the file's CRLF.
    ASSERT_TRUE(ini.writeString(u"dirbd", u"Value", QStringLiteral("new")));
    ASSERT_TRUE(ini.writeString(u"LANGUAGE", u"NEWKEY", QStringLiteral("x")));
    ASSERT_TRUE(ini.writeString(u"DIRBD", u"SECOND", QStringLiteral("y")));
    EXPECT_EQ(TestFiles::read(path()),
              QByteArray("; workstation settings\r\n"
                         "[DIRBD]\r\n"
                         "Value=new\r\n"
                         "  ; kept comment\r\n"
                         "SECOND=y\r\n"
                         "\r\n"
                         "[LANGUAGE]\r\n"
                         "value = ES\r\n"
                         "Extra=1\r\n"
                         "NEWKEY=x\r\n"));
}

TEST_F(IniFileTest, WritingPicksUpChangesMadeByOthersSinceReading)
{
    TestFiles::write(path(), "[A]\nk=1\n");
    // The file changes after this object read it; the write must keep section B, so it reads the
    // file again before changing it.
    IniFile ini(path());
    TestFiles::write(path(), "[A]\nk=1\n[B]\nother=2\n");
    ASSERT_TRUE(ini.writeString(u"A", u"k", QStringLiteral("3")));
    EXPECT_EQ(TestFiles::read(path()), QByteArray("[A]\nk=3\n[B]\nother=2\n"));
}

TEST_F(IniFileTest, FailedWriteReportsAndLeavesTheFileAlone)
{
    IniFile inMissingFolder(m_dir.filePath(QStringLiteral("no/such/folder/x.ini")));
    EXPECT_FALSE(inMissingFolder.writeString(u"A", u"k", QStringLiteral("v")));
    EXPECT_FALSE(inMissingFolder.errorString().isEmpty());

    TestFiles::write(path(), "[A]\nk=1\n");
    // The file is readable only by its owner, so the write fails and the content stays as it was.
    QFile::setPermissions(path(), QFile::ReadOwner);
    IniFile readOnly(path());
    EXPECT_FALSE(readOnly.writeString(u"A", u"k", QStringLiteral("2")));
    EXPECT_EQ(TestFiles::read(path()), QByteArray("[A]\nk=1\n"));
}

TEST_F(IniFileTest, ABatchIsWrittenWhole)
{
    TestFiles::write(path(), "[CODA]\r\nValor=1\r\n[FONTE]\r\nTIPO=Mono\r\n");
    IniFile ini(path());
    // An existing key changes in place, a new key joins its existing section, and a new section is
    // appended after the others.
    ASSERT_TRUE(ini.write({{QStringLiteral("CODA"), QStringLiteral("Valor"), QStringLiteral("2")},
                           {QStringLiteral("CODB"), QStringLiteral("Valor"), QStringLiteral("3")},
                           {QStringLiteral("FONTE"), QStringLiteral("TAMANHO"), QStringLiteral("11")}}));
    EXPECT_EQ(TestFiles::read(path()),
              QByteArray("[CODA]\r\nValor=2\r\n[FONTE]\r\nTIPO=Mono\r\nTAMANHO=11\r\n[CODB]\r\nValor=3\r\n"));
    EXPECT_EQ(ini.failure(), IniFile::Failure::None);
}

TEST_F(IniFileTest, AValueTheFileCannotHoldRefusesTheWholeWrite)
{
    // Stored, each would read back as another value: "?" for a character
    // outside the code page, a cut value or a stray line for a line break.
    const QByteArray before = "[A]\nk=1\n";
    for (const QString &value : {QStringLiteral("/srv/\u03A9.db"), QStringLiteral("two\nlines"),
                                 QStringLiteral("cr\rhere"), QStringLiteral("\U0001F600")}) {
        TestFiles::write(path(), before);
        IniFile ini(path());
        // Only the first entry is storable, yet nothing is written: both the file and this object
        // still give 1 for A/k.
        EXPECT_FALSE(ini.write({{QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("2")},
                                {QStringLiteral("B"), QStringLiteral("v"), value}}));
        EXPECT_EQ(ini.failure(), IniFile::Failure::NotStorable);
        EXPECT_EQ(ini.refusedValue(), value);
        EXPECT_EQ(TestFiles::read(path()), before);
        EXPECT_EQ(ini.readString(u"A", u"k", QString()), QStringLiteral("1"));
    }
    // Every Windows-1252 character is fine, the five undefined bytes included.
    EXPECT_TRUE(IniFile::canStore(QStringLiteral("C:\\Peça €\u0081\u009D")));
}

TEST_F(IniFileTest, ASystemFailureGivesTheSystemsReason)
{
    // A folder that does not exist is reported as a system failure with the system's message, not
    // as an unstorable value.
    IniFile inMissingFolder(m_dir.filePath(QStringLiteral("no/such/folder/x.ini")));
    EXPECT_FALSE(inMissingFolder.write({{QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("v")}}));
    EXPECT_EQ(inMissingFolder.failure(), IniFile::Failure::System);
    EXPECT_FALSE(inMissingFolder.errorString().isEmpty());
}

} // namespace
