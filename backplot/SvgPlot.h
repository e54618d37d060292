#pragma once

#include "backplot/PlotPalette.h"
#include "backplot/PlotView.h"
#include "backplot/Toolpath.h"

#include <QIODevice>
#include <QString>

/// Writes the picture of \a path in \a view (its size is the picture's) as
/// SVG to \a device: rapids dashed, feeds, arcs and cycles in their colours,
/// the moves after a line that was not followed in the uncertain colour with
/// the catalogue's "Incomplete from line N" at the top, and \a title as the
/// document's title. Consecutive moves of one style make one path element.
/// Returns false when the device refused to write.
bool writeSvg(const Toolpath &path, const PlotView &view, const PlotPalette &palette, const QString &title,
              QIODevice &device);
