#pragma once

#include "backplot/BackplotRenderer.h"

#include <QImage>
#include <QObject>
#include <QThreadPool>

#include <memory>
#include <optional>

/// What a picture is drawn from.
struct PictureRequest
{
    Toolpath path;
    PlotView view;
    RenderOptions options;
    PlotPalette palette;
    quint64 tag = 0; ///< the caller's number for the request, handed back with the picture
};

/// Draws base pictures of toolpaths (BackplotRenderer::renderBase) on a
/// worker thread, so that a window shows the last finished picture while
/// the next one is drawn.
///
/// One picture is drawn at a time. A request made meanwhile waits, and a
/// newer request replaces the one waiting: while the user drags or zooms,
/// only the latest view is drawn next, never a queue of stale ones. Pictures
/// come back in the order they were asked for, on the worker's own thread.
class PictureWorker : public QObject
{
    Q_OBJECT

public:
    explicit PictureWorker(QObject *parent = nullptr);
    /// Waits for the picture being drawn.
    ~PictureWorker() override;

    /// Draws \a request when the worker is free, replacing a request still waiting.
    void request(PictureRequest request);

    /// Forgets the request waiting, if any.
    void dropWaiting() { m_waiting.reset(); }

    /// True while a picture is being drawn.
    bool isDrawing() const { return m_drawing; }

Q_SIGNALS:
    /// The picture of \a request, of the request's view size, and which move each of its pixels shows.
    void pictureReady(const QImage &image, const PictureRequest &request, std::shared_ptr<const PixelMoves> moves);

private:
    void draw(PictureRequest request);

    QThreadPool m_pool;
    bool m_drawing = false;
    std::optional<PictureRequest> m_waiting;
};
