/*
 * Finds the move nearest a pixel by projecting every walked move into the view (arcs as chords
 * within half a pixel) and keeping the closest segment, and builds the boxes PathIndex uses to
 * skip runs far from a click. A NearestMove keeps its best distance across any number of walk
 * calls, so both hitTest overloads create one, feed it runs in program order and then read
 * result(). Ties go to the later move because an equal distance replaces the earlier hit. Each
 * PathIndex box covers the start and end of every move in its run, and for arcs the whole circle
 * at both heights.
 */
#include "backplot/HitTest.h"

#include "backplot/PathWalk.h"
#include "base/VectorState.h"

#include <cmath>
#include <limits>

namespace {

/// The nearest move to a pixel over any runs of vertices walked in program order.
class NearestMove
{
public:
    // m_best starts at maxDistance, so only moves within that many pixels are recorded; otherwise
    // m_hit.vertex stays -1 and result() gives nothing.
    NearestMove(const Toolpath &path, const PlotView &view, QPointF pixel, double maxDistance)
        : m_path(path)
        , m_view(view)
        , m_m(view.matrix())
        , m_px(pixel.x())
        , m_py(pixel.y())
        , m_best(maxDistance)
    { }

    /// Looks at the moves ending at the point entries in [first, last).
    void walk(qsizetype first, qsizetype last)
    {
        // An arc's centre entry lies just before its end point: start there so the arc keeps its shape.
        const ChunkedArray<PathVertex> &vertices = m_path.vertices();
        if (first > 0 && first < vertices.size() && !vertices[first - 1].isPoint()) {
            --first;
        }
        // Half a pixel in machine units: at a scale of 20 pixels per millimetre, chords of 0.025
        // mm.
        const double tolerance = 0.5 / m_view.scale();
        PathWalk::walk(
            m_path, first, last, tolerance,
            [this](const double *a, const double *b, qsizetype index, MoveKind) {
                double ax, ay, bx, by;
                project(a, ax, ay);
                project(b, bx, by);
                const double dx = bx - ax;
                const double dy = by - ay;
                const double length2 = dx * dx + dy * dy;
                // t is where the pixel's foot falls on the segment, clamped to its ends; a
                // zero-length segment measures from its start. For a segment from (0,0) to (10,0)
                // and the pixel (4,3), t is 0.4 and d is 3.
                double t = length2 > 0 ? ((m_px - ax) * dx + (m_py - ay) * dy) / length2 : 0;
                t = std::clamp(t, 0.0, 1.0);
                const double d = std::hypot(ax + t * dx - m_px, ay + t * dy - m_py);
                // Using <= rather than < lets a later move at the same distance win, as the one
                // drawn on top.
                if (d <= m_best) {
                    m_best = d;
                    m_hit.vertex = index;
                    m_hit.distance = d;
                }
            },
            [this](const PathVertex &centre, const double *start, const double *end) {
                // The projection never lengthens a distance, so an arc whose circle (with its rise)
                // stays farther than the best distance cannot be nearer.
                const ArcGeometry::PlaneAxes axes = ArcGeometry::axesOf(centre.plane());
                double c[3];
                c[axes.u] = centre.x;
                c[axes.v] = centre.y;
                c[axes.w] = start[axes.w];
                // The larger of the two radii plus the rise bounds a spiral or helix, whose radius
                // or height changes along the arc.
                const double radius = std::max(std::hypot(start[axes.u] - centre.x, start[axes.v] - centre.y),
                                               std::hypot(end[axes.u] - centre.x, end[axes.v] - centre.y))
                    + std::abs(end[axes.w] - start[axes.w]);
                double cx, cy;
                project(c, cx, cy);
                // True skips the arc's chords entirely; the extra pixel is slack against chord
                // error and rounding.
                return std::hypot(cx - m_px, cy - m_py) > radius * m_view.scale() + m_best + 1;
            });
    }

    std::optional<PathHit> result() const
    {
        if (m_hit.vertex < 0) {
            return std::nullopt;
        }
        PathHit hit = m_hit;
        // The source line is looked up only once, for the winning vertex.
        hit.line = m_path.lineOfVertex(hit.vertex);
        return hit;
    }

private:
    void project(const double p[3], double &x, double &y) const
    {
        x = m_m.xx * p[0] + m_m.xy * p[1] + m_m.xz * p[2] + m_m.x0;
        y = m_m.yx * p[0] + m_m.yy * p[1] + m_m.yz * p[2] + m_m.y0;
    }

    const Toolpath &m_path;
    const PlotView &m_view;
    const PlotView::Matrix m_m;
    const double m_px;
    const double m_py;
    double m_best;
    PathHit m_hit;
};

} // namespace

std::optional<PathHit> hitTest(const Toolpath &path, const PlotView &view, QPointF pixel, double maxDistance)
{
    NearestMove nearest(path, view, pixel, maxDistance);
    nearest.walk(0, path.vertices().size());
    return nearest.result();
}

PathIndex::PathIndex(const Toolpath &path)
    : m_count(path.vertices().size())
{
    VectorState::clearUpperVectorState();
    const ChunkedArray<PathVertex> &vertices = path.vertices();
    // One box per kRun point entries, rounded up: 100 vertices make 4 boxes.
    m_boxes.resize(size_t((m_count + kRun - 1) / kRun));
    for (Box &box : m_boxes) {
        for (int a = 0; a < 3; ++a) {
            // A box that receives no point stays inverted; its centre then comes out NaN, so
            // forEachNear never visits it.
            box.min[a] = std::numeric_limits<float>::infinity();
            box.max[a] = -std::numeric_limits<float>::infinity();
        }
    }
    auto add = [](Box &box, double x, double y, double z) {
        const double p[3] = {x, y, z};
        for (int a = 0; a < 3; ++a) {
            // Floats a hair outside the double values, so that no point falls outside its box.
            box.min[a] = std::min(box.min[a], std::nextafter(float(p[a]), -std::numeric_limits<float>::infinity()));
            box.max[a] = std::max(box.max[a], std::nextafter(float(p[a]), std::numeric_limits<float>::infinity()));
        }
    };
    double from[3] = {0, 0, 0};
    // A centre entry comes just before its arc's point entry; a copy of it is kept until that
    // point arrives.
    const PathVertex *centre = nullptr;
    PathVertex centreCopy {};
    qsizetype index = 0;
    vertices.forEach(0, m_count, [&](const PathVertex &v) {
        const qsizetype i = index++;
        if (!v.isPoint()) {
            centreCopy = v;
            centre = &centreCopy;
            return;
        }
        Box &box = m_boxes[size_t(i / kRun)];
        const double to[3] = {v.x, v.y, v.z};
        add(box, to[0], to[1], to[2]);
        // from starts at the machine zero and an Origin entry has no start of its own, so only its
        // end is boxed.
        if (v.kind() != MoveKind::Origin) {
            add(box, from[0], from[1], from[2]);
        }
        if (v.kind() == MoveKind::Arc && centre) {
            // The whole circle (the largest radius of a spiral) at both heights holds every chord.
            const ArcGeometry::PlaneAxes axes = ArcGeometry::axesOf(centre->plane());
            const double radius = std::max(std::hypot(from[axes.u] - centre->x, from[axes.v] - centre->y),
                                           std::hypot(to[axes.u] - centre->x, to[axes.v] - centre->y));
            // Bit 0 of corner picks the u side, bit 1 the v side and bit 2 the height.
            for (int corner = 0; corner < 8; ++corner) {
                double p[3];
                p[axes.u] = centre->x + (corner & 1 ? radius : -radius);
                p[axes.v] = centre->y + (corner & 2 ? radius : -radius);
                p[axes.w] = corner & 4 ? from[axes.w] : to[axes.w];
                add(box, p[0], p[1], p[2]);
            }
        }
        // The centre applies only to the point entry right after it.
        centre = nullptr;
        std::copy(to, to + 3, from);
    });
}

std::optional<PathHit> hitTest(const Toolpath &path, const PathIndex &index, const PlotView &view, QPointF pixel,
                               double maxDistance)
{
    NearestMove nearest(path, view, pixel, maxDistance);
    // Vertices past those indexed, or past the toolpath's current end, are not walked through the
    // boxes.
    const qsizetype indexed = std::min(index.vertexCount(), path.vertices().size());
    index.forEachNear(view, pixel, maxDistance,
                      [&](qsizetype first, qsizetype last) { nearest.walk(first, std::min(last, indexed)); });
    // The unindexed tail is walked last, after the runs in order, so a later tie still wins.
    nearest.walk(indexed, path.vertices().size());
    return nearest.result();
}
