#include "backplot/BackplotRenderer.h"

#include "backplot/BackplotInterpreter.h"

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

} // namespace
