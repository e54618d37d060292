#pragma once

#include "backplot/PlotView.h"
#include "backplot/Toolpath.h"

#include <QPointF>

#include <optional>

/// A move found under the pointer.
struct PathHit
{
    qsizetype vertex = -1; ///< the point entry the move ends at
    quint32 line = 0; ///< its source line, counted from 1
    double distance = 0; ///< pixels from the point to the move
};

/// The move nearest to \a pixel on the picture of \a view, within
/// \a maxDistance pixels; the later of two equally near moves (the one drawn
/// on top). Arcs are measured along their true shape (chords within half a
/// pixel). A linear pass over the vertices (a few milliseconds for a million).
std::optional<PathHit> hitTest(const Toolpath &path, const PlotView &view, QPointF pixel, double maxDistance = 6);
