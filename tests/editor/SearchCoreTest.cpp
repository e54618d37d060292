/*
 * Unit tests for the plain search logic behind the editor's find and replace. They cover the
 * case-insensitive history list, where the confirmation dialog is placed, how a search scope comes
 * from a limit and a selection, matching on decoded text with TextSearch, and matching and
 * replacing on UTF-8 bytes with BufferSearch. Most tests are tables of named cases, and gtest
 * prints the name when an expectation fails. Loops that edit the bytes build a new BufferSearch on
 * each pass. The piece test checks BufferSearch runs against TextSearch::findAll over the same
 * text, with UTF-16 offsets converted to byte offsets.
 */
#include "editor/BufferSearch.h"
#include "editor/ConfirmPlacement.h"
#include "editor/SearchHistory.h"
#include "editor/TextSearch.h"

#include <functional>
#include <gtest/gtest.h>
#include <ostream>

using namespace Qt::Literals::StringLiterals;

// Lets gtest show a failing QString as quoted UTF-8 text instead of raw object bytes.
void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// Prints a match as {start, length}, the same order the expected values use in the tables below.
void PrintTo(const TextMatch &match, std::ostream *out)
{
    *out << "{" << match.start << ", " << match.length << "}";
}

namespace {

// Builds a QStringList from UTF-16 literals so that table rows can write their lists inline.
QStringList list(std::initializer_list<const char16_t *> entries)
{
    QStringList result;
    for (const char16_t *entry : entries) {
        result << QString::fromUtf16(entry);
    }
    return result;
}

// --- history -------------------------------------------------------------

struct HistoryCase
{
    // Printed with a failed expectation so the row can be told apart from the others.
    const char *name;
    // History before the dialog, newest entry first.
    QStringList before;
    // Text confirmed in the dialog and passed to SearchHistory::add.
    QString typed;
    // Expected list that SearchHistory::add returns.
    QStringList after;
};

// The cases set out the rules of add. The typed text goes first. An entry equal to it when case is
// ignored is removed wherever it stands and replaced by the new spelling. An empty text leaves the
// list unchanged. A trailing blank makes a separate entry.
TEST(SearchHistory, TypedTextGoesOnTopWithoutCaseInsensitiveDuplicates)
{
    const HistoryCase cases[] = {
        {"first text", {}, u"G01"_s, list({u"G01"})},
        {"same text again", list({u"G01", u"X1"}), u"G01"_s, list({u"G01", u"X1"})},
        {"other case replaces", list({u"G01", u"X1"}), u"g01"_s, list({u"g01", u"X1"})},
        {"duplicate further down moves up", list({u"X1", u"G01", u"Y2"}), u"g01"_s, list({u"g01", u"X1", u"Y2"})},
        {"empty text changes nothing", list({u"X1"}), QString(), list({u"X1"})},
        {"blanks count", list({u"G01"}), u"G01 "_s, list({u"G01 ", u"G01"})},
    };
    for (const HistoryCase &c : cases) {
        EXPECT_EQ(SearchHistory::add(c.before, c.typed), c.after) << c.name;
    }
}

// Simulates eleven dialogs in a row; between them the history lives as one string that lines()
// splits and join() rebuilds.
TEST(SearchHistory, KeepsTheTenMostRecentBetweenDialogs)
{
    QString kept;
    for (int i = 1; i <= 11; ++i) {
        // Each dialog starts from the kept text and keeps its list on OK.
        kept = SearchHistory::join(SearchHistory::add(SearchHistory::lines(kept), QStringLiteral("T%1").arg(i)));
    }
    const QStringList entries = SearchHistory::lines(kept);
    // Eleven texts were added, so the oldest, T1, has been dropped to keep ten, running from T11
    // down to T2.
    ASSERT_EQ(entries.size(), 10);
    EXPECT_EQ(entries.first(), u"T11"_s);
    EXPECT_EQ(entries.last(), u"T2"_s);
    // join puts the newest entry first and separates entries with CR LF.
    EXPECT_TRUE(kept.startsWith(u"T11\r\nT10\r\n"_s));
    EXPECT_TRUE(SearchHistory::lines(QString()).isEmpty());
}

// --- confirmation placement ---------------------------------------------

struct PlacementCase
{
    const char *name;
    // Top of the occurrence's line, with its x, in the same coordinates as client.
    QPoint match;
    // Height of that line: match.y() + lineHeight is the line's bottom, which decides above or
    // below.
    int lineHeight;
    // Area the dialog must stay inside horizontally and whose height defines the lower third.
    QRect client;
    QSize dialog;
    // Expected top-left corner of the dialog.
    QPoint expected;
};

// Below means y = line bottom + 4, for example 200 + 16 + 4 = 220. Above means y = line top -
// dialog height - 4, for example 600 - 120 - 4 = 476. The dialog goes above once the line bottom
// passes the two-thirds mark of 450: a bottom of 434 + 16 = 450 still goes below, and 435 + 16 =
// 451 goes above.
TEST(ConfirmPlacement, AboveInTheLowerThirdBelowOtherwiseAndInsideOnTheRight)
{
    // Client area 900 x 600 at (100, 50): two thirds down is y = 50 + 400 = 450; right edge 1000.
    const QRect client(100, 50, 900, 600);
    // With a width of 400, x is clamped to at most 1000 - 400 = 600 so that the right edge stays
    // inside the client.
    const QSize dialog(400, 120);
    // A dialog as wide as the client starts at its left edge, 100. A wider one is centred: 100 -
    // (1000 - 900) / 2 = 50. An excess of 3 gives 100 - 1 = 99 because the half rounds down. In
    // the last row the expected y, -72, lies above the client's top.
    const PlacementCase cases[] = {
        {"upper part: below the line", {300, 200}, 16, client, dialog, {300, 220}},
        {"line bottom exactly at two thirds: below", {300, 434}, 16, client, dialog, {300, 454}},
        {"line bottom one past two thirds: above", {300, 435}, 16, client, dialog, {300, 435 - 120 - 4}},
        {"lower third: above", {300, 600}, 20, client, dialog, {300, 476}},
        {"fits exactly on the right", {600, 200}, 16, client, dialog, {600, 220}},
        {"would stick out on the right", {601, 200}, 16, client, dialog, {600, 220}},
        {"far right", {990, 200}, 16, client, dialog, {600, 220}},
        {"as wide as the client: its left edge", {500, 200}, 16, client, {900, 120}, {100, 220}},
        {"wider than the client: centred on it", {500, 200}, 16, client, {1000, 120}, {50, 220}},
        {"odd excess rounds down", {500, 200}, 16, client, {903, 120}, {99, 220}},
        // 100 x 2 / 3 = 66.67 rounds to 67.
        {"rounded two thirds, on it", {10, 51}, 16, QRect(0, 0, 900, 100), dialog, {10, 71}},
        {"rounded two thirds, past it", {10, 52}, 16, QRect(0, 0, 900, 100), dialog, {10, 52 - 124}},
    };
    for (const PlacementCase &c : cases) {
        EXPECT_EQ(confirmReplacePosition(c.match, c.lineHeight, c.client, c.dialog), c.expected) << c.name;
    }
}

// --- scope ---------------------------------------------------------------

TEST(SearchScope, FromTheCaretSkipsTheSelectionOtherwiseTheWholeLimit)
{
    struct Case
    {
        const char *name;
        // The limit bounds the search, and the selection stands for the caret.
        qsizetype limitStart, limitEnd, selectionStart, selectionEnd;
        bool backwards, fromCaret;
        // SearchScope is {start, end, position}; in every case the limit is kept and only the
        // starting position varies.
        SearchScope expected;
    };
    // From the caret, a forward search starts after the selection (20) and a backward one before
    // it (10). Otherwise it starts at the limit's start or end. A caret outside the limit is
    // pulled into it: 10 becomes 30, and 80 going backward becomes 60.
    const Case cases[] = {
        {"forward from caret: after the selection", 0, 100, 10, 20, false, true, {0, 100, 20}},
        {"backward from caret: before the selection", 0, 100, 10, 20, true, true, {0, 100, 10}},
        {"forward, whole scope", 0, 100, 10, 20, false, false, {0, 100, 0}},
        {"backward, whole scope", 0, 100, 10, 20, true, false, {0, 100, 100}},
        {"caret outside the limit", 30, 60, 10, 10, false, true, {30, 60, 30}},
        {"caret after the limit, backward", 30, 60, 80, 80, true, true, {30, 60, 60}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(searchScope(c.limitStart, c.limitEnd, c.selectionStart, c.selectionEnd, c.backwards, c.fromCaret),
                  c.expected)
            << c.name;
    }
}

// --- matching ------------------------------------------------------------

// Lines start at 0, 13 and 25; 38 characters in all.
const QString kProgram = u"N10 G01 X1.5\nN20 g01 X10\nN30 G010 Y2_\n"_s;

struct FindCase
{
    const char *name;
    QString pattern;
    // The brace order is match case, whole words, regular expression, as the named option sets
    // below show.
    SearchOptions options;
    bool backwards;
    qsizetype from; ///< forwards the start, backwards the end
    qsizetype limit; ///< forwards the end, backwards the start
    // An empty TextMatch {} is what a failed search returns.
    TextMatch expected;
};

TEST(TextSearch, FindsWithTheOptionsInBothDirections)
{
    // end is 38, the length of kProgram. In kProgram, G01 is at 4, X1.5 at 8, g01 at 17, X10 at
    // 21, G010 at 29 and Y2_ at 34.
    const qsizetype end = kProgram.size();
    const SearchOptions plain;
    const SearchOptions matchCase {true, false, false};
    const SearchOptions words {false, true, false};
    const SearchOptions regex {false, false, true};
    const SearchOptions regexCase {true, false, true};
    const SearchOptions regexWords {false, true, true};
    // Notable rows: a forward match must end by the limit (X10 ends at 24, past 23), and a
    // backward one by the position (G01 at 29 ends at 32, past 31). For $, the limit counts as the
    // end of the text. With whole words, the alternative G01 wins over G0 because G0 at 4 is
    // followed by 1. Empty matches of \d* are passed over until 10 at 1.
    const FindCase cases[] = {
        {"ignoring case", u"g01"_s, plain, false, 0, end, {4, 3}},
        {"matching case", u"g01"_s, matchCase, false, 0, end, {17, 3}},
        {"from a position", u"G01"_s, plain, false, 5, end, {17, 3}},
        {"inside a longer word", u"G01"_s, plain, false, 18, end, {29, 3}},
        {"whole words skip G010", u"G01"_s, words, false, 18, end, {}},
        {"a point ends a word", u"X1"_s, words, false, 0, end, {8, 2}},
        {"a digit does not", u"X1"_s, words, false, 9, end, {}},
        {"without whole words", u"X1"_s, plain, false, 9, end, {21, 2}},
        {"underscore belongs to the word", u"Y2"_s, words, false, 0, end, {}},
        {"must end inside the range", u"X10"_s, plain, false, 0, 23, {}},
        {"backward finds the last", u"g01"_s, plain, true, end, 0, {29, 3}},
        {"backward whole words", u"g01"_s, words, true, end, 0, {17, 3}},
        {"backward must end before the position", u"G01"_s, plain, true, 31, 0, {17, 3}},
        {"backward stops at the range start", u"G01"_s, plain, true, 31, 18, {}},
        {"backward nothing left", u"G01"_s, plain, true, 6, 0, {}},
        {"regex", u"X\\d+"_s, regex, false, 0, end, {8, 2}},
        {"regex classes", u"X[\\d.]+"_s, regex, false, 0, end, {8, 4}},
        {"regex lines, ignoring case", u"^n\\d+"_s, regex, false, 1, end, {13, 3}},
        {"regex matching case", u"^n\\d+"_s, regexCase, false, 0, end, {}},
        {"regex backward", u"^N\\d+"_s, regex, true, end, 0, {25, 3}},
        {"regex backward before a position", u"G0\\d+"_s, regex, true, 29, 0, {17, 3}},
        {"regex whole words choose the whole alternative", u"G0|G01"_s, regexWords, false, 0, end, {4, 3}},
        {"regex whole words skip G010", u"G01\\d*"_s, regexWords, false, 18, end, {29, 4}},
        {"regex the range end is the text end", u"X\\d+$"_s, regex, false, 0, 23, {21, 2}},
        {"empty matches are skipped", u"\\d*"_s, regex, false, 0, end, {1, 2}},
        {"only empty matches", u"Q*"_s, regex, false, 0, end, {}},
        {"empty search text", QString(), plain, false, 0, end, {}},
    };
    for (const FindCase &c : cases) {
        const TextSearch search(c.pattern, c.options);
        // Every pattern in the table compiles; an invalid one is tested separately below.
        ASSERT_TRUE(search.isValid()) << c.name;
        // findBackward takes the range start first and the position second, so the table's from
        // and limit swap places here.
        const TextMatch match = c.backwards ? search.findBackward(kProgram, c.limit, c.from)
                                            : search.findForward(kProgram, c.from, c.limit);
        EXPECT_EQ(match, c.expected) << c.name;
    }
}

// An unbalanced group makes the expression invalid. isValid is then false, errorString gives the
// reason, and a search finds nothing even in text holding those characters.
TEST(TextSearch, BadRegularExpressionIsReportedAndFindsNothing)
{
    const TextSearch search(u"G(1"_s, {false, false, true});
    EXPECT_FALSE(search.isValid());
    EXPECT_FALSE(search.errorString().isEmpty());
    EXPECT_FALSE(search.findForward(u"G(1"_s, 0, 3).found());
    // As plain text the same characters are fine.
    EXPECT_EQ(TextSearch(u"G(1"_s, {}).findForward(u"xG(1"_s, 0, 4), (TextMatch {1, 3}));
}

TEST(TextSearch, RegularExpressionReplacementUsesCapturedTexts)
{
    const QString text = u"N10 G01 X1"_s;
    const TextSearch regex(u"(G)0(\\d)"_s, {false, false, true});
    const TextMatch match = regex.findForward(text, 0, text.size());
    ASSERT_EQ(match, (TextMatch {4, 3}));
    EXPECT_EQ(regex.replacementFor(text, match, text.size(), u"\\2\\1\\\\\\9-\\0"_s), u"1G\\-G01"_s);
    // A plain replacement is taken as it is.
    const TextSearch plain(u"G01"_s, {});
    // Without the regular expression option the template is inserted as it stands, so \1 stays two
    // characters.
    EXPECT_EQ(plain.replacementFor(text, match, text.size(), u"\\1"_s), u"\\1"_s);
}

// --- runs over the editor's bytes -----------------------------------------

using ByteRange = BufferSearch::ByteRange;

/// Replaces the occurrences of a run over all of \a document (UTF-8) as the
/// editor does, one at a time; \a take says which to replace. Returns the
/// document and, through \a growth, how many bytes it grew.
QByteArray replaceInBytes(QByteArray document, const TextSearch &search, bool backwards, const QString &replacement,
                          const std::function<bool(int)> &take = {}, qint64 *growth = nullptr)
{
    // Kept to report the growth once the loop ends.
    const qint64 before = document.size();
    // Tracks the document's end as replacements change its length, so later searches still reach
    // the last byte.
    qint64 end = document.size();
    qint64 position = backwards ? end : 0;
    for (int index = 0;; ++index) {
        // Built afresh on each pass so that it searches the bytes as they stand after the previous
        // replacement.
        const BufferSearch buffer(document, search);
        const ByteRange match = backwards ? buffer.findBackward(0, position) : buffer.findForward(position, end);
        if (!match.found()) {
            break;
        }
        // A skipped occurrence moves the position past it in the run's direction, so the next pass
        // does not find it again.
        if (take && !take(index)) {
            position = backwards ? match.start : match.end;
            continue;
        }
        const QByteArray bytes = buffer.replacementFor(match, end, replacement);
        document.replace(match.start, match.end - match.start, bytes);
        // For example, replacing the 3 bytes of G41 with the 7 bytes of G42(Ø) moves end on by 4.
        end += bytes.size() - (match.end - match.start);
        // Forward, the search resumes after the inserted bytes, so text inside a replacement is
        // never searched again. Backward, it resumes at the occurrence's start, which lies before
        // the replacement.
        position = backwards ? match.start : match.start + bytes.size();
    }
    if (growth) {
        *growth = document.size() - before;
    }
    return document;
}

// Each of the three G41 (3 bytes) becomes G42(Ø) (7 bytes, since Ø takes two), so the document
// grows by 12 bytes in either direction.
TEST(BufferSearch, ReplacesInBytesPastWideCharactersInBothDirections)
{
    // Two-, three- and four-byte characters before, between and after the occurrences.
    const QString text = u"Ä G41 € G41 \U0001F600 G41 é"_s;
    const QString expected = u"Ä G42(Ø) € G42(Ø) \U0001F600 G42(Ø) é"_s;
    // A lower-case pattern with default options still finds G41 because the default ignores case.
    const TextSearch search(u"g41"_s, {});
    for (bool backwards : {false, true}) {
        qint64 growth = 0;
        const QByteArray result = replaceInBytes(text.toUtf8(), search, backwards, u"G42(Ø)"_s, {}, &growth);
        EXPECT_EQ(QString::fromUtf8(result), expected) << (backwards ? "backwards" : "forwards");
        EXPECT_EQ(growth, 3 * 4);
    }
}

TEST(BufferSearch, SkippedOccurrencesStayAndReplacementsAreNotSearchedAgain)
{
    const TextSearch search(u"G1"_s, {});
    // The replacement holds the search text: it must not be found again.
    const QByteArray result = replaceInBytes("G1 G1 G1 G1", search, false, u"G1G1"_s, [](int i) { return i != 0; });
    EXPECT_EQ(QString::fromUtf8(result), u"G1 G1G1 G1G1 G1G1"_s);
}

// replaceRest starts at the occurrence after the first and returns one Edit. The Edit holds the
// byte range it covers, the bytes to put there, how many occurrences it replaced, and where the
// last replacement lies afterwards.
TEST(BufferSearch, RestOfTheRunIsOneEditThatReplacesEachOccurrence)
{
    // The first occurrence in the run's direction is skipped, the rest replaced in one edit.
    const QString text = u"Ä G41 € G41\n\U0001F600 G41 é G41 x"_s;
    struct Case
    {
        bool backwards;
        bool regularExpression;
        QString expected;
    };
    // Of the four occurrences, forwards skips the one nearest the start and backwards the one
    // nearest the end. The plain template copies \1 literally.
    const Case cases[] = {
        {false, true, u"Ä G41 € Hé1\n\U0001F600 Hé1 é Hé1 x"_s},
        {true, true, u"Ä Hé1 € Hé1\n\U0001F600 Hé1 é G41 x"_s},
        {false, false, u"Ä G41 € Hé\\1\n\U0001F600 Hé\\1 é Hé\\1 x"_s},
        {true, false, u"Ä Hé\\1 € Hé\\1\n\U0001F600 Hé\\1 é G41 x"_s},
    };
    for (const Case &c : cases) {
        const TextSearch search(c.regularExpression ? u"G4(1)"_s : u"G41"_s, {false, false, c.regularExpression});
        QByteArray document = text.toUtf8();
        const BufferSearch buffer(document, search);
        const qint64 end = document.size();
        // The first occurrence in the run's direction is the one the user would have been asked
        // about and skipped.
        const ByteRange first = c.backwards ? buffer.findBackward(0, end) : buffer.findForward(0, end);
        ASSERT_TRUE(first.found());
        // The search resumes just past first in the run's direction; the result is where
        // replaceRest begins.
        const ByteRange second = c.backwards ? buffer.findBackward(0, first.start) : buffer.findForward(first.end, end);
        // 0 and end bound the run's scope; the direction decides which way replaceRest walks from
        // second.
        const BufferSearch::Edit edit = buffer.replaceRest(second, 0, end, c.backwards, u"Hé\\1"_s);
        EXPECT_EQ(edit.count, 3);
        // The edit is applied as one replace over edit.range.
        document.replace(edit.range.start, edit.range.end - edit.range.start, edit.bytes);
        EXPECT_EQ(QString::fromUtf8(document), c.expected)
            << (c.backwards ? "backwards" : "forwards") << (c.regularExpression ? ", expression" : "");
        // Forwards the last replacement is the one furthest down, backwards the one nearest the start.
        const qint64 expectedStart = c.backwards ? document.indexOf("H") : document.lastIndexOf("H");
        // The replacement is 4 bytes with the expression (H, two-byte é, 1) and 5 without (H, é,
        // backslash, 1).
        EXPECT_EQ(edit.last, (ByteRange {expectedStart, expectedStart + (c.regularExpression ? 4 : 5)}));
    }
}

TEST(BufferSearch, BackwardRegularExpressionRunGoesFromTheLastOccurrence)
{
    QByteArray document = "G41 X1\nG42 X2\nG41 X3\nG40\n";
    const TextSearch search(u"G4([12])"_s, {false, false, true});
    QList<qint64> starts;
    // From the caret at the start of line 3 back to the document's start.
    for (qint64 position = 14;;) {
        const BufferSearch buffer(document, search);
        const ByteRange match = buffer.findBackward(0, position);
        if (!match.found()) {
            break;
        }
        starts << match.start;
        // The replacement is computed with 14, the run's original end, as the range end.
        document.replace(match.start, match.end - match.start, buffer.replacementFor(match, 14, u"H\\1"_s));
        position = match.start;
    }
    EXPECT_EQ(starts, (QList<qint64> {7, 0}));
    EXPECT_EQ(document, QByteArray("H1 X1\nH2 X2\nG41 X3\nG40\n"));
}

TEST(BufferSearch, ALoneSurrogateDoesNotStopARegularExpression)
{
    QString text = u"a G1 "_s;
    // 0xD800 alone is an unpaired surrogate; whatever bytes it converts to must not stop the match
    // after it.
    text[0] = QChar(0xD800);
    const QByteArray document = text.toUtf8();
    const TextSearch search(u"G\\d"_s, {false, false, true});
    const ByteRange match = BufferSearch(document, search).findForward(0, document.size());
    ASSERT_TRUE(match.found());
    // The match offset depends on that conversion, so the test checks the matched bytes instead of
    // the start.
    EXPECT_EQ(document.mid(match.start, match.end - match.start), QByteArray("G1"));
}

TEST(BufferSearch, PiecesFindWhatTheWholeTextFinds)
{
    // Small pieces put occurrences, wide characters and word boundaries on
    // every piece edge; a run must still find exactly what a search of the
    // whole decoded text finds, in both directions, and from any position.
    QString text;
    // Twelve parts mixing matches, near misses, word characters on either side and multibyte
    // characters.
    const QStringList parts = {u"G41"_s, u"g41"_s, u"XG41"_s, u"G41_"_s, u"é"_s, u"\U0001F600"_s,
                               u" "_s,   u"\n"_s,  u"€G41"_s, u"G4"_s,   u"1"_s, u"ÄG41Ä"_s};
    // A fixed seed makes every run build the same 400-part text.
    quint32 seed = 7;
    for (int i = 0; i < 400; ++i) {
        seed = seed * 1103515245 + 12345;
        text += parts[(seed >> 16) % parts.size()];
    }
    const QByteArray document = text.toUtf8();
    // An ASCII text is compared as bytes; one that is not, and ignores case, is decoded piece by piece.
    for (const QString &pattern : {u"G41"_s, u"€g41"_s, u"ÄG41Ä"_s})
        for (const SearchOptions &options : {SearchOptions {false, false, false}, SearchOptions {true, false, false},
                                             SearchOptions {false, true, false}, SearchOptions {true, true, false}}) {
            const TextSearch search(pattern, options);
            QList<QByteArray> expected;
            // Expected result: each TextSearch match as its UTF-8 text plus its byte offset, found
            // by encoding everything before it.
            for (const TextMatch &m : search.findAll(text, 0, text.size())) {
                expected << text.mid(m.start, m.length).toUtf8() + '@'
                        + QByteArray::number(text.left(m.start).toUtf8().size());
            }
            // Piece sizes run from one byte, which splits every multibyte character, to 1 << 20,
            // which is larger than the whole document.
            for (const qint64 piece : {1, 5, 7, 64, 1 << 20}) {
                BufferSearch buffer(document, search);
                buffer.setPieceSize(piece);
                QList<QByteArray> forwards;
                for (ByteRange m = buffer.findForward(0, document.size()); m.found();
                     m = buffer.findForward(m.end, document.size())) {
                    forwards << document.mid(m.start, m.end - m.start) + '@' + QByteArray::number(m.start);
                }
                EXPECT_EQ(forwards, expected) << pattern.toStdString() << " piece " << piece;
                QList<QByteArray> backwards;
                // Backward matches arrive nearest the end first, so prepend restores document
                // order.
                for (ByteRange m = buffer.findBackward(0, document.size()); m.found();
                     m = buffer.findBackward(0, m.start)) {
                    backwards.prepend(document.mid(m.start, m.end - m.start) + '@' + QByteArray::number(m.start));
                }
                // Backwards, overlapping occurrences may pair up differently; these cannot overlap.
                EXPECT_EQ(backwards, expected) << "piece " << piece << " backwards";
                // Counting the whole range, forward from the start and backward from the end, must
                // each give the number of matches.
                EXPECT_EQ(buffer.count(0, document.size(), 0, false), expected.size());
                EXPECT_EQ(buffer.count(0, document.size(), document.size(), true), expected.size());
            }
        }
}

TEST(BufferSearch, AScopeInTheMiddleSeesItsNeighboursForWholeWords)
{
    // "G41" inside "XG41" is no whole word, even when the scope starts right at "G".
    const QByteArray document = "XG41 G41";
    const TextSearch search(u"G41"_s, {false, true, false});
    BufferSearch buffer(document, search);
    // A one-byte piece and one larger than the document must give the same answers.
    for (const qint64 piece : {1, 1 << 20}) {
        buffer.setPieceSize(piece);
        // Searching from byte 1 begins at the G of XG41, yet the X before it still counts, so the
        // first whole word is at 5.
        EXPECT_EQ(buffer.findForward(1, document.size()), (ByteRange {5, 8}));
        EXPECT_EQ(buffer.findBackward(1, document.size()), (ByteRange {5, 8}));
        // The scope from 1 to 4 holds only the G41 inside XG41, which is no whole word, so nothing
        // is found.
        EXPECT_FALSE(buffer.findForward(1, 4).found());
    }
}

} // namespace
