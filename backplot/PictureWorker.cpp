/*
 * Runs each draw as a task on a one-thread pool and posts the result back to the worker's own
 * thread, where m_drawing and m_waiting are read and written. A request made while a draw is
 * running waits in m_waiting and starts when that draw reports back.
 */
#include "backplot/PictureWorker.h"

PictureWorker::PictureWorker(QObject *parent)
    : QObject(parent)
{
    m_pool.setMaxThreadCount(1);
    // With -1 the single thread never expires, so a new thread is not started for each draw.
    m_pool.setExpiryTimeout(-1);
}

PictureWorker::~PictureWorker()
{
    // The waiting request is dropped first, then the destructor blocks until the running draw
    // returns.
    m_waiting.reset();
    m_pool.waitForDone();
}

void PictureWorker::request(PictureRequest request)
{
    if (m_drawing) {
        m_waiting = std::move(request);
        return;
    }
    draw(std::move(request));
}

void PictureWorker::draw(PictureRequest request)
{
    m_drawing = true;
    m_pool.start([this, request = std::move(request)] {
        QImage image(request.view.size().toSize(), QImage::Format_RGB32);
        auto moves = std::make_shared<PixelMoves>();
        BackplotRenderer::renderBase(request.path, request.view, request.palette, request.options, image, moves.get());
        QMetaObject::invokeMethod(
            this,
            [this, image = std::move(image), request, moves = std::shared_ptr<const PixelMoves>(std::move(moves))] {
                m_drawing = false;
                // The waiting request goes first: one made while the picture is handed on is newer.
                if (m_waiting) {
                    PictureRequest next = std::move(*m_waiting);
                    m_waiting.reset();
                    draw(std::move(next));
                }
                Q_EMIT pictureReady(image, request, moves);
            },
            Qt::QueuedConnection);
    });
}
