#pragma once

#include "backplot/Toolpath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

/// Geometry of the arcs of a toolpath, shared by the interpreter (extents and
/// lengths), the renderer, the SVG writer and the hit test.
namespace ArcGeometry {

/// Which coordinate (0 = X, 1 = Y, 2 = Z) is u, v and w in \a plane.
struct PlaneAxes
{
    int u;
    int v;
    int w;
};

constexpr PlaneAxes axesOf(ArcPlane plane)
{
    switch (plane) {
    case ArcPlane::ZX:
        return {2, 0, 1};
    case ArcPlane::YZ:
        return {1, 2, 0};
    case ArcPlane::XY:
        break;
    }
    return {0, 1, 2};
}

/// The number of chords that keep every chord of an arc of \a radius and
/// \a sweep radians within \a tolerance of the arc (at least 1, at most 100000).
inline int chordCount(double radius, double sweep, double tolerance)
{
    if (!(radius > tolerance)) {
        return std::clamp(int(std::ceil(std::abs(sweep) / (std::numbers::pi / 2))), 1, 8);
    }
    // The chord of angle a stays within r (1 - cos(a / 2)) of the arc; 2 sqrt(2 t / r) is a
    // little below 2 acos(1 - t / r), so the chords are a little shorter than they may be.
    const double step = 2 * std::sqrt(2 * tolerance / radius);
    const double count = std::ceil(std::abs(sweep) / step);
    return count < 1 ? 1 : count > 100000 ? 100000 : int(count);
}

/// The points of the arc from \a start (x, y, z) to the point entry \a end
/// described by the ArcCentre entry \a centre, within \a tolerance: calls
/// output(x, y, z) for each point after the start; the last is \a end exactly.
/// The radius and the normal coordinate change evenly with the angle.
template<typename Output>
void tessellate(const double start[3], const PathVertex &centre, const PathVertex &end, double tolerance, Output output)
{
    const PlaneAxes axes = axesOf(centre.plane());
    const double endPoint[3] = {end.x, end.y, end.z};
    const double cu = centre.x;
    const double cv = centre.y;
    const double sweep = centre.z;
    const double du0 = start[axes.u] - cu;
    const double dv0 = start[axes.v] - cv;
    const double du1 = endPoint[axes.u] - cu;
    const double dv1 = endPoint[axes.v] - cv;
    const double r0 = std::sqrt(du0 * du0 + dv0 * dv0);
    const double r1 = std::sqrt(du1 * du1 + dv1 * dv1);
    const int n = chordCount(std::max(r0, r1), sweep, tolerance);
    const double w0 = start[axes.w];
    const double dw = endPoint[axes.w] - w0;
    // Rotate by a fixed step instead of calling cos and sin for every point.
    const double stepCos = std::cos(sweep / n);
    const double stepSin = std::sin(sweep / n);
    double c = r0 > 0 ? du0 / r0 : 1;
    double s = r0 > 0 ? dv0 / r0 : 0;
    double p[3];
    for (int i = 1; i < n; ++i) {
        const double nc = c * stepCos - s * stepSin;
        s = s * stepCos + c * stepSin;
        c = nc;
        const double t = double(i) / n;
        const double r = r0 + (r1 - r0) * t;
        p[axes.u] = cu + r * c;
        p[axes.v] = cv + r * s;
        p[axes.w] = w0 + dw * t;
        output(p[0], p[1], p[2]);
    }
    output(endPoint[0], endPoint[1], endPoint[2]);
}

} // namespace ArcGeometry
