/*
 * Shows a backplot as a picture made elsewhere (setPicture), scaled and moved to fit the current
 * PlotView, with the highlighted source line drawn live over it; all of the drawing is in device
 * pixels. The wheel, drags and keys change the view through zoomAt() and panBy(), which turn
 * auto-fit off and emit viewChanged so the owner can make a new picture. zoomToFit(), Home and a
 * middle double-click turn auto-fit back on; from then on, new toolpaths, views and resizes refit.
 * A left press released without a drag emits clicked; the first paint after each setPicture emits
 * picturePainted.
 */
#include "backplot/gui/BackplotCanvas.h"

#include "backplot/BackplotRenderer.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

namespace {

/// Pixels the pointer may move between press and release for a click.
constexpr int kClickSlack = 4;
/// The zoom of one wheel step.
constexpr double kWheelStep = 1.25;
/// The margin around a fitted toolpath, in device pixels.
constexpr double kFitMargin = 16;

} // namespace

BackplotCanvas::BackplotCanvas(QWidget *parent)
    : QWidget(parent)
{
    // paintEvent() fills the whole rectangle first, so Qt need not erase the widget before
    // painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The editor keeps the focus while the user drags and clicks here, so
    // its caret stays visible; the keyboard reaches the drawing by Tab.
    setFocusPolicy(Qt::TabFocus);
    setMinimumSize(120, 120);
    setCursor(Qt::CrossCursor);
}

QPointF BackplotCanvas::devicePixel(QPointF widgetPoint) const
{
    return widgetPoint * devicePixelRatioF();
}

// The caller's size is replaced by the widget's size in device pixels, because the view works in
// device pixels.
void BackplotCanvas::setView(const PlotView &view)
{
    m_view = view;
    m_view.setSize(QSizeF(size()) * devicePixelRatioF());
    if (m_autoFit) {
        fitNow();
    }
    update();
}

void BackplotCanvas::setToolpath(const Toolpath &path)
{
    m_path = path;
    if (m_autoFit) {
        fitNow();
    }
    update();
}

// The picture's own view is kept so paintEvent() can map the image onto whatever view is current
// later.
void BackplotCanvas::setPicture(const QImage &image, const PlotView &view)
{
    m_picture = image;
    m_pictureView = view;
    m_picturePainted = false;
    update();
}

void BackplotCanvas::clearPicture()
{
    m_picture = QImage();
    update();
}

void BackplotCanvas::setHighlightedLine(quint32 line)
{
    if (line != m_line) {
        m_line = line;
        update();
    }
}

// An empty extent (no points yet) leaves the view as it is.
void BackplotCanvas::fitNow()
{
    if (!m_path.stats().all.isEmpty()) {
        m_view.zoomToFit(m_path.stats().all, kFitMargin * devicePixelRatioF());
    }
}

void BackplotCanvas::zoomToFit()
{
    m_autoFit = true;
    fitNow();
    update();
    Q_EMIT viewChanged();
}

void BackplotCanvas::zoomAt(QPointF devicePixel, double factor)
{
    m_autoFit = false;
    m_view.zoomAt(devicePixel, factor);
    update();
    Q_EMIT viewChanged();
}

void BackplotCanvas::panBy(QPointF pixels)
{
    m_autoFit = false;
    m_view.panBy(pixels);
    update();
    Q_EMIT viewChanged();
}

void BackplotCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgb(m_palette.background));
    // From here on in device pixels, as the view and the picture are.
    const double ratio = devicePixelRatioF();
    painter.scale(1 / ratio, 1 / ratio);
    // A picture drawn for another projection, or with another lathe setting, cannot be mapped by a
    // scale and a shift, so it is not drawn.
    const bool sameDirection
        = m_pictureView.projection() == m_view.projection() && m_pictureView.isLathe() == m_view.isLathe();
    if (!m_picture.isNull() && sameDirection) {
        // The picture was drawn with another scale and centre, maybe: the same points land where the view puts them.
        const double factor = m_view.scale() / m_pictureView.scale();
        // Maps picture pixels into view pixels by scale and offset: picture scale 1 with the world
        // origin at (100, 50), and view scale 2 with it at (300, 200), give factor 2 and offset
        // (100, 100); picture pixel (100, 50) then lands at (300, 200).
        const QPointF origin = m_view.toPixel(0, 0, 0) - factor * m_pictureView.toPixel(0, 0, 0);
        painter.save();
        painter.translate(origin);
        painter.scale(factor, factor);
        painter.drawImage(0, 0, m_picture);
        painter.restore();
    }
    if (m_line != 0) {
        BackplotRenderer::drawLineHighlight(painter, m_path, m_view, m_palette, m_line);
    }
    painter.end();
    // The flag makes the signal fire once per setPicture, whether or not the picture was drawn.
    if (!m_picture.isNull() && !m_picturePainted) {
        m_picturePainted = true;
        Q_EMIT picturePainted();
    }
}

void BackplotCanvas::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_view.setSize(QSizeF(size()) * devicePixelRatioF());
    if (m_autoFit) {
        fitNow();
    }
    Q_EMIT viewChanged();
}

void BackplotCanvas::wheelEvent(QWheelEvent *event)
{
    // One wheel notch is 120; fractional steps from fine-grained wheels give fractional zooms, and
    // -1 step gives 1 / 1.25 = 0.8.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0) {
        zoomAt(devicePixel(event->position()), std::pow(kWheelStep, steps));
    }
    event->accept();
}

void BackplotCanvas::mousePressEvent(QMouseEvent *event)
{
    // The left and middle buttons both drag; only a left release can become a click.
    if (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton) {
        m_pressed = true;
        m_dragging = false;
        m_pressAt = m_lastDrag = event->position().toPoint();
    }
}

void BackplotCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed) {
        return;
    }
    const QPoint at = event->position().toPoint();
    // Moves within 4 pixels (Manhattan) of the press are ignored, so a shaky click stays a click.
    if (!m_dragging && (at - m_pressAt).manhattanLength() <= kClickSlack) {
        return;
    }
    if (!m_dragging) {
        m_dragging = true;
        setCursor(Qt::ClosedHandCursor);
    }
    // Pans by the move since the last event, not since the press; the first drag step includes the
    // slack already moved.
    panBy(devicePixel(at - m_lastDrag));
    m_lastDrag = at;
}

void BackplotCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed) {
        return;
    }
    const bool click = !m_dragging && event->button() == Qt::LeftButton;
    m_pressed = false;
    m_dragging = false;
    setCursor(Qt::CrossCursor);
    if (click) {
        Q_EMIT clicked(devicePixel(event->position()));
    }
}

void BackplotCanvas::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton) {
        zoomToFit();
    } else {
        // The second press of a left double-click is handled as a press, so it can still end in a
        // click.
        mousePressEvent(event);
    }
}

void BackplotCanvas::keyPressEvent(QKeyEvent *event)
{
    const QPointF middle(m_view.size().width() / 2, m_view.size().height() / 2);
    // The arrow keys pan by a tenth of the shorter side: an 800 by 600 view pans 60 device pixels.
    const double step = std::min(m_view.size().width(), m_view.size().height()) / 10;
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomAt(middle, kWheelStep);
        break;
    case Qt::Key_Minus:
        zoomAt(middle, 1 / kWheelStep);
        break;
    case Qt::Key_Left:
        panBy({step, 0});
        break;
    case Qt::Key_Right:
        panBy({-step, 0});
        break;
    case Qt::Key_Up:
        panBy({0, step});
        break;
    case Qt::Key_Down:
        panBy({0, -step});
        break;
    case Qt::Key_Home:
        zoomToFit();
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}
