/*
 * Maps machine points to picture pixels for four fixed projections. The constructor picks the
 * machine directions that point right and up on the picture. Every change of size, scale or centre
 * ends in update(), which folds those directions, the scale and the centre into the eight affine
 * coefficients that toPixel() and matrix() use. Plane coordinates (u, v) are the dot products of a
 * point with the right and up directions.
 */
#include "backplot/PlotView.h"

#include <algorithm>
#include <cmath>

PlotView::PlotView(PlotProjection projection, bool lathe)
    : m_projection(projection)
    , m_lathe(lathe)
{
    auto set = [this](std::array<double, 3> right, std::array<double, 3> up) {
        std::copy(right.begin(), right.end(), m_right);
        std::copy(up.begin(), up.end(), m_up);
    };
    switch (projection) {
    case PlotProjection::Top:
        set({1, 0, 0}, {0, 1, 0});
        break;
    case PlotProjection::Front:
        if (lathe) {
            set({0, 0, 1}, {1, 0, 0});
        } else {
            set({1, 0, 0}, {0, 0, 1});
        }
        break;
    case PlotProjection::Side:
        set({0, 1, 0}, {0, 0, 1});
        break;
    case PlotProjection::Iso: {
        // Right (1,1,0)/√2 and up (-1,1,2)/√6 are unit length and perpendicular to each other, and
        // both are perpendicular to (1,-1,1), the direction the picture is seen from.
        const double a = 1 / std::sqrt(2.0);
        const double b = 1 / std::sqrt(6.0);
        set({a, a, 0}, {-b, b, 2 * b});
        break;
    }
    }
    update();
}

void PlotView::update()
{
    const double w = m_size.width() / 2;
    const double h = m_size.height() / 2;
    m_xx = m_right[0] * m_scale;
    m_xy = m_right[1] * m_scale;
    m_xz = m_right[2] * m_scale;
    // px = w + (u - centreU)·scale; with width 640, scale 2 and centreU 10, u = 15 lands at pixel
    // 330.
    m_x0 = w - m_centreU * m_scale;
    // The up terms are negated because pixel y grows downward.
    m_yx = -m_up[0] * m_scale;
    m_yy = -m_up[1] * m_scale;
    m_yz = -m_up[2] * m_scale;
    m_y0 = h + m_centreV * m_scale;
}

namespace {

struct PlaneBox
{
    double minU = 0, maxU = 0, minV = 0, maxV = 0;
};

// Projects the eight corners of the extent, with corner bits 1, 2 and 4 choosing the maximum X, Y
// and Z; an empty extent gives an all-zero box.
PlaneBox planeBox(const Extent &extent, const double right[3], const double up[3])
{
    PlaneBox box;
    if (extent.isEmpty()) {
        return box;
    }
    box.minU = box.minV = std::numeric_limits<double>::infinity();
    box.maxU = box.maxV = -std::numeric_limits<double>::infinity();
    for (int corner = 0; corner < 8; ++corner) {
        const double p[3] = {corner & 1 ? extent.max[0] : extent.min[0], corner & 2 ? extent.max[1] : extent.min[1],
                             corner & 4 ? extent.max[2] : extent.min[2]};
        const double u = right[0] * p[0] + right[1] * p[1] + right[2] * p[2];
        const double v = up[0] * p[0] + up[1] * p[1] + up[2] * p[2];
        box.minU = std::min(box.minU, u);
        box.maxU = std::max(box.maxU, u);
        box.minV = std::min(box.minV, v);
        box.maxV = std::max(box.maxV, v);
    }
    return box;
}

} // namespace

QSizeF PlotView::projectedSize(const Extent &extent) const
{
    const PlaneBox box = planeBox(extent, m_right, m_up);
    return {box.maxU - box.minU, box.maxV - box.minV};
}

void PlotView::zoomToFit(const Extent &extent, double margin)
{
    const auto [minU, maxU, minV, maxV] = planeBox(extent, m_right, m_up);
    // The margin comes off both sides, leaving at least one pixel: 640×480 with margin 16 leaves
    // 608×448, so an extent of 100 by 50 mm gets min(6.08, 8.96) = 6.08 px/mm.
    const double width = std::max(1.0, m_size.width() - 2 * margin);
    const double height = std::max(1.0, m_size.height() - 2 * margin);
    const double du = maxU - minU;
    const double dv = maxV - minV;
    // A single point gets scale 1; a box that is flat in one plane direction is fitted by the
    // other direction only.
    if (du <= 0 && dv <= 0) {
        m_scale = 1;
    } else if (du <= 0) {
        m_scale = height / dv;
    } else if (dv <= 0) {
        m_scale = width / du;
    } else {
        m_scale = std::min(width / du, height / dv);
    }
    m_centreU = (minU + maxU) / 2;
    m_centreV = (minV + maxV) / 2;
    update();
}

void PlotView::zoomAt(QPointF pixel, double factor)
{
    if (!(factor > 0)) {
        return;
    }
    // The plane point under the pixel is found before the scale changes, then the centre is moved
    // so that the same point maps back to the same pixel.
    const double u = m_centreU + (pixel.x() - m_size.width() / 2) / m_scale;
    const double v = m_centreV - (pixel.y() - m_size.height() / 2) / m_scale;
    // The scale is clamped to 1e-6 .. 1e7 px/mm; !(factor > 0) above also rejects NaN.
    m_scale = std::clamp(m_scale * factor, 1e-6, 1e7);
    m_centreU = u - (pixel.x() - m_size.width() / 2) / m_scale;
    m_centreV = v + (pixel.y() - m_size.height() / 2) / m_scale;
    update();
}

void PlotView::panBy(QPointF pixels)
{
    // Dragging right moves the centre left so that the drawing follows the mouse; v is flipped
    // because pixel y points down.
    m_centreU -= pixels.x() / m_scale;
    m_centreV += pixels.y() / m_scale;
    update();
}

std::optional<PlotProjection> PlotView::projectionNamed(QStringView name)
{
    for (const PlotProjection p :
         {PlotProjection::Top, PlotProjection::Front, PlotProjection::Side, PlotProjection::Iso}) {
        // Names match exactly, in lower case; any other name gives nullopt.
        if (name == nameOf(p)) {
            return p;
        }
    }
    return std::nullopt;
}

QString PlotView::nameOf(PlotProjection projection)
{
    switch (projection) {
    case PlotProjection::Front:
        return QStringLiteral("front");
    case PlotProjection::Side:
        return QStringLiteral("side");
    case PlotProjection::Iso:
        return QStringLiteral("iso");
    case PlotProjection::Top:
        break;
    }
    // Top, and any value outside the enum, is named "top".
    return QStringLiteral("top");
}
