#include "backplot/HitTest.h"

#include "backplot/PathWalk.h"

#include <cmath>

std::optional<PathHit> hitTest(const Toolpath &path, const PlotView &view, QPointF pixel, double maxDistance)
{
    const PlotView::Matrix m = view.matrix();
    const double px = pixel.x();
    const double py = pixel.y();
    double best = maxDistance;
    PathHit hit;
    const double tolerance = 0.5 / view.scale();
    auto project = [&m](const double p[3], double &x, double &y) {
        x = m.xx * p[0] + m.xy * p[1] + m.xz * p[2] + m.x0;
        y = m.yx * p[0] + m.yy * p[1] + m.yz * p[2] + m.y0;
    };
    PathWalk::walk(
        path, 0, path.vertices().size(), tolerance,
        [&](const double *a, const double *b, qsizetype index, MoveKind) {
            double ax, ay, bx, by;
            project(a, ax, ay);
            project(b, bx, by);
            const double dx = bx - ax;
            const double dy = by - ay;
            const double length2 = dx * dx + dy * dy;
            double t = length2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / length2 : 0;
            t = std::clamp(t, 0.0, 1.0);
            const double d = std::hypot(ax + t * dx - px, ay + t * dy - py);
            if (d <= best) {
                best = d;
                hit.vertex = index;
                hit.distance = d;
            }
        },
        [&](const PathVertex &centre, const double *start, const double *end) {
            // The projection never lengthens a distance, so an arc whose circle (with its rise)
            // stays farther than the best distance cannot be nearer.
            const ArcGeometry::PlaneAxes axes = ArcGeometry::axesOf(centre.plane());
            double c[3];
            c[axes.u] = centre.x;
            c[axes.v] = centre.y;
            c[axes.w] = start[axes.w];
            const double radius = std::max(std::hypot(start[axes.u] - centre.x, start[axes.v] - centre.y),
                                           std::hypot(end[axes.u] - centre.x, end[axes.v] - centre.y))
                + std::abs(end[axes.w] - start[axes.w]);
            double cx, cy;
            project(c, cx, cy);
            return std::hypot(cx - px, cy - py) > radius * view.scale() + best + 1;
        });
    if (hit.vertex < 0) {
        return std::nullopt;
    }
    hit.line = path.lineOfVertex(hit.vertex);
    return hit;
}
