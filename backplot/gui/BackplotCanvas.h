#pragma once

#include "backplot/PlotPalette.h"
#include "backplot/PlotView.h"
#include "backplot/Toolpath.h"

#include <QImage>
#include <QPoint>
#include <QWidget>

/// The drawing of a backplot pane: the last finished base picture of the
/// toolpath, the moves of the caret's line highlighted over it, the wheel
/// zooming at the pointer, a drag panning and a click asking for the line
/// under the pointer.
///
/// The view is kept in device pixels (the picture is drawn at the screen's
/// resolution). While a picture for a new zoom or pan is being drawn, the
/// last one is shown moved and scaled to the new view, so the drawing
/// follows the mouse at once.
class BackplotCanvas : public QWidget
{
    Q_OBJECT

public:
    explicit BackplotCanvas(QWidget *parent = nullptr);

    /// The view drawn now, in device pixels; its size follows the widget's.
    const PlotView &view() const { return m_view; }
    void setView(const PlotView &view);
    /// True while the view is fitted to the toolpath: it is fitted again when it grows or the widget is resized.
    bool fitsAutomatically() const { return m_autoFit; }
    void setFitsAutomatically(bool fit) { m_autoFit = fit; }

    /// The toolpath whose line is highlighted and that "zoom to fit" fits.
    void setToolpath(const Toolpath &path);
    /// Shows \a image, drawn with \a view, as the base picture.
    void setPicture(const QImage &image, const PlotView &view);
    /// Shows no picture (an empty background) until the next one.
    void clearPicture();
    bool hasPicture() const { return !m_picture.isNull(); }

    /// Highlights the moves of \a line (counted from 1; 0 for none).
    void setHighlightedLine(quint32 line);
    quint32 highlightedLine() const { return m_line; }

    /// Fits the toolpath into the view and fits it again from then on.
    void zoomToFit();

    const PlotPalette &palette() const { return m_palette; }

    /// The device pixel of a point of the widget.
    QPointF devicePixel(QPointF widgetPoint) const;

Q_SIGNALS:
    /// The view changed (zoom, pan, resize, fit): a new base picture is needed.
    void viewChanged();
    /// A click without a drag at \a devicePixel.
    void clicked(QPointF devicePixel);
    /// A new base picture was painted on the screen for the first time.
    void picturePainted();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    /// Zooms by \a factor at \a devicePixel or pans by \a pixels: the user's own view from then on.
    void zoomAt(QPointF devicePixel, double factor);
    void panBy(QPointF pixels);
    void fitNow();

    PlotPalette m_palette;
    PlotView m_view;
    bool m_autoFit = true;
    Toolpath m_path;
    QImage m_picture;
    PlotView m_pictureView;
    bool m_picturePainted = false;
    quint32 m_line = 0;

    QPoint m_pressAt;
    QPoint m_lastDrag;
    bool m_pressed = false;
    bool m_dragging = false;
};
