/*
 * Google Test cases for the Catalogue, which maps dotted keys such as Form_Main.Label6 or
 * Msg.Main.NoOpenFile to the texts of one loaded language. They check that every language file has
 * the same key set and that chosen English texts keep their blanks and punctuation exactly. They
 * also check that a failed load empties all texts, that translations keep the %s placeholder and
 * the message kind, and that prefix and suffix pieces join into one sentence. Catalogue::current
 * is shared: the T and Messages helpers read whatever language was loaded into it last.
 */
#include "i18n/Catalogue.h"

#include "base/MessageKind.h"
#include "base/Messages.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

const QStringList kLanguages = {QStringLiteral("PT-BR"), QStringLiteral("EN"), QStringLiteral("ES")};

TEST(Catalogue, EveryLanguageHasTheSameKeys)
{
    // 513 texts came with the first release; later messages only add keys.
    const Catalogue catalogue;
    // keys() has a fixed order, because its first entry is checked by position.
    ASSERT_GE(catalogue.keys().size(), 513);
    EXPECT_EQ(catalogue.keys().first(), QStringLiteral("Form_Main.Caption"));
    EXPECT_TRUE(catalogue.keys().contains(QStringLiteral("Form_Screen.Label3")));
    const QSet<QString> keys(catalogue.keys().begin(), catalogue.keys().end());
    for (const QString &code : kLanguages) {
        // readLanguage is static and returns the key-to-text table of one language, so the key
        // sets are compared without loading into a catalogue.
        const QHash<QString, QString> texts = Catalogue::readLanguage(code);
        const QStringList found = texts.keys();
        EXPECT_EQ(QSet<QString>(found.begin(), found.end()), keys) << code.toStdString();
    }
}

TEST(Catalogue, EnglishTextsKeepTheirExactForm)
{
    Catalogue c;
    ASSERT_TRUE(c.load(QStringLiteral("EN")));
    EXPECT_EQ(c.text(u"Form_Main.RibbonPage3"), QStringLiteral(" Edit CNC Program "));
    // The text is a prefix: it ends with an opening quote so the caller can append the function
    // name and the closing part.
    EXPECT_EQ(c.text(u"Msg.Main.NoOpenFile"), QStringLiteral("ATTENTION: No open File to apply the Function \""));
    EXPECT_EQ(c.text(u"Msg.File.ReplaceSuffix"), QStringLiteral("\"already exists. Would You Like to Replace File ?"));
    // The backslash is one literal character of the text, written doubled in C++.
    EXPECT_EQ(c.text(u"Msg.Log.SpacesTitle"), QStringLiteral("Add\\Remove Space"));
    EXPECT_EQ(c.text(u"Form_EDT_Progress.Label1"), QStringLiteral("0% "));
}

TEST(Catalogue, TitlesThatDifferByLanguage)
{
    Catalogue c;
    c.load(QStringLiteral("EN"));
    // Some window titles differ by language: English and Portuguese keep the form name while
    // Spanish uses the program title.
    EXPECT_EQ(c.text(u"Form_EDT_COR.Caption"), QStringLiteral("Form_EDT_COR"));
    EXPECT_EQ(c.text(u"Form_Main.Caption"), QStringLiteral("VORN - Transfer"));
    c.load(QStringLiteral("ES"));
    EXPECT_EQ(c.text(u"Form_EDT_COR.Caption"), QStringLiteral("VORN - Transfer"));
    EXPECT_EQ(c.text(u"Form_Main.Caption"), QStringLiteral("VORN - Transfer"));
    c.load(QStringLiteral("PT-BR"));
    EXPECT_EQ(c.text(u"Form_EDT_COR.Caption"), QStringLiteral("Form_EDT_COR"));
    EXPECT_EQ(c.text(u"Form_Main.Caption"), QStringLiteral("VORN - Transfer"));
}

TEST(Catalogue, UnknownOrMiscasedCodeLeavesEveryTextEmpty)
{
    // Codes must match exactly: lower-case "en", "PTBR" without its dash and an empty code all
    // fail.
    for (const QString &code : {QStringLiteral("FR"), QStringLiteral("en"), QStringLiteral("PTBR"), QString()}) {
        Catalogue c;
        // Loading EN first shows that a failed load clears the previous language instead of
        // keeping it.
        c.load(QStringLiteral("EN"));
        EXPECT_FALSE(c.load(code));
        for (const QString &key : c.keys()) {
            ASSERT_TRUE(c.text(key).isEmpty()) << code.toStdString() << " " << key.toStdString();
        }
    }
}

TEST(Catalogue, TranslationsKeepBlanksQuotesAndPlaceholder)
{
    Catalogue en;
    en.load(QStringLiteral("EN"));
    for (const QString &code : {QStringLiteral("PT-BR"), QStringLiteral("ES")}) {
        Catalogue other;
        other.load(code);
        for (const QString &key : en.keys()) {
            const QString text = other.text(key);
            // A translation may be empty only where the English text is empty too.
            EXPECT_FALSE(text.isEmpty() && !en.text(key).isEmpty()) << code.toStdString() << " " << key.toStdString();
            // The placeholder must be present in every language, or in none, for each key, so
            // format has somewhere to put its argument whatever the language.
            EXPECT_EQ(text.contains(u"%s"), en.text(key).contains(u"%s")) << key.toStdString();
            // Message kinds never change with the language.
            if (key.startsWith(u"Msg.")) {
                // messageKindOf takes the kind from the text itself, so a translation that changes
                // the part it reads fails here.
                EXPECT_EQ(messageKindOf(text), messageKindOf(en.text(key)))
                    << code.toStdString() << " " << key.toStdString();
            }
        }
    }
}

TEST(Catalogue, ComposesMessagesFromPieces)
{
    Catalogue &c = Catalogue::current();
    c.load(QStringLiteral("EN"));
    // Prefix, path and suffix join without added spaces: the prefix ends with the opening quote
    // and the suffix starts with the closing one.
    EXPECT_EQ(c.text(u"Msg.Dir.SentPrefix") + u"/cnc/O1.nc" + c.text(u"Msg.Dir.SentSuffix"),
              QStringLiteral("INFORMATION: The File \"/cnc/O1.nc\" Successfully transferred."));
    // T looks up a key in the current catalogue, and Messages builds the full sentence around that
    // text.
    EXPECT_EQ(Messages::noOpenFile(T(u"Msg.Main.FuncFind")),
              QStringLiteral("ATTENTION: No open File to apply the Function \"Find Text\"."));
    // newDocumentName takes its word from the current catalogue, so the same call gives Novo(1)
    // after PT-BR is loaded.
    EXPECT_EQ(Messages::newDocumentName(1), QStringLiteral("New(1)"));
    c.load(QStringLiteral("PT-BR"));
    EXPECT_EQ(Messages::newDocumentName(1), QStringLiteral("Novo(1)"));
    c.load(QStringLiteral("ES"));
    EXPECT_EQ(Messages::newDocumentName(12), QStringLiteral("Nuevo(12)"));
    EXPECT_EQ(c.text(u"Msg.Main.MachineDirMissingPrefix"), QStringLiteral("ERROR: Directorio de máquina"));
}

TEST(Catalogue, ReplacesTheOnePlaceholderOnce)
{
    for (const QString &code : kLanguages) {
        Catalogue c;
        c.load(code);
        // The argument itself contains %s; format fills only the catalogue's placeholder and does
        // not scan the inserted text again, so exactly one %s remains.
        const QString question = c.format(u"Msg.Search.ConfirmReplace", QStringLiteral("G01 %s X"));
        EXPECT_TRUE(question.contains(u"G01 %s X")) << code.toStdString();
        EXPECT_EQ(question.count(u"%s"), 1) << "the search text itself is not expanded";
    }
}

} // namespace
