#pragma once

#include "backplot/Toolpath.h"

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringView>

#include <optional>

/// The direction a toolpath is looked at from.
enum class PlotProjection {
    Top, ///< XY from +Z: X to the right, Y up
    Front, ///< XZ from -Y: X to the right, Z up; on a lathe Z to the right and X up (seen from +Y)
    Side, ///< YZ from +X: Y to the right, Z up
    Iso, ///< isometric from +X -Y +Z: Z up
};

/// How a toolpath lies on a picture: the projection, the scale and the point
/// in the middle. Pixels count from the top left, y down.
///
/// A window pane keeps one PlotView per document, calls setSize() when it is
/// resized, zoomToFit() for "zoom to fit", zoomAt() for the wheel (with the
/// pointer position, so the point under it stays put) and panBy() while the
/// mouse drags.
class PlotView
{
public:
    explicit PlotView(PlotProjection projection = PlotProjection::Top, bool lathe = false);

    PlotProjection projection() const { return m_projection; }
    bool isLathe() const { return m_lathe; }

    /// The picture size in pixels; the point in the middle stays where it is.
    void setSize(QSizeF size)
    {
        m_size = size;
        update();
    }
    QSizeF size() const { return m_size; }

    /// Scales and centres \a extent in the picture with \a margin pixels around it.
    void zoomToFit(const Extent &extent, double margin = 16);
    /// Zooms by \a factor (> 1 enlarges) keeping the point under \a pixel where it is.
    void zoomAt(QPointF pixel, double factor);
    /// Moves the picture by \a pixels.
    void panBy(QPointF pixels);

    /// Pixels per millimetre.
    double scale() const { return m_scale; }

    /// The picture position of machine point (x, y, z).
    QPointF toPixel(double x, double y, double z) const
    {
        return {m_xx * x + m_xy * y + m_xz * z + m_x0, m_yx * x + m_yy * y + m_yz * z + m_y0};
    }

    /// The projection as an affine map: px = xx x + xy y + xz z + x0, py likewise.
    struct Matrix
    {
        double xx, xy, xz, x0, yx, yy, yz, y0;
    };
    Matrix matrix() const { return {m_xx, m_xy, m_xz, m_x0, m_yx, m_yy, m_yz, m_y0}; }

    /// The width and height in millimetres that \a extent takes on the picture.
    QSizeF projectedSize(const Extent &extent) const;

    /// "top", "front", "side", "iso".
    static std::optional<PlotProjection> projectionNamed(QStringView name);
    static QString nameOf(PlotProjection projection);

private:
    void update();

    PlotProjection m_projection;
    bool m_lathe;
    QSizeF m_size {640, 480};
    double m_scale = 1;
    double m_centreU = 0; ///< the plane point in the middle of the picture
    double m_centreV = 0;
    double m_right[3] {}; ///< the machine direction that points right on the picture
    double m_up[3] {}; ///< ... and up
    double m_xx = 0, m_xy = 0, m_xz = 0, m_x0 = 0, m_yx = 0, m_yy = 0, m_yz = 0, m_y0 = 0;
};
