#pragma once

#include "backplot/Toolpath.h"

#include <QtGlobal>

/// The colours of a backplot picture, as 0xRRGGBB: one per kind of move, one
/// for the moves after the first line that was not followed, and the
/// highlight of the caret's line. Rapids are drawn dashed, the rest solid.
struct PlotPalette
{
    quint32 background = 0xFFFFFF;
    quint32 rapid = 0xD0302A;
    quint32 feed = 0x1F4FBF;
    quint32 arc = 0x0A8A5A;
    quint32 cycle = 0x9B2FC0;
    quint32 uncertain = 0xA0A0A0; ///< moves after a line the interpreter could not follow
    quint32 highlight = 0xFF8C00; ///< the moves of the caret's line
    quint32 origin = 0x404040;
    /// How much of the background shows through moves of other tools than the current one (0..255).
    int fadeOthers = 200;

    /// The colour of a move of \a kind.
    quint32 colourOf(MoveKind kind) const
    {
        switch (kind) {
        case MoveKind::Rapid:
            return rapid;
        case MoveKind::Arc:
            return arc;
        case MoveKind::CycleRapid:
        case MoveKind::CycleFeed:
            return cycle;
        default:
            return feed;
        }
    }
    static bool isDashed(MoveKind kind) { return kind == MoveKind::Rapid || kind == MoveKind::CycleRapid; }

    /// \a colour mixed with the background, \a amount of 255 background.
    quint32 faded(quint32 colour, int amount) const
    {
        auto mix = [&](int shift) {
            const int c = int((colour >> shift) & 0xFF);
            const int b = int((background >> shift) & 0xFF);
            return quint32((c * (255 - amount) + b * amount) / 255) << shift;
        };
        return mix(16) | mix(8) | mix(0);
    }
};

/// Dash pattern of rapid moves in pixels: drawn, then left out.
constexpr int kDashOn = 6;
constexpr int kDashOff = 4;
