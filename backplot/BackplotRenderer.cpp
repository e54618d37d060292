#include "backplot/BackplotRenderer.h"

#include "backplot/PathWalk.h"

#include <QPainterPath>

#include <cmath>

namespace {

/// One-pixel lines into a 32-bit image, clipped to it, optionally dashed.
class LineRaster
{
public:
    explicit LineRaster(QImage &image)
        : m_bits(reinterpret_cast<quint32 *>(image.bits()))
        , m_stride(image.bytesPerLine() / 4)
        , m_width(image.width())
        , m_height(image.height())
    { }

    /// Draws from (x0, y0) to (x1, y1) in pixel coordinates. \a dash counts the
    /// pixels of a dashed line so that the pattern runs on over joined moves;
    /// null for a solid line.
    void line(double x0, double y0, double x1, double y1, quint32 colour, int *dash)
    {
        // Liang-Barsky clipping to the pixel centres' box.
        const double minX = -0.5, maxX = m_width - 0.5, minY = -0.5, maxY = m_height - 0.5;
        if ((x0 < minX && x1 < minX) || (x0 > maxX && x1 > maxX) || (y0 < minY && y1 < minY)
            || (y0 > maxY && y1 > maxY)) {
            if (dash) {
                *dash += int(std::max(std::abs(x1 - x0), std::abs(y1 - y0)));
            }
            return;
        }
        double t0 = 0;
        double t1 = 1;
        const double dx = x1 - x0;
        const double dy = y1 - y0;
        auto clip = [&](double p, double q) {
            if (p == 0) {
                return q >= 0;
            }
            const double r = q / p;
            if (p < 0) {
                if (r > t1) {
                    return false;
                }
                t0 = std::max(t0, r);
            } else {
                if (r < t0) {
                    return false;
                }
                t1 = std::min(t1, r);
            }
            return true;
        };
        if (!clip(-dx, x0 - minX) || !clip(dx, maxX - x0) || !clip(-dy, y0 - minY) || !clip(dy, maxY - y0)) {
            return;
        }
        int ax = int(std::lround(x0 + t0 * dx));
        int ay = int(std::lround(y0 + t0 * dy));
        const int bx = int(std::lround(x0 + t1 * dx));
        const int by = int(std::lround(y0 + t1 * dy));
        ax = std::clamp(ax, 0, m_width - 1);
        ay = std::clamp(ay, 0, m_height - 1);
        const int ex = std::clamp(bx, 0, m_width - 1);
        const int ey = std::clamp(by, 0, m_height - 1);
        if (dash && t0 > 0) {
            *dash += int(std::max(std::abs(t0 * dx), std::abs(t0 * dy)));
        }
        const int sx = ax < ex ? 1 : -1;
        const int sy = ay < ey ? m_stride : -m_stride;
        const int adx = std::abs(ex - ax);
        const int ady = std::abs(ey - ay);
        quint32 *p = m_bits + qsizetype(ay) * m_stride + ax;
        const int major = std::max(adx, ady);
        const int minor = std::min(adx, ady);
        const int majorStep = adx >= ady ? sx : sy;
        const int minorStep = adx >= ady ? sy : sx;
        int error = major / 2;
        if (!dash) {
            for (int i = 0; i <= major; ++i) {
                *p = colour;
                p += majorStep;
                error -= minor;
                if (error < 0) {
                    error += major;
                    p += minorStep;
                }
            }
            return;
        }
        int phase = *dash % (kDashOn + kDashOff);
        for (int i = 0; i <= major; ++i) {
            if (phase < kDashOn) {
                *p = colour;
            }
            if (++phase == kDashOn + kDashOff) {
                phase = 0;
            }
            p += majorStep;
            error -= minor;
            if (error < 0) {
                error += major;
                p += minorStep;
            }
        }
        *dash += major + 1;
        if (dash && t1 < 1) {
            *dash += int(std::max(std::abs((1 - t1) * dx), std::abs((1 - t1) * dy)));
        }
    }

private:
    quint32 *m_bits;
    int m_stride;
    int m_width;
    int m_height;
};

} // namespace

void BackplotRenderer::renderBase(const Toolpath &path, const PlotView &view, const PlotPalette &palette,
                                  const RenderOptions &options, QImage &image)
{
    if (image.format() != QImage::Format_RGB32) {
        image = image.convertToFormat(QImage::Format_RGB32);
    }
    image.fill(QColor::fromRgb(palette.background));
    if (image.isNull()) {
        return;
    }
    LineRaster raster(image);
    const PlotView::Matrix m = view.matrix();
    const double tolerance = std::max(options.chordTolerance, 0.5 / view.scale());
    const qsizetype uncertainFrom = path.incompleteFromVertex();
    const std::vector<ToolChange> &changes = path.toolChanges();

    // Colours by kind, normal and faded, opaque for the image.
    quint32 normal[8];
    quint32 faded[8];
    for (int k = 0; k < 8; ++k) {
        const quint32 colour = palette.colourOf(MoveKind(k));
        normal[k] = 0xFF000000u | colour;
        faded[k] = 0xFF000000u | palette.faded(colour, palette.fadeOthers);
    }
    const quint32 uncertain = 0xFF000000u | palette.uncertain;
    const quint32 uncertainFaded = 0xFF000000u | palette.faded(palette.uncertain, palette.fadeOthers);

    // The origin mark goes under the moves.
    if (options.showOrigin) {
        const QPointF o = view.toPixel(0, 0, 0);
        const quint32 colour = 0xFF000000u | palette.origin;
        raster.line(o.x() - 4, o.y(), o.x() + 4, o.y(), colour, nullptr);
        raster.line(o.x(), o.y() - 4, o.x(), o.y() + 4, colour, nullptr);
    }

    // Pass 0 draws the moves of the other tools (faded), pass 1 those of the current tool on top.
    const int passes = options.currentTool < 0 ? 1 : 2;
    for (int pass = 0; pass < passes; ++pass) {
        const bool fade = passes == 2 && pass == 0;
        int dash = 0;
        qsizetype lastIndex = -2;
        size_t nextChange = 0;
        int tool = -1;
        PathWalk::walk(path, 0, path.vertices().size(), tolerance,
                       [&](const double *a, const double *b, qsizetype index, MoveKind kind) {
                           while (nextChange < changes.size() && changes[nextChange].firstVertex <= index) {
                               tool = changes[nextChange++].tool;
                           }
                           if (passes == 2 && (tool == options.currentTool) != (pass == 1)) {
                               return;
                           }
                           const bool dashed = PlotPalette::isDashed(kind);
                           if (index != lastIndex && index != lastIndex + 1 && index != lastIndex + 2) {
                               dash = 0;
                           }
                           lastIndex = index;
                           const quint32 colour = index >= uncertainFrom ? (fade ? uncertainFaded : uncertain)
                               : fade                                    ? faded[int(kind)]
                                                                         : normal[int(kind)];
                           raster.line(m.xx * a[0] + m.xy * a[1] + m.xz * a[2] + m.x0,
                                       m.yx * a[0] + m.yy * a[1] + m.yz * a[2] + m.y0,
                                       m.xx * b[0] + m.xy * b[1] + m.xz * b[2] + m.x0,
                                       m.yx * b[0] + m.yy * b[1] + m.yz * b[2] + m.y0, colour,
                                       dashed ? &dash : nullptr);
                       });
    }
}

void BackplotRenderer::drawLineHighlight(QPainter &painter, const Toolpath &path, const PlotView &view,
                                         const PlotPalette &palette, quint32 line, double chordTolerance)
{
    const auto [first, last] = path.verticesOfLine(line);
    if (first >= last) {
        return;
    }
    const double tolerance = std::max(chordTolerance, 0.25 / view.scale());
    QPainterPath shape;
    bool started = false;
    QPointF end;
    PathWalk::walk(path, first, last, tolerance, [&](const double *a, const double *b, qsizetype, MoveKind) {
        const QPointF from = view.toPixel(a[0], a[1], a[2]);
        end = view.toPixel(b[0], b[1], b[2]);
        if (!started || shape.currentPosition() != from) {
            shape.moveTo(from);
            started = true;
        }
        shape.lineTo(end);
    });
    if (!started) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = QColor::fromRgb(palette.highlight);
    painter.setPen(QPen(colour, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(end, 4, 4);
    painter.restore();
}

QImage BackplotRenderer::render(const Toolpath &path, const PlotView &view, const PlotPalette &palette,
                                const RenderOptions &options, quint32 line)
{
    QImage image(view.size().toSize(), QImage::Format_RGB32);
    renderBase(path, view, palette, options, image);
    if (line != 0) {
        QPainter painter(&image);
        drawLineHighlight(painter, path, view, palette, line, options.chordTolerance);
    }
    return image;
}
