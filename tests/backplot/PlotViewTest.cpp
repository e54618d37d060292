#include "backplot/PlotView.h"

#include "backplot/BackplotInterpreter.h"
#include "backplot/HitTest.h"
#include "backplot/SvgPlot.h"

#include <QBuffer>

#include <gtest/gtest.h>
#include <random>

namespace {

Toolpath interpret(const char *program, bool lathe = false)
{
    BackplotOptions options;
    options.lathe = lathe;
    return BackplotInterpreter::interpret(QString::fromLatin1(program), options);
}

void expectPoint(QPointF got, QPointF expected)
{
    EXPECT_NEAR(got.x(), expected.x(), 1e-9);
    EXPECT_NEAR(got.y(), expected.y(), 1e-9);
}

TEST(PlotView, EachViewLooksFromItsSide)
{
    // 100 x 100 pixels, 1 pixel per millimetre around the origin: where do +X, +Y, +Z point?
    struct Expected
    {
        PlotProjection projection;
        bool lathe;
        QPointF x, y, z;
    };
    const Expected cases[] = {
        {PlotProjection::Top, false, {60, 50}, {50, 40}, {50, 50}},
        {PlotProjection::Front, false, {60, 50}, {50, 50}, {50, 40}},
        {PlotProjection::Side, false, {50, 50}, {60, 50}, {50, 40}},
        // A lathe is drawn with Z to the right and X (the radius) up.
        {PlotProjection::Front, true, {50, 40}, {50, 50}, {60, 50}},
    };
    for (const Expected &c : cases) {
        PlotView view(c.projection, c.lathe);
        view.setSize({100, 100});
        Extent box;
        box.add(-50, -50, -50);
        box.add(50, 50, 50);
        view.zoomToFit(box, 0);
        ASSERT_DOUBLE_EQ(view.scale(), 1);
        expectPoint(view.toPixel(10, 0, 0), c.x);
        expectPoint(view.toPixel(0, 10, 0), c.y);
        expectPoint(view.toPixel(0, 0, 10), c.z);
    }
    // Isometric from +X -Y +Z: X goes right and down, Y right and up, Z straight up.
    PlotView iso(PlotProjection::Iso);
    iso.setSize({100, 100});
    const QPointF o = iso.toPixel(0, 0, 0);
    EXPECT_GT(iso.toPixel(1, 0, 0).x(), o.x());
    EXPECT_GT(iso.toPixel(1, 0, 0).y(), o.y());
    EXPECT_GT(iso.toPixel(0, 1, 0).x(), o.x());
    EXPECT_LT(iso.toPixel(0, 1, 0).y(), o.y());
    EXPECT_NEAR(iso.toPixel(0, 0, 1).x(), o.x(), 1e-12);
    EXPECT_LT(iso.toPixel(0, 0, 1).y(), o.y());
}

TEST(PlotView, ZoomToFitWheelAndPan)
{
    PlotView view(PlotProjection::Top);
    view.setSize({220, 120});
    Extent box;
    box.add(0, 0, 0);
    box.add(200, 50, 0);
    view.zoomToFit(box, 10);
    EXPECT_DOUBLE_EQ(view.scale(), 1); // 200 mm across 200 pixels; 50 mm fit in 100
    expectPoint(view.toPixel(0, 0, 0), {10, 85});
    expectPoint(view.toPixel(200, 50, 0), {210, 35});

    // The wheel keeps the point under the pointer where it is.
    const QPointF pointer(40, 70);
    const QPointF before = pointer;
    view.zoomAt(pointer, 2.5);
    EXPECT_DOUBLE_EQ(view.scale(), 2.5);
    // Machine point (30, 15) was under the pointer before the zoom.
    expectPoint(view.toPixel(30, 15, 0), before);
    view.panBy({5, -3});
    expectPoint(view.toPixel(30, 15, 0), before + QPointF(5, -3));
}

TEST(HitTest, FindsTheMoveUnderThePointerAndItsLine)
{
    // Line 2 a straight feed along X, line 3 a half circle above it, line 4 a rapid back down.
    const Toolpath path = interpret("G1 X10 F100\nG1 X20\nG2 X40 Y0 I10 J0\nG0 X40 Y-20\n");
    PlotView view(PlotProjection::Top);
    view.setSize({500, 500});
    view.zoomToFit(path.stats().all, 50);
    auto lineAt = [&](double x, double y) {
        const std::optional<PathHit> hit = hitTest(path, view, view.toPixel(x, y, 0), 4);
        return hit ? hit->line : 0u;
    };
    EXPECT_EQ(lineAt(15, 0.01), 2u);
    EXPECT_EQ(lineAt(30, 10), 3u); // the top of the arc, far from its chord
    EXPECT_EQ(lineAt(30, 0), 0u); // the arc's chord is not the arc
    EXPECT_EQ(lineAt(40, -10), 4u);
    EXPECT_EQ(lineAt(5, 0), 1u);
    EXPECT_EQ(lineAt(0, 30), 0u);
    // Where two moves meet the later one, drawn on top, wins.
    EXPECT_EQ(lineAt(20, 0), 3u);
}

TEST(HitTest, TheIndexFindsWhatAPassOverEveryMoveFinds)
{
    // Arcs in all three planes (some helical, some spirals), feeds and rapids wandering in short
    // steps over a plate, so that each run of moves lies close together, with a tail read after
    // the index was built: in every view, at every pointer, the index gives the same move as
    // looking at every move.
    std::mt19937 random(11);
    auto step = [&](int range) {
        return int(random() % quint32(2 * range * 10 + 1)) / 10.0 - range;
    };
    auto number = [](double v) {
        return QString::number(v, 'f', 1);
    };
    double x = 0, y = 0, z = 0;
    QString program = QStringLiteral("G21 G90\n");
    const char *planes[] = {"G17", "G18", "G19"};
    for (int i = 0; i < 3000; ++i) {
        x = std::clamp(x + step(4), -60.0, 60.0);
        y = std::clamp(y + step(4), -40.0, 40.0);
        z = std::clamp(z + step(2), -10.0, 10.0);
        const QString target = u"X" + number(x) + u" Y" + number(y) + u" Z" + number(z);
        switch (random() % 4) {
        case 0:
            program += u"G0 " + target + u'\n';
            break;
        case 1:
            program += u"G1 " + target + u" F500\n";
            break;
        default:
            program += QString::fromLatin1(planes[random() % 3]) + (random() % 2 ? u" G2 " : u" G3 ") + target + u" I"
                + number(step(3)) + u" J" + number(step(3)) + u" K" + number(step(3)) + u'\n';
        }
    }
    BackplotInterpreter interpreter;
    const QByteArray text = program.toLatin1();
    const qsizetype half = text.indexOf('\n', text.size() / 2) + 1;
    interpreter.feed(text.constData(), half);
    const PathIndex index(interpreter.snapshot());
    interpreter.feed(text.constData() + half, text.size() - half);
    interpreter.finish();
    const Toolpath path = interpreter.result();
    ASSERT_LT(index.vertexCount(), path.vertices().size());

    int hits = 0;
    for (PlotProjection projection :
         {PlotProjection::Top, PlotProjection::Front, PlotProjection::Side, PlotProjection::Iso}) {
        PlotView view(projection);
        view.setSize({400, 300});
        view.zoomToFit(path.stats().all);
        if (projection == PlotProjection::Iso) {
            view.zoomAt({150, 100}, 3); // part of the plate out of the picture
        }
        for (int i = 0; i < 400; ++i) {
            const QPointF pointer(random() % 400, random() % 300);
            const std::optional<PathHit> all = hitTest(path, view, pointer);
            const std::optional<PathHit> indexed = hitTest(path, index, view, pointer);
            ASSERT_EQ(all.has_value(), indexed.has_value()) << i;
            if (all) {
                ++hits;
                EXPECT_EQ(indexed->vertex, all->vertex) << i;
                EXPECT_EQ(indexed->line, all->line) << i;
            }
        }
    }
    EXPECT_GT(hits, 100);
}

TEST(SvgPlot, WritesStylesPathsAndTheIncompleteNote)
{
    const Toolpath path = interpret("G0 X10 Y10\nG1 Y20 F100\nG2 X20 Y10 I0 J-10\nG1 X#1\nG1 Y0\n");
    PlotView view(PlotProjection::Top);
    view.setSize({300, 200});
    view.zoomToFit(path.stats().all);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(writeSvg(path, view, PlotPalette {}, QStringLiteral("a <b>.nc"), buffer));
    const QString svg = QString::fromUtf8(buffer.data());
    EXPECT_TRUE(svg.startsWith(u"<?xml")) << svg.left(100).toStdString();
    EXPECT_TRUE(svg.contains(u"width=\"300\" height=\"200\""));
    EXPECT_TRUE(svg.contains(u"<title>a &lt;b&gt;.nc</title>"));
    EXPECT_TRUE(svg.contains(u".s0{stroke:#d0302a;stroke-dasharray:6 4}"));
    EXPECT_TRUE(svg.contains(u"<path class=\"s0\""));
    EXPECT_TRUE(svg.contains(u"<path class=\"s1\""));
    EXPECT_TRUE(svg.contains(u"<path class=\"s2\""));
    EXPECT_TRUE(svg.contains(u"<path class=\"s6\"")) << "the feed after the macro line is drawn as uncertain";
    EXPECT_TRUE(svg.contains(u">Incomplete from line 4</text>"));
    EXPECT_TRUE(svg.trimmed().endsWith(u"</svg>"));
}

} // namespace
