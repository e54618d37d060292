/*
 * Checks the HTML help folders, one per language code under the help directory macro. Each
 * language must list the same page file names as English, and every relative .html link in a page
 * must name a file in that same language folder.
 */
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

const QStringList kLanguages = {QStringLiteral("PT-BR"), QStringLiteral("EN"), QStringLiteral("ES")};

QStringList pagesOf(const QString &language)
{
    // Only regular files ending in .html are listed, and the lists are compared as ordered lists.
    return QDir(QStringLiteral(VORN_HELP_DIR "/") + language).entryList({QStringLiteral("*.html")}, QDir::Files);
}

TEST(HelpPages, EveryLanguageHasTheSamePages)
{
    const QStringList english = pagesOf(QStringLiteral("EN"));
    ASSERT_TRUE(english.contains(QStringLiteral("func05.html")));
    ASSERT_TRUE(english.contains(QStringLiteral("func05.11.html"))); // the backplot
    for (const QString &language : kLanguages) {
        EXPECT_EQ(pagesOf(language), english) << language.toStdString();
    }
}

TEST(HelpPages, EveryLinkLeadsToAPageOfTheSameLanguage)
{
    // Hrefs containing a colon, such as links with a scheme, are not matched, and a trailing
    // #fragment is left out of the capture.
    const QRegularExpression link(QStringLiteral(R"(href="([^"#:]+\.html))"));
    for (const QString &language : kLanguages) {
        const QDir folder(QStringLiteral(VORN_HELP_DIR "/") + language);
        for (const QString &page : pagesOf(language)) {
            QFile file(folder.filePath(page));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            for (const QRegularExpressionMatch &match : link.globalMatch(text)) {
                EXPECT_TRUE(folder.exists(match.captured(1)))
                    << QString(language + u'/' + page + u" -> " + match.captured(1)).toStdString();
            }
        }
    }
}

} // namespace
