#pragma once

#include "backplot/PlotPalette.h"
#include "backplot/PlotView.h"
#include "backplot/Toolpath.h"

#include <QImage>
#include <QPainter>
#include <QPointF>

#include <optional>
#include <vector>

/// What the picture stresses.
struct RenderOptions
{
    /// The tool of the caret's line: moves of every other tool are drawn faded,
    /// and this tool's moves on top of them. -1 fades nothing.
    int currentTool = -1;
    /// The chord tolerance of arcs in millimetres; half a pixel is used when that is coarser.
    double chordTolerance = 0.01;
    /// Marks the point the program starts from with a small cross.
    bool showOrigin = true;
    /// 1 draws on the calling thread alone; 0 lets a large program be drawn on two threads.
    int threads = 0;
};

/// For each pixel of a base picture, the move drawn there: what a click on the
/// picture finds at once, whatever the size of the program, and always the
/// move the user sees on top.
class PixelMoves
{
public:
    /// The point entry of the move drawn nearest to \a pixel (device pixels, as the
    /// picture's), within \a maxDistance pixels; nothing when no move is drawn that near.
    std::optional<qsizetype> nearest(QPointF pixel, double maxDistance) const;

    bool isEmpty() const { return m_vertex.empty(); }

private:
    friend class BackplotRenderer;

    int m_width = 0;
    int m_height = 0;
    std::vector<qint32> m_vertex; ///< row by row; -1 where no move is drawn
};

/// Draws a toolpath without widgets and without OpenGL, for a window pane, an
/// offscreen image or a test.
///
/// A pane keeps the base picture (renderBase) of the current view and tool in
/// an image and paints it; moving the caret only repaints the image and the
/// highlight of the caret's line over it (drawLineHighlight), which costs a
/// few moves, not the whole program. Zoom, pan, resize, a new toolpath or a
/// new current tool make a new base picture.
///
/// The base picture is drawn with one-pixel lines straight into the image's
/// pixels (much faster than a QPainter pen for millions of moves), from the
/// last move to the first so that moves hidden under later ones are skipped
/// whole; the result is the same as painting in program order. A large
/// program is drawn by two threads, each on half of the rows, with the same
/// result. Rapid moves
/// are dashed, feeds solid, arcs and cycles in their own colours, and every
/// move from the first line the interpreter could not follow in the
/// uncertain colour.
class BackplotRenderer
{
public:
    /// Fills \a image (of any size; the view should have the same) with the
    /// background and every move of \a path. The image is converted to
    /// Format_RGB32 when it has another format. With \a moves, also notes which
    /// move each pixel shows.
    static void renderBase(const Toolpath &path, const PlotView &view, const PlotPalette &palette,
                           const RenderOptions &options, QImage &image, PixelMoves *moves = nullptr);

    /// Draws the moves of source line \a line (counted from 1) over whatever
    /// \a painter shows, three pixels wide in the highlight colour, with a dot
    /// where the line's last move ends. Nothing for a line without moves.
    static void drawLineHighlight(QPainter &painter, const Toolpath &path, const PlotView &view,
                                  const PlotPalette &palette, quint32 line, double chordTolerance = 0.01);

    /// The base picture with \a line highlighted (0 for none), in one call.
    static QImage render(const Toolpath &path, const PlotView &view, const PlotPalette &palette,
                         const RenderOptions &options, quint32 line = 0);
};
