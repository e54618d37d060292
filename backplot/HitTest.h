#pragma once

#include "backplot/PlotView.h"
#include "backplot/Toolpath.h"

#include <QPointF>

#include <cmath>
#include <optional>
#include <vector>

/// A move found under the pointer.
struct PathHit
{
    qsizetype vertex = -1; ///< the point entry the move ends at
    quint32 line = 0; ///< its source line, counted from 1
    double distance = 0; ///< pixels from the point to the move
};

/// The move nearest to \a pixel on the picture of \a view, within
/// \a maxDistance pixels; the later of two equally near moves (the one drawn
/// on top). Arcs are measured along their true shape (chords within half a
/// pixel). A linear pass over the vertices (a few milliseconds for a million).
std::optional<PathHit> hitTest(const Toolpath &path, const PlotView &view, QPointF pixel, double maxDistance = 6);

/// Boxes in machine coordinates around runs of consecutive moves, so that a
/// click looks only at the moves near the pointer.
///
/// A toolpath runs on from one move to the next, so a run of a few dozen
/// moves covers a small box, and a box can be seen from any view: it is
/// projected with the view's matrix. Build it once for a finished toolpath
/// (on a worker: some 10 ms for a million moves); it serves every view,
/// zoom and pan of that toolpath.
class PathIndex
{
public:
    /// Point entries per box.
    static constexpr qsizetype kRun = 32;

    PathIndex() = default;
    explicit PathIndex(const Toolpath &path);

    /// The number of vertices indexed: those of the toolpath it was built from.
    qsizetype vertexCount() const { return m_count; }

    /// Calls visit(first, last) for each run of vertices [first, last) that may
    /// hold a move within \a maxDistance pixels of \a pixel on \a view, in order.
    template<typename Visit>
    void forEachNear(const PlotView &view, QPointF pixel, double maxDistance, Visit visit) const;

private:
    struct Box
    {
        float min[3];
        float max[3];
    };

    std::vector<Box> m_boxes; ///< box k holds the moves ending at vertices [k kRun, (k + 1) kRun)
    qsizetype m_count = 0;
};

/// hitTest() through \a index: the same move, found by looking only at the runs
/// near the pointer. Vertices added after the index was built (a toolpath that
/// grew) are looked at one by one.
std::optional<PathHit> hitTest(const Toolpath &path, const PathIndex &index, const PlotView &view, QPointF pixel,
                               double maxDistance = 6);

template<typename Visit>
void PathIndex::forEachNear(const PlotView &view, QPointF pixel, double maxDistance, Visit visit) const
{
    const PlotView::Matrix m = view.matrix();
    const double ax[3] = {std::abs(m.xx), std::abs(m.xy), std::abs(m.xz)};
    const double ay[3] = {std::abs(m.yx), std::abs(m.yy), std::abs(m.yz)};
    for (size_t k = 0; k < m_boxes.size(); ++k) {
        const Box &b = m_boxes[k];
        const double c[3]
            = {(double(b.min[0]) + b.max[0]) / 2, (double(b.min[1]) + b.max[1]) / 2, (double(b.min[2]) + b.max[2]) / 2};
        const double h[3]
            = {(double(b.max[0]) - b.min[0]) / 2, (double(b.max[1]) - b.min[1]) / 2, (double(b.max[2]) - b.min[2]) / 2};
        const double cx = m.xx * c[0] + m.xy * c[1] + m.xz * c[2] + m.x0;
        const double cy = m.yx * c[0] + m.yy * c[1] + m.yz * c[2] + m.y0;
        const double hx = ax[0] * h[0] + ax[1] * h[1] + ax[2] * h[2] + maxDistance + 1;
        const double hy = ay[0] * h[0] + ay[1] * h[1] + ay[2] * h[2] + maxDistance + 1;
        if (std::abs(pixel.x() - cx) <= hx && std::abs(pixel.y() - cy) <= hy) {
            const qsizetype first = qsizetype(k) * kRun;
            visit(first, std::min(first + kRun, m_count));
        }
    }
}
