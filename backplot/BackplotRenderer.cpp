#include "backplot/BackplotRenderer.h"

#include "backplot/PathWalk.h"
#include "base/VectorState.h"

#include <QPainterPath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <thread>

namespace {

/// std::lrint without the call into the maths library: the nearest integer, halves to even.
/// Every pixel coordinate is rounded by it, so that all moves land alike.
inline long roundPixel(double value)
{
#if defined(__SSE2__)
    return _mm_cvtsd_si64(_mm_set_sd(value));
#else
    return std::lrint(value);
#endif
}

/// One-pixel lines into a 32-bit image, drawn from the last move of the
/// program to the first: a pixel once written is final, exactly as if the
/// moves were painted in program order, later ones over earlier ones.
///
/// That order lets most of a dense picture be skipped: the image is cut
/// into tiles, and a move whose box lies on tiles that are already full
/// (every pixel written by later moves) cannot change anything and is
/// passed over without stepping through its pixels. On a program of long
/// moves that cover the picture many times over, almost all moves go that
/// way once the last few have filled it.
class OcclusionRaster
{
public:
    /// Draws into the rows [\a top, \a bottom) of an image of \a width x \a height
    /// pixels at \a bits, \a stride pixels a row. Coordinates are the image's; what
    /// falls outside the rows is left to another raster, and a line is drawn on the
    /// same pixels as if the image were drawn whole.
    OcclusionRaster(quint32 *bits, qsizetype stride, int width, int height, int top, int bottom, qint32 *moves)
        : m_bits(bits)
        , m_moves(moves)
        , m_stride(stride)
        , m_width(width)
        , m_height(height)
        , m_top(top)
        , m_bottom(bottom)
        , m_tilesX((m_width + kTile - 1) / kTile)
        , m_tilesY((bottom - top + kTile - 1) / kTile)
        , m_written((size_t(m_width) * size_t(bottom - top) + 63) / 64, 0)
        , m_left(size_t(m_tilesX) * size_t(m_tilesY))
        , m_openAbove(size_t(m_tilesX + 1) * size_t(m_tilesY + 1), 0)
    {
        for (int ty = 0; ty < m_tilesY; ++ty) {
            for (int tx = 0; tx < m_tilesX; ++tx) {
                const int w = std::min(kTile, m_width - tx * kTile);
                const int h = std::min(kTile, m_bottom - m_top - ty * kTile);
                m_left[size_t(ty * m_tilesX + tx)] = w * h;
            }
        }
        rebuildOpenCounts();
    }

    int width() const { return m_width; }
    int height() const { return m_height; }

    /// True when nothing in the pixel box [x0, x1] x [y0, y1] can still be written here.
    bool hidden(double x0, double y0, double x1, double y1)
    {
        if (x1 < -0.5 || y1 < m_top - 0.5 || x0 > m_width - 0.5 || y0 > m_bottom - 0.5) {
            return true;
        }
        refresh();
        const int tx0 = int(std::max(x0 + 0.5, 0.0)) / kTile;
        const int ty0 = int(std::max(y0 + 0.5 - m_top, 0.0)) / kTile;
        const int tx1 = std::min(int(std::min(x1 + 0.5, double(m_width - 1))) / kTile, m_tilesX - 1);
        const int ty1 = std::min(int(std::min(y1 + 0.5 - m_top, double(m_bottom - m_top - 1))) / kTile, m_tilesY - 1);
        return tilesCovered(tx0, tx1, ty0, ty1);
    }

    /// Brings the counts that tilesCovered() reads up to date when enough was drawn since.
    void refresh()
    {
        if (m_sinceRebuild >= kRebuildEvery) {
            rebuildOpenCounts();
        }
    }

    static constexpr int kTile = 16;

    /// Whether every tile of [tx0, tx1] x [ty0, ty1] (counted from this raster's first row) was
    /// full at the last refresh(); tiles that were full stay full.
    bool tilesCovered(int tx0, int tx1, int ty0, int ty1) const
    {
        const int row = m_tilesX + 1;
        const int *open = m_openAbove.data();
        const int above = ty0 * row;
        const int below = (ty1 + 1) * row;
        return open[below + tx1 + 1] - open[below + tx0] - open[above + tx1 + 1] + open[above + tx0] == 0;
    }

    int top() const { return m_top; }
    int bottom() const { return m_bottom; }

    /// Draws from (x0, y0) to (x1, y1) where nothing was drawn yet; dashed
    /// lines start with a dash at (x0, y0).
    void line(double x0, double y0, double x1, double y1, quint32 colour, bool dashed, qint32 move = -1)
    {
        if (hidden(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1))) {
            return;
        }
        ++m_sinceRebuild;
        // Clipped to the whole image, whatever rows this raster draws, so that every raster
        // puts the line on the same pixels.
        const double minX = -0.5, maxX = m_width - 0.5, minY = -0.5, maxY = m_height - 0.5;
        double t0 = 0;
        double t1 = 1;
        const double dx = x1 - x0;
        const double dy = y1 - y0;
        const bool inside = x0 >= minX && x0 <= maxX && x1 >= minX && x1 <= maxX && y0 >= minY && y0 <= maxY
            && y1 >= minY && y1 <= maxY;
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
        if (!inside
            && (!clip(-dx, x0 - minX) || !clip(dx, maxX - x0) || !clip(-dy, y0 - minY) || !clip(dy, maxY - y0))) {
            return;
        }
        int x = std::clamp(int(roundPixel(x0 + t0 * dx)), 0, m_width - 1);
        int y = std::clamp(int(roundPixel(y0 + t0 * dy)), 0, m_height - 1);
        const int ex = std::clamp(int(roundPixel(x0 + t1 * dx)), 0, m_width - 1);
        const int ey = std::clamp(int(roundPixel(y0 + t1 * dy)), 0, m_height - 1);
        int phase = dashed ? int(std::max(std::abs(t0 * dx), std::abs(t0 * dy))) % (kDashOn + kDashOff) : 0;
        if (std::abs(ex - x) >= std::abs(ey - y)) {
            walk<true>(x, y, ex, ey, phase, dashed, colour, move);
        } else {
            walk<false>(x, y, ex, ey, phase, dashed, colour, move);
        }
    }

    /// Bresenham's walk from (x, y) to (ex, ey) along the major axis M (x when XMajor);
    /// the minor axis m moves when the error wraps.
    template<bool XMajor>
    void walk(int x, int y, const int ex, const int ey, int phase, const bool dashed, const quint32 colour,
              const qint32 move)
    {
        constexpr bool xMajor = XMajor;
        int &M = xMajor ? x : y;
        int &mi = xMajor ? y : x;
        const int stepM = (xMajor ? x < ex : y < ey) ? 1 : -1;
        const int stepm = (xMajor ? y < ey : x < ex) ? 1 : -1;
        const int stepY = xMajor ? stepm : stepM;
        const int major = std::max(std::abs(ex - x), std::abs(ey - y));
        const int minor = std::min(std::abs(ex - x), std::abs(ey - y));
        int error = major / 2;
        // Moves the walk on by k steps at once.
        auto jump = [&](qint64 k) {
            const qint64 owed = k * minor - error;
            const qint64 wraps = owed > 0 ? (owed + major - 1) / major : 0;
            M += int(k) * stepM;
            mi += int(wraps) * stepm;
            error = int(error - k * minor + wraps * major);
            if (dashed) {
                phase = int((phase + k) % (kDashOn + kDashOff));
            }
            return int(k);
        };
        // The steps it takes the walk to move \a rows along the minor axis.
        auto stepsForMinor = [&](qint64 rows) {
            return ((rows - 1) * major + error) / minor + 1;
        };
        int i = 0;
        while (i <= major) {
            if (y < m_top || y >= m_bottom) {
                // Outside this raster's rows: on to them at once, or done when the walk leaves them.
                const bool towards
                    = y < m_top ? stepY > 0 && (xMajor ? minor > 0 : true) : stepY < 0 && (xMajor ? minor > 0 : true);
                if (!towards) {
                    return;
                }
                const qint64 rows = y < m_top ? m_top - y : y - m_bottom + 1;
                i += jump(std::min<qint64>(xMajor ? stepsForMinor(rows) : rows, major - i + 1));
                continue;
            }
            if (m_left[tileOf(x, y)] == 0) {
                // A full tile: jump to the first step that leaves it, on either axis, at once.
                const int tileM = xMajor ? x / kTile * kTile : (y - m_top) / kTile * kTile + m_top;
                const int tilem = xMajor ? (y - m_top) / kTile * kTile + m_top : x / kTile * kTile;
                const qint64 alongM = stepM > 0 ? tileM + kTile - M : M - tileM + 1;
                const qint64 acrossM = stepm > 0 ? tilem + kTile - mi : mi - tilem + 1;
                qint64 k = std::min<qint64>(alongM, major - i + 1);
                if (minor > 0) {
                    k = std::min<qint64>(k, stepsForMinor(acrossM));
                }
                i += jump(k);
                continue;
            }
            if (!dashed || phase < kDashOn) {
                put(x, y, colour, move);
            }
            if (dashed && ++phase == kDashOn + kDashOff) {
                phase = 0;
            }
            M += stepM;
            error -= minor;
            if (error < 0) {
                error += major;
                mi += stepm;
            }
            ++i;
        }
    }

    /// Draws a move whose both ends lie inside the image on one pixel (\a x, \a y) as
    /// line() would: the pixel when this raster holds it and nothing was drawn there yet.
    void dot(int x, int y, quint32 colour, qint32 move)
    {
        if (y >= m_top && y < m_bottom) {
            put(x, y, colour, move);
        }
    }

    /// Gives every pixel of this raster's rows that nothing was drawn on \a background.
    void fillRest(quint32 background)
    {
        for (int y = m_top; y < m_bottom; ++y) {
            quint32 *row = m_bits + qsizetype(y) * m_stride;
            const quint64 *written = m_written.data();
            for (int x = 0; x < m_width; ++x) {
                const size_t at = size_t(y - m_top) * size_t(m_width) + size_t(x);
                if (!(written[at / 64] & (quint64(1) << (at % 64)))) {
                    row[x] = background;
                }
            }
        }
    }

private:
    static constexpr int kRebuildEvery = 1024;

    size_t tileOf(int x, int y) const
    {
        return size_t(unsigned(y - m_top) / kTile * unsigned(m_tilesX) + unsigned(x) / kTile);
    }

    void put(int x, int y, quint32 colour, qint32 move = -1)
    {
        // A written pixel is known by a bit, which stays in the cache where the image would not.
        const size_t at = size_t(y - m_top) * size_t(m_width) + size_t(x);
        quint64 &word = m_written[at / 64];
        const quint64 mask = quint64(1) << (at % 64);
        if (word & mask) {
            return;
        }
        word |= mask;
        m_bits[qsizetype(y) * m_stride + x] = colour;
        if (m_moves) {
            m_moves[qsizetype(y) * m_width + x] = move;
        }
        --m_left[tileOf(x, y)];
    }

    /// Counts, for every tile corner, the tiles above and left of it that still have a free pixel.
    void rebuildOpenCounts()
    {
        const int row = m_tilesX + 1;
        for (int ty = 0; ty < m_tilesY; ++ty) {
            int open = 0;
            for (int tx = 0; tx < m_tilesX; ++tx) {
                open += m_left[size_t(ty * m_tilesX + tx)] > 0;
                m_openAbove[size_t((ty + 1) * row + tx + 1)] = m_openAbove[size_t(ty * row + tx + 1)] + open;
            }
        }
        m_sinceRebuild = 0;
    }

    quint32 *m_bits;
    qint32 *m_moves; ///< the move drawn on each pixel, when asked for
    qsizetype m_stride;
    int m_width;
    int m_height;
    int m_top;
    int m_bottom;
    int m_tilesX;
    int m_tilesY;
    std::vector<quint64> m_written; ///< one bit a pixel of the rows
    std::vector<int> m_left; ///< pixels of each tile not written yet
    std::vector<int> m_openAbove; ///< summed counts of tiles with pixels left, one row and column larger
    int m_sinceRebuild = 0;
};

} // namespace

namespace {

/// Finds, for the points of a toolpath, the tiles of a raster they may fall on: in single
/// precision, four points at a time, each range of tiles widened by more than the rounding
/// error of that precision, so that it always holds the tile of the exact projection. What
/// it finds covered is covered; a move it cannot settle is tested again exactly.
class TilePlacer
{
public:
    /// Room for the points of one batch of moves.
    static constexpr int kCapacity = 260;

    /// The tiles of each placed point (inclusive ranges), the raster's edges it lies
    /// beyond for certain (1 left, 2 right, 4 above, 8 below) and its kind.
    struct Places
    {
        alignas(16) qint32 x0[kCapacity];
        alignas(16) qint32 x1[kCapacity];
        alignas(16) qint32 y0[kCapacity];
        alignas(16) qint32 y1[kCapacity];
        alignas(16) qint32 beyond[kCapacity];
        alignas(16) qint32 kind[kCapacity];
    };

    TilePlacer(const PlotView::Matrix &m, const OcclusionRaster &raster)
        : m_xx(float(m.xx))
        , m_xy(float(m.xy))
        , m_xz(float(m.xz))
        , m_x0(float(m.x0) + 0.5f)
        , m_yx(float(m.yx))
        , m_yy(float(m.yy))
        , m_yz(float(m.yz))
        , m_y0(float(m.y0 + 0.5 - raster.top()))
        , m_width(float(raster.width()))
        , m_rows(float(raster.bottom() - raster.top()))
        , m_slackX(std::abs(m_x0) + 1)
        , m_slackY(std::abs(m_y0) + 1)
    { }

    /// Places the entries [first, last) of \a vertices at places[first - offset] on.
    void place(const ChunkedArray<PathVertex> &vertices, qsizetype first, qsizetype last, qsizetype offset,
               Places &places) const
    {
        qsizetype j = first;
#if defined(__SSE2__)
        // Four entries at a time from a multiple of four: they lie side by side in one chunk.
        for (; j < last && (j & 3) != 0; ++j) {
            placeOne(vertices[j], size_t(j - offset), places);
        }
        for (; j + 4 <= last; j += 4) {
            // The batch drawn next lies before this one: have it on its way from memory meanwhile.
            if (j >= kAhead) {
                _mm_prefetch(reinterpret_cast<const char *>(&vertices[j - kAhead]), _MM_HINT_T0);
            }
            placeFour(&vertices[j], size_t(j - offset), places);
        }
#endif
        for (; j < last; ++j) {
            placeOne(vertices[j], size_t(j - offset), places);
        }
    }

private:
    static constexpr qsizetype kAhead = 512;

    // Single precision keeps about 7 digits: a margin of 4 in a million of the largest
    // term, and a pixel more, is several times its error in the sums below.
    static constexpr float kRelative = 4e-6f;

    void placeOne(const PathVertex &v, size_t at, Places &places) const
    {
        const float x = m_xx * v.x + m_xy * v.y + m_xz * v.z + m_x0;
        const float y = m_yx * v.x + m_yy * v.y + m_yz * v.z + m_y0;
        const float mx
            = 1 + kRelative * (std::abs(m_xx * v.x) + std::abs(m_xy * v.y) + std::abs(m_xz * v.z) + m_slackX);
        const float my
            = 1 + kRelative * (std::abs(m_yx * v.x) + std::abs(m_yy * v.y) + std::abs(m_yz * v.z) + m_slackY);
        // As the four-point path: a value that is not a number falls on the first tile.
        const auto tile = [](float value, float limit) {
            value = value > 0 ? value : 0;
            return qint32(value < limit - 1 ? value : limit - 1) / OcclusionRaster::kTile;
        };
        places.x0[at] = tile(x - mx, m_width);
        places.x1[at] = tile(x + mx, m_width);
        places.y0[at] = tile(y - my, m_rows);
        places.y1[at] = tile(y + my, m_rows);
        places.beyond[at] = qint32(x + mx < 0) | qint32(x - mx > m_width) << 1 | qint32(y + my < 0) << 2
            | qint32(y - my > m_rows) << 3;
        places.kind[at] = qint32(v.kind());
    }

#if defined(__SSE2__)
    void placeFour(const PathVertex *v, size_t at, Places &places) const
    {
        static_assert(sizeof(PathVertex) == 16 && offsetof(PathVertex, x) == 0);
        __m128 xs = _mm_loadu_ps(&v[0].x);
        __m128 ys = _mm_loadu_ps(&v[1].x);
        __m128 zs = _mm_loadu_ps(&v[2].x);
        __m128 packed = _mm_loadu_ps(&v[3].x);
        _MM_TRANSPOSE4_PS(xs, ys, zs, packed);
        const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
        const __m128 one = _mm_set1_ps(1);
        const __m128 relative = _mm_set1_ps(kRelative);
        const __m128 zero = _mm_setzero_ps();
        const auto axis = [&](float a, float b, float c, float d, float slack, float limit, qint32 *low, qint32 *high,
                              __m128i &before, __m128i &after) {
            const __m128 ta = _mm_mul_ps(_mm_set1_ps(a), xs);
            const __m128 tb = _mm_mul_ps(_mm_set1_ps(b), ys);
            const __m128 tc = _mm_mul_ps(_mm_set1_ps(c), zs);
            const __m128 value = _mm_add_ps(_mm_add_ps(_mm_add_ps(ta, tb), tc), _mm_set1_ps(d));
            const __m128 size = _mm_add_ps(_mm_add_ps(_mm_and_ps(ta, absMask), _mm_and_ps(tb, absMask)),
                                           _mm_add_ps(_mm_and_ps(tc, absMask), _mm_set1_ps(slack)));
            const __m128 margin = _mm_add_ps(one, _mm_mul_ps(relative, size));
            const __m128 lo = _mm_sub_ps(value, margin);
            const __m128 hi = _mm_add_ps(value, margin);
            const __m128 last = _mm_set1_ps(limit - 1);
            const __m128i tile0 = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(lo, zero), last));
            const __m128i tile1 = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(hi, zero), last));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(low), _mm_srli_epi32(tile0, 4));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(high), _mm_srli_epi32(tile1, 4));
            before = _mm_castps_si128(_mm_cmplt_ps(hi, zero));
            after = _mm_castps_si128(_mm_cmpgt_ps(lo, _mm_set1_ps(limit)));
        };
        static_assert(OcclusionRaster::kTile == 16);
        __m128i left, right, above, below;
        axis(m_xx, m_xy, m_xz, m_x0, m_slackX, m_width, places.x0 + at, places.x1 + at, left, right);
        axis(m_yx, m_yy, m_yz, m_y0, m_slackY, m_rows, places.y0 + at, places.y1 + at, above, below);
        const __m128i bits = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(left, _mm_set1_epi32(1)), _mm_and_si128(right, _mm_set1_epi32(2))),
            _mm_or_si128(_mm_and_si128(above, _mm_set1_epi32(4)), _mm_and_si128(below, _mm_set1_epi32(8))));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(places.beyond + at), bits);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(places.kind + at),
                         _mm_and_si128(_mm_castps_si128(packed), _mm_set1_epi32(0xF)));
    }
#endif

    float m_xx, m_xy, m_xz, m_x0;
    float m_yx, m_yy, m_yz, m_y0;
    float m_width;
    float m_rows;
    float m_slackX;
    float m_slackY;
};

/// Draws, from the last to the first, the moves of \a path ending at the point
/// entries in [first, last) — those of the current tool only (\a pass 0) or of the
/// other tools only (pass 1) when a current tool is set.
void drawMoves(OcclusionRaster &raster, const Toolpath &path, const PlotView &view, const PlotPalette &palette,
               const RenderOptions &options, int pass, qsizetype first, qsizetype last)
{
    const PlotView::Matrix m = view.matrix();
    const double tolerance = std::max(options.chordTolerance, 0.5 / view.scale());
    const qsizetype uncertainFrom = path.incompleteFromVertex();
    const std::vector<ToolChange> &changes = path.toolChanges();
    const ChunkedArray<PathVertex> &vertices = path.vertices();
    const bool byTool = options.currentTool >= 0;
    const bool fade = byTool && pass == 1;

    quint32 colours[8];
    for (int k = 0; k < 8; ++k) {
        const quint32 colour = palette.colourOf(MoveKind(k));
        colours[k] = 0xFF000000u | (fade ? palette.faded(colour, palette.fadeOthers) : colour);
    }
    const quint32 uncertain
        = 0xFF000000u | (fade ? palette.faded(palette.uncertain, palette.fadeOthers) : palette.uncertain);

    const auto px = [m](double x, double y, double z) {
        return m.xx * x + m.xy * y + m.xz * z + m.x0;
    };
    const auto py = [m](double x, double y, double z) {
        return m.yx * x + m.yy * y + m.yz * z + m.y0;
    };
    std::vector<double> arcPoints;
    qsizetype change = qsizetype(changes.size()) - 1; // the last change at or before the vertex
    const double maxX = raster.width() - 0.5;
    const double maxY = raster.height() - 0.5;
    // The moves are taken in batches: first every point of a batch is projected and every
    // straight move whose box is already covered is marked, in a tight loop without drawing;
    // then the batch is drawn from its last move to its first, passing over the marked ones.
    // What was covered at the start of a batch stays covered, so the marks are never wrong.
    constexpr qsizetype kBatch = 256;
    static_assert(kBatch + 2 <= TilePlacer::kCapacity);
    const TilePlacer placer(m, raster);
    TilePlacer::Places places;
    bool passOver[kBatch];
    const qsizetype lowest = std::max<qsizetype>(first, 1);
    for (qsizetype batchEnd = last; batchEnd > lowest; batchEnd -= kBatch) {
        const qsizetype batchBegin = std::max(lowest, batchEnd - kBatch);
        // From the entry before the batch's first move: where that move starts.
        const qsizetype base = batchBegin - 1;
        placer.place(vertices, base, batchEnd, base, places);
        // An arc drawn round its centre: the entry before it is that centre (an arc without
        // one is drawn straight).
        const auto roundArc = [&](qsizetype i) {
            return MoveKind(places.kind[size_t(i - base)]) == MoveKind::Arc
                && MoveKind(places.kind[size_t(i - 1 - base)]) == MoveKind::ArcCentre;
        };
        raster.refresh();
        for (qsizetype i = batchBegin; i < batchEnd; ++i) {
            const size_t a = size_t(i - 1 - base);
            const size_t b = size_t(i - base);
            const MoveKind kind = MoveKind(places.kind[b]);
            bool over = kind == MoveKind::ArcCentre || kind == MoveKind::Origin;
            // Arcs are settled by the box of their circle.
            if (!over && !roundArc(i)) {
                over = (places.beyond[a] & places.beyond[b]) != 0
                    || raster.tilesCovered(std::min(places.x0[a], places.x0[b]), std::max(places.x1[a], places.x1[b]),
                                           std::min(places.y0[a], places.y0[b]), std::max(places.y1[a], places.y1[b]));
            }
            passOver[i - batchBegin] = over;
        }
        for (qsizetype i = batchEnd - 1; i >= batchBegin; --i) {
            if (passOver[i - batchBegin]) {
                continue;
            }
            const PathVertex &v = vertices[i];
            const MoveKind kind = v.kind();
            if (byTool) {
                while (change >= 0 && changes[size_t(change)].firstVertex > i) {
                    --change;
                }
                const int tool = change >= 0 ? changes[size_t(change)].tool : -1;
                if ((tool == options.currentTool) != (pass == 0)) {
                    continue;
                }
            }
            const quint32 colour = i >= uncertainFrom ? uncertain : colours[int(kind)];
            const qint32 move = qint32(std::min<qsizetype>(i, std::numeric_limits<qint32>::max()));
            const bool arc = roundArc(i);
            const qsizetype startIndex = arc ? i - 2 : i - 1;
            const PathVertex &s = vertices[startIndex];
            const double bx = px(v.x, v.y, v.z), by = py(v.x, v.y, v.z);
            const double ax = px(s.x, s.y, s.z), ay = py(s.x, s.y, s.z);
            if (!arc) {
                // A move within one pixel (most moves of a dense program at a small scale) is that pixel.
                if (ax >= -0.5 && ax <= maxX && ay >= -0.5 && ay <= maxY && bx >= -0.5 && bx <= maxX && by >= -0.5
                    && by <= maxY) {
                    const long x = roundPixel(ax);
                    const long y = roundPixel(ay);
                    if (x == roundPixel(bx) && y == roundPixel(by)) {
                        raster.dot(int(x), int(y), colour, move);
                        continue;
                    }
                }
                // The pixels of one move never cover each other: only the order of moves matters.
                raster.line(ax, ay, bx, by, colour, PlotPalette::isDashed(kind), move);
                continue;
            }
            const PathVertex &centre = vertices[i - 1];
            const ArcGeometry::PlaneAxes axes = ArcGeometry::axesOf(centre.plane());
            const double start[3] = {s.x, s.y, s.z};
            const double end[3] = {v.x, v.y, v.z};
            const double su = start[axes.u] - centre.x, sv = start[axes.v] - centre.y;
            const double eu = end[axes.u] - centre.x, ev = end[axes.v] - centre.y;
            const double radius
                = std::sqrt(std::max(su * su + sv * sv, eu * eu + ev * ev)) + std::abs(end[axes.w] - start[axes.w]);
            double c[3];
            c[axes.u] = centre.x;
            c[axes.v] = centre.y;
            c[axes.w] = start[axes.w];
            const double cx = px(c[0], c[1], c[2]);
            const double cy = py(c[0], c[1], c[2]);
            const double reach = radius * view.scale() + 1;
            if (raster.hidden(cx - reach, cy - reach, cx + reach, cy + reach)) {
                continue;
            }
            arcPoints.assign({ax, ay});
            ArcGeometry::tessellate(start, centre, v, tolerance, [&](double x, double y, double z) {
                arcPoints.push_back(px(x, y, z));
                arcPoints.push_back(py(x, y, z));
            });
            // Chords in groups: a group whose box is hidden is passed over at once.
            const qsizetype points = qsizetype(arcPoints.size() / 2);
            constexpr qsizetype kGroup = 8;
            for (qsizetype last = points - 1; last >= 1; last -= kGroup) {
                const qsizetype first = std::max<qsizetype>(0, last - kGroup);
                double minX = arcPoints[size_t(2 * last)], maxX = minX;
                double minY = arcPoints[size_t(2 * last + 1)], maxY = minY;
                for (qsizetype k = first; k < last; ++k) {
                    minX = std::min(minX, arcPoints[size_t(2 * k)]);
                    maxX = std::max(maxX, arcPoints[size_t(2 * k)]);
                    minY = std::min(minY, arcPoints[size_t(2 * k + 1)]);
                    maxY = std::max(maxY, arcPoints[size_t(2 * k + 1)]);
                }
                if (raster.hidden(minX, minY, maxX, maxY)) {
                    continue;
                }
                for (qsizetype k = last; k > first; --k) {
                    raster.line(arcPoints[size_t(2 * k)], arcPoints[size_t(2 * k + 1)], arcPoints[size_t(2 * k - 2)],
                                arcPoints[size_t(2 * k - 1)], colour, false, move);
                }
            }
        }
    }
}

/// Programs with fewer entries are drawn on one thread.
constexpr qsizetype kParallelFrom = 20000;

} // namespace

void BackplotRenderer::renderBase(const Toolpath &path, const PlotView &view, const PlotPalette &palette,
                                  const RenderOptions &options, QImage &image, PixelMoves *moves)
{
    if (image.format() != QImage::Format_RGB32) {
        image = image.convertToFormat(QImage::Format_RGB32);
    }
    if (image.isNull()) {
        return;
    }
    // Before the second thread starts: it takes this thread's state along.
    VectorState::clearUpperVectorState();
    const int width = image.width();
    const int height = image.height();
    const qsizetype stride = image.bytesPerLine() / 4;
    auto *bits = reinterpret_cast<quint32 *>(image.bits());
    const bool byTool = options.currentTool >= 0;
    const quint32 background = 0xFF000000u | palette.background;
    if (moves) {
        moves->m_width = width;
        moves->m_height = height;
        moves->m_vertex.assign(size_t(width) * size_t(height), -1);
    }

    // Each thread draws a band of rows: every move, back to front, where it falls in the band.
    auto drawBand = [&](int top, int bottom) {
        OcclusionRaster raster(bits, stride, width, height, top, bottom, moves ? moves->m_vertex.data() : nullptr);
        const qsizetype count = path.vertices().size();
        drawMoves(raster, path, view, palette, options, 0, 1, count);
        if (byTool) {
            drawMoves(raster, path, view, palette, options, 1, 1, count);
        }
        // The origin mark lies under every move.
        if (options.showOrigin) {
            const QPointF o = view.toPixel(0, 0, 0);
            const quint32 colour = 0xFF000000u | palette.origin;
            raster.line(o.x() - 4, o.y(), o.x() + 4, o.y(), colour, false);
            raster.line(o.x(), o.y() - 4, o.x(), o.y() + 4, colour, false);
        }
        raster.fillRest(background);
    };
    const bool parallel = options.threads != 1 && path.vertices().size() >= kParallelFrom && height >= 64
        && std::thread::hardware_concurrency() > 1;
    if (parallel) {
        std::thread lower([&] { drawBand(height / 2, height); });
        drawBand(0, height / 2);
        lower.join();
    } else {
        drawBand(0, height);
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

std::optional<qsizetype> PixelMoves::nearest(QPointF pixel, double maxDistance) const
{
    const int reach = int(std::ceil(maxDistance));
    const int cx = int(std::floor(pixel.x()));
    const int cy = int(std::floor(pixel.y()));
    std::optional<qsizetype> found;
    double best = maxDistance * maxDistance;
    for (int y = std::max(0, cy - reach); y <= std::min(m_height - 1, cy + reach); ++y) {
        for (int x = std::max(0, cx - reach); x <= std::min(m_width - 1, cx + reach); ++x) {
            const qint32 move = m_vertex[size_t(y) * size_t(m_width) + size_t(x)];
            if (move < 0) {
                continue;
            }
            // From the pointer to the middle of the pixel.
            const double dx = x + 0.5 - pixel.x();
            const double dy = y + 0.5 - pixel.y();
            const double d = dx * dx + dy * dy;
            if (d < best || (d == best && found && move > *found)) {
                best = d;
                found = move;
            }
        }
    }
    return found;
}
