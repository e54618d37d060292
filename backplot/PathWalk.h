#pragma once

#include "backplot/ArcGeometry.h"
#include "backplot/Toolpath.h"

/// Walks the moves of a toolpath as straight pieces, arcs cut into chords.
namespace PathWalk {

/// The point entry at or before \a index (skipping an ArcCentre), as doubles.
inline void pointBefore(const Toolpath &path, qsizetype index, double out[3])
{
    const ChunkedArray<PathVertex> &vertices = path.vertices();
    while (index > 0 && !vertices[index].isPoint()) {
        --index;
    }
    const PathVertex &v = vertices[index];
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

/// Calls visit(from, to, index, kind) for every straight piece of the moves
/// whose point entries lie in [first, last): index is the point entry the
/// piece belongs to (an arc gives several pieces with the same index).
/// \a arcTolerance(radius) gives the chord tolerance for an arc in millimetres;
/// \a skipArc(centre, radius, start, end) may return true to pass an arc as one
/// piece from start to end (when it cannot matter, e.g. far from a point).
template<typename Visit, typename SkipArc>
void walk(const Toolpath &path, qsizetype first, qsizetype last, double arcTolerance, Visit visit, SkipArc skipArc)
{
    const ChunkedArray<PathVertex> &vertices = path.vertices();
    last = std::min(last, vertices.size());
    if (first >= last) {
        return;
    }
    double from[3];
    pointBefore(path, first > 0 ? first - 1 : 0, from);
    const PathVertex *centre = nullptr;
    PathVertex centreCopy {};
    qsizetype index = first;
    vertices.forEach(first, last, [&](const PathVertex &v) {
        const qsizetype i = index++;
        const MoveKind kind = v.kind();
        if (kind == MoveKind::ArcCentre) {
            centreCopy = v;
            centre = &centreCopy;
            return;
        }
        const double to[3] = {v.x, v.y, v.z};
        if (kind == MoveKind::Arc && centre && !skipArc(*centre, from, to)) {
            double a[3] = {from[0], from[1], from[2]};
            ArcGeometry::tessellate(from, *centre, v, arcTolerance, [&](double x, double y, double z) {
                const double b[3] = {x, y, z};
                visit(a, b, i, kind);
                a[0] = x;
                a[1] = y;
                a[2] = z;
            });
        } else if (kind != MoveKind::Origin) {
            visit(from, to, i, kind);
        }
        centre = nullptr;
        from[0] = to[0];
        from[1] = to[1];
        from[2] = to[2];
    });
}

template<typename Visit>
void walk(const Toolpath &path, qsizetype first, qsizetype last, double arcTolerance, Visit visit)
{
    walk(path, first, last, arcTolerance, visit,
         [](const PathVertex &, const double *, const double *) { return false; });
}

} // namespace PathWalk
