#include "backplot/BackplotRenderer.h"

#include "backplot/BackplotInterpreter.h"
#include "backplot/HitTest.h"
#include "support/VectorRegisters.h"

#include <gtest/gtest.h>

namespace {

Toolpath interpret(const char *program)
{
    return BackplotInterpreter::interpret(QString::fromLatin1(program));
}

quint32 rgb(const QImage &image, QPointF p)
{
    return image.pixel(p.toPoint()) & 0xFFFFFF;
}

struct Picture
{
    Toolpath path;
    PlotView view;
};

/// The top view of a square picture of \a size pixels at one pixel a millimetre: machine
/// point (x, y) on pixel (x, size - y).
PlotView pixelPerMillimetre(int size)
{
    PlotView view(PlotProjection::Top);
    view.setSize(QSizeF(size, size));
    Extent box;
    box.add(0, 0, 0);
    box.add(size, size, 0);
    view.zoomToFit(box, 0);
    return view;
}

Picture picture(const char *program, PlotProjection projection = PlotProjection::Top)
{
    Picture p {interpret(program), PlotView(projection)};
    p.view.setSize({200, 200});
    p.view.zoomToFit(p.path.stats().all, 20);
    return p;
}

TEST(BackplotRenderer, RapidsDashedFeedsSolidArcsAndCyclesInTheirColours)
{
    const PlotPalette palette;
    const Picture p = picture("G0 X100\nG1 Y100 F100\nG3 X0 Y100 I-50 J0\nG0 Z10\nG81 X0 Y0 Z-5 R2\nG80\n");
    const QImage image = BackplotRenderer::render(p.path, p.view, palette, RenderOptions {});
    ASSERT_EQ(image.size(), QSize(200, 200));
    // Along the rapid on Y = 0 some pixels are drawn and some left out.
    int drawn = 0;
    int gaps = 0;
    for (int x = 30; x < 170; ++x) {
        const quint32 c = rgb(image, {double(x), p.view.toPixel(0, 0, 0).y()});
        drawn += c == palette.rapid;
        gaps += c == palette.background;
    }
    EXPECT_GT(drawn, 50);
    EXPECT_GT(gaps, 40);
    // The feed along X = 100 is solid.
    for (int y = 0; y < 100; y += 5) {
        ASSERT_EQ(rgb(image, p.view.toPixel(100, y, 0)), palette.feed) << y;
    }
    // The arc's top (X50 Y150) is drawn in the arc colour, its chord is not drawn.
    EXPECT_EQ(rgb(image, p.view.toPixel(50, 150, 0)), palette.arc);
    EXPECT_EQ(rgb(image, p.view.toPixel(50, 100, 0)), palette.background);
    // The cycle's hole at the origin is drawn in the cycle colour over the origin.
    EXPECT_EQ(rgb(image, p.view.toPixel(0, 0, 0)), palette.cycle);
}

TEST(BackplotRenderer, TheXZViewShowsAG18ArcOnItsTrueSide)
{
    // G3 in G18 from X0 to X10 bulges to Z+5: above the line in the front view (Z up).
    const PlotPalette palette;
    const Picture p = picture("G18 G1 F100\nG3 X10 Z0 I5 K0\n", PlotProjection::Front);
    const QImage image = BackplotRenderer::render(p.path, p.view, palette, RenderOptions {});
    EXPECT_EQ(rgb(image, p.view.toPixel(5, 0, 5)), palette.arc);
    EXPECT_EQ(rgb(image, p.view.toPixel(5, 0, 0)), palette.background);
}

TEST(BackplotRenderer, MovesAfterAnUnfollowedLineLookUncertain)
{
    const PlotPalette palette;
    const Picture p = picture("G1 X100 F100\nG1 X#5\nG1 Y100\n");
    const QImage image = BackplotRenderer::render(p.path, p.view, palette, RenderOptions {});
    EXPECT_EQ(rgb(image, p.view.toPixel(50, 0, 0)), palette.feed);
    EXPECT_EQ(rgb(image, p.view.toPixel(100, 50, 0)), palette.uncertain);
}

TEST(BackplotRenderer, TheCurrentToolStandsOutAndOthersFade)
{
    const PlotPalette palette;
    // Tool 1 along X, tool 2 up Y and back across X = 50, crossing tool 1's path.
    const Picture p = picture("T1 M6\nG1 X100 F100\nT2 M6\nG1 Y100\nG1 X50\nG1 Y-50\n");
    RenderOptions options;
    options.currentTool = 1;
    const QImage image = BackplotRenderer::render(p.path, p.view, palette, options);
    EXPECT_EQ(rgb(image, p.view.toPixel(25, 0, 0)), palette.feed);
    EXPECT_EQ(rgb(image, p.view.toPixel(100, 50, 0)), palette.faded(palette.feed, palette.fadeOthers));
    // Where tool 2 crosses tool 1 later in the program, tool 1 is still on top.
    EXPECT_EQ(rgb(image, p.view.toPixel(50, 0, 0)), palette.feed);
    options.currentTool = 2;
    const QImage other = BackplotRenderer::render(p.path, p.view, palette, options);
    EXPECT_EQ(rgb(other, p.view.toPixel(25, 0, 0)), palette.faded(palette.feed, palette.fadeOthers));
    EXPECT_EQ(rgb(other, p.view.toPixel(100, 50, 0)), palette.feed);
}

TEST(BackplotRenderer, HighlightsTheMovesOfOneLine)
{
    const PlotPalette palette;
    const Picture p = picture("G1 X100 F100\nG1 Y100\nG1 X0\n");
    const QImage plain = BackplotRenderer::render(p.path, p.view, palette, RenderOptions {});
    const QImage lit = BackplotRenderer::render(p.path, p.view, palette, RenderOptions {}, 2);
    EXPECT_EQ(rgb(plain, p.view.toPixel(100, 50, 0)), palette.feed);
    EXPECT_EQ(rgb(lit, p.view.toPixel(100, 50, 0)), palette.highlight);
    EXPECT_EQ(rgb(lit, p.view.toPixel(50, 0, 0)), palette.feed);
    EXPECT_EQ(rgb(lit, p.view.toPixel(50, 100, 0)), palette.feed);
    // A line without moves leaves the picture as it was.
    const QImage none = BackplotRenderer::render(p.path, p.view, palette, RenderOptions {}, 99);
    EXPECT_EQ(none, plain);
}

TEST(BackplotRenderer, ALineGoesOnExactlyWhereLaterMovesCoverPartOfIt)
{
    // 1 pixel a millimetre on a 400 x 400 picture: pixel (x, 400 - y).
    auto draw = [](const QString &program) {
        const Toolpath path = BackplotInterpreter::interpret(program);
        const PlotView view = pixelPerMillimetre(400);
        RenderOptions options;
        options.showOrigin = false;
        return BackplotRenderer::render(path, view, PlotPalette {}, options);
    };
    // A dashed rapid across the picture, then (drawn over it) feeds filling the rows 100 to 300,
    // joined outside the picture.
    const QString diagonal = QStringLiteral("G0 X450 Y430\n");
    QString filled = diagonal + u"G0 X450 Y100\n";
    for (int y = 100; y <= 300; ++y) {
        filled += QStringLiteral("G1 X%1 Y%2 F100\nG1 X%3\n").arg(y % 2 ? 410 : -10).arg(y).arg(y % 2 ? -10 : 410);
    }
    const QImage alone = draw(diagonal);
    const QImage covered = draw(filled);
    const PlotPalette palette;
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 400; ++x) {
            if (y >= 100 && y <= 300) {
                ASSERT_EQ(covered.pixel(x, y) & 0xFFFFFF, palette.feed) << x << "," << y;
            } else {
                ASSERT_EQ(covered.pixel(x, y), alone.pixel(x, y)) << x << "," << y;
            }
        }
    }
}

TEST(BackplotRenderer, EveryMoveShorterThanAPixelStillLeavesItsPixel)
{
    // 1 pixel a millimetre: a finishing pass of 0.1 mm steps, rapids (dashed, starting with a dash)
    // of 0.3 mm between scattered points, and a feed of a hair at the picture's very edge. Each
    // of them is drawn on the pixel of its end, over the earlier moves, in its own colour.
    QString program = QStringLiteral("G0 X1.2 Y1.2\nG1 X1.3 F100\n");
    for (int i = 0; i < 2000; ++i) {
        program += QStringLiteral("G1 X%1 Y%2\n").arg(10 + 0.1 * i, 0, 'f', 1).arg(i % 2 ? 50.04 : 50.0, 0, 'f', 2);
    }
    for (int i = 0; i < 40; ++i) {
        program += QStringLiteral("G0 X%1 Y%2\nG0 X%3\n").arg(20 + 7 * i).arg(120 + 3 * i).arg(20.3 + 7 * i, 0, 'f', 1);
    }
    program += QStringLiteral("G1 X399.2 Y0.7\nG1 X399.3 Y0.8\n");
    const Toolpath path = BackplotInterpreter::interpret(program);
    const PlotView view = pixelPerMillimetre(400);
    RenderOptions options;
    options.showOrigin = false;
    const PlotPalette palette;
    for (int threads : {1, 0}) {
        options.threads = threads;
        const QImage image = BackplotRenderer::render(path, view, palette, options);
        const ChunkedArray<PathVertex> &vertices = path.vertices();
        for (qsizetype i = 1; i < vertices.size(); ++i) {
            const PathVertex &v = vertices[i];
            const QPointF at = view.toPixel(v.x, v.y, v.z);
            const quint32 colour = image.pixel(int(std::lrint(at.x())), int(std::lrint(at.y()))) & 0xFFFFFF;
            // A later move may cover the pixel, but no move leaves it empty.
            ASSERT_NE(colour, palette.background) << "vertex " << i << " threads " << threads;
        }
        // The short rapids are the last moves on their pixels (but the last, where the final feed
        // starts): there in their own colour.
        for (int i = 0; i < 39; ++i) {
            EXPECT_EQ(rgb(image, view.toPixel(20.3 + 7 * i, 120 + 3 * i, 0)), palette.rapid) << i;
        }
        EXPECT_EQ(rgb(image, view.toPixel(399.3, 0.8, 0)), palette.feed);
    }
}

TEST(BackplotRenderer, EachPixelKnowsTheMoveOnTopOfIt)
{
    // 1 pixel a millimetre: a feed along Y = 100, then a rapid across it up X = 50, then an arc
    // down to (100, 130) and up again.
    const Toolpath path = BackplotInterpreter::interpret(
        QStringLiteral("G0 X10 Y100\nG1 X90 F100\nG0 X50 Y20\nG0 Y180\nG3 X150 Y180 I50 J0\nM30\n"));
    const PlotView view = pixelPerMillimetre(200);
    QImage image(200, 200, QImage::Format_RGB32);
    PixelMoves moves;
    BackplotRenderer::renderBase(path, view, PlotPalette {}, RenderOptions {}, image, &moves);
    const auto lineAt = [&](double x, double y, double slack) -> quint32 {
        const std::optional<qsizetype> vertex = moves.nearest(view.toPixel(x, y, 0), slack);
        return vertex ? path.lineOfVertex(*vertex) : 0;
    };
    EXPECT_EQ(lineAt(30, 100, 1), 2u); // the feed
    EXPECT_EQ(lineAt(30, 103, 6), 2u); // near it
    EXPECT_EQ(lineAt(50, 100, 1), 4u); // the crossing: the later rapid lies on top
    EXPECT_EQ(lineAt(50, 150, 6), 4u);
    EXPECT_EQ(lineAt(100, 230, 6), 0u); // outside the picture
    EXPECT_EQ(lineAt(100, 130, 1), 5u); // the arc's lowest point, not its chord
    EXPECT_EQ(lineAt(100, 180, 6), 0u);
    EXPECT_EQ(lineAt(130, 40, 6), 0u); // nothing near
}

TEST(BackplotRenderer, TwoThreadsDrawTheSamePictureAsOne)
{
    // Enough moves to be drawn on two threads: long rapids, feeds, arcs and cycles crossing each other.
    QString program = QStringLiteral("T1 M6\nG0 Z5\n");
    quint32 seed = 7;
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % quint32(range)) - range / 2;
    };
    for (int i = 0; i < 15000; ++i) {
        switch (i % 5) {
        case 0:
            program += QStringLiteral("G0 X%1 Y%2\n").arg(next(200)).arg(next(200));
            break;
        case 1:
            program += QStringLiteral("G3 X%1 Y%2 R%3\n").arg(next(200)).arg(next(200)).arg(150);
            break;
        case 2:
            program += QStringLiteral("G81 X%1 Y%2 Z-3 R1 F100\nG80\n").arg(next(200)).arg(next(200));
            break;
        case 3:
            program += QStringLiteral("T%1 M6\n").arg(1 + i % 3);
            break;
        default:
            program += QStringLiteral("G1 X%1 Y%2 F300\n").arg(next(200)).arg(next(200));
            break;
        }
    }
    const Toolpath path = BackplotInterpreter::interpret(program);
    ASSERT_GT(path.vertices().size(), 20000);
    PlotView view(PlotProjection::Top);
    view.setSize({300, 200});
    view.zoomToFit(path.stats().all);
    for (const int tool : {-1, 2}) {
        RenderOptions one;
        one.threads = 1;
        one.currentTool = tool;
        RenderOptions two = one;
        two.threads = 0;
        EXPECT_EQ(BackplotRenderer::render(path, view, PlotPalette {}, one),
                  BackplotRenderer::render(path, view, PlotPalette {}, two))
            << tool;
    }
}

TEST(BackplotRenderer, LongWorkStartsWithTheUpperVectorHalvesUnused)
{
    // Reading a program, drawing it and indexing it for clicks run on threads the window
    // system's drawing may have left with the upper vector halves in use, where every
    // floating-point sum is several times slower: each clears them first.
    if (!dirtyUpperVectorState()) {
        GTEST_SKIP() << "the processor does not tell whether the upper vector halves are in use";
    }
    BackplotInterpreter interpreter {BackplotOptions {}};
    interpreter.feed(QStringLiteral("G1 X10 Y5 F100\nG2 X20 Y5 I5 J0\n"));
    interpreter.finish();
    EXPECT_EQ(VectorState::upperVectorStateInUse(), 0) << "reading";
    const Toolpath path = interpreter.result();

    ASSERT_TRUE(dirtyUpperVectorState());
    QImage image(40, 40, QImage::Format_RGB32);
    PlotView view(PlotProjection::Top);
    view.setSize({40, 40});
    view.zoomToFit(path.stats().all);
    BackplotRenderer::renderBase(path, view, PlotPalette {}, RenderOptions {}, image);
    EXPECT_EQ(VectorState::upperVectorStateInUse(), 0) << "drawing";

    ASSERT_TRUE(dirtyUpperVectorState());
    const PathIndex index(path);
    EXPECT_EQ(VectorState::upperVectorStateInUse(), 0) << "indexing";
}

} // namespace
