/*
 * Writes a toolpath as an SVG picture through a buffered writer. writeSvg() emits a header and ten
 * CSS classes: the five move kinds, each in its own colour and again in the uncertain colour. It
 * then walks the path with PathWalk, projects each straight piece with the view's matrix and
 * chains the pieces into path elements, one per run of a style. SvgOut collects text in one
 * string, hands it to the device each time it reaches 1 MiB, and remembers whether any write came
 * up short.
 */
#include "backplot/SvgPlot.h"

#include "backplot/BackplotMessages.h"
#include "backplot/PathWalk.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

/// Buffers the text and hands it to the device in large pieces.
class SvgOut
{
public:
    explicit SvgOut(QIODevice &device)
        : m_device(device)
    {
        // The extra room is needed because number() and colour() append without checking the flush
        // size; the next << flushes.
        m_buffer.reserve(kFlushAt + 256);
    }

    SvgOut &operator<<(std::string_view text)
    {
        m_buffer.append(text);
        flushIfFull();
        return *this;
    }
    SvgOut &operator<<(const char *text) { return *this << std::string_view(text); }
    SvgOut &operator<<(const std::string &text) { return *this << std::string_view(text); }
    SvgOut &operator<<(const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        return *this << std::string_view(utf8.constData(), size_t(utf8.size()));
    }

    /// A pixel coordinate with two decimals at most.
    void number(double value)
    {
        char digits[32];
        // Rounds to two decimals and turns -0 into 0, so 12.50 gives "12.5" and 100.00 gives
        // "100".
        const double rounded = std::round(value * 100) / 100;
        const auto end
            = std::to_chars(digits, digits + sizeof digits, rounded == 0 ? 0.0 : rounded, std::chars_format::fixed, 2);
        std::string_view text(digits, size_t(end.ptr - digits));
        // Fixed format with precision 2 always writes a decimal point, so stripping zeros stops
        // there and never removes integer digits.
        while (text.back() == '0') {
            text.remove_suffix(1);
        }
        if (text.back() == '.') {
            text.remove_suffix(1);
        }
        m_buffer.append(text);
    }
    void colour(quint32 rgb)
    {
        char text[8];
        // '#', six lowercase hex digits and the terminator fill the eight bytes exactly.
        std::snprintf(text, sizeof text, "#%06x", unsigned(rgb & 0xFFFFFF));
        m_buffer.append(text);
    }

    bool finish()
    {
        write();
        return m_ok;
    }

private:
    static constexpr size_t kFlushAt = 1 << 20;

    void flushIfFull()
    {
        if (m_buffer.size() >= kFlushAt) {
            write();
        }
    }
    void write()
    {
        // After one short write m_ok stays false and later text is discarded; finish() reports
        // this.
        if (m_ok && !m_buffer.empty()) {
            m_ok = m_device.write(m_buffer.data(), qint64(m_buffer.size())) == qint64(m_buffer.size());
        }
        m_buffer.clear();
    }

    QIODevice &m_device;
    std::string m_buffer;
    bool m_ok = true;
};

QString escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

/// The style class of a move: its kind, and whether it lies after an unfollowed line.
int styleOf(MoveKind kind, bool uncertain)
{
    // Styles 0..4 follow the order of kinds[] in writeSvg, and uncertain moves take 5..9.
    int style = 0;
    switch (kind) {
    case MoveKind::Rapid:
        style = 0;
        break;
    case MoveKind::Arc:
        style = 2;
        break;
    case MoveKind::CycleRapid:
        style = 3;
        break;
    case MoveKind::CycleFeed:
        style = 4;
        break;
    default:
        style = 1;
        break;
    }
    return uncertain ? style + 5 : style;
}

} // namespace

bool writeSvg(const Toolpath &path, const PlotView &view, const PlotPalette &palette, const QString &title,
              QIODevice &device)
{
    SvgOut out(device);
    const double width = view.size().width();
    const double height = view.size().height();
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"";
    out.number(width);
    out << "\" height=\"";
    out.number(height);
    out << "\" viewBox=\"0 0 ";
    out.number(width);
    out << " ";
    out.number(height);
    out << "\">\n<title>" << escaped(title) << "</title>\n<style>\npath{fill:none;stroke-width:1;"
        << "stroke-linejoin:round;stroke-linecap:round}\n";
    const MoveKind kinds[5]
        = {MoveKind::Rapid, MoveKind::Feed, MoveKind::Arc, MoveKind::CycleRapid, MoveKind::CycleFeed};
    // style % 5 finds the kind, so an uncertain class keeps its kind's dashes but takes the
    // uncertain colour.
    for (int style = 0; style < 10; ++style) {
        const MoveKind kind = kinds[style % 5];
        out << ".s" << std::to_string(style) << "{stroke:";
        out.colour(style < 5 ? palette.colourOf(kind) : palette.uncertain);
        if (PlotPalette::isDashed(kind)) {
            out << ";stroke-dasharray:" << std::to_string(kDashOn) << " " << std::to_string(kDashOff);
        }
        out << "}\n";
    }
    out << "</style>\n<rect width=\"100%\" height=\"100%\" fill=\"";
    out.colour(palette.background);
    out << "\"/>\n";

    const PlotView::Matrix m = view.matrix();
    const qsizetype uncertainFrom = path.incompleteFromVertex();
    int openStyle = -1;
    double lastX = NAN;
    double lastY = NAN;
    long piecesInPath = 0;
    // The chord tolerance is a quarter pixel expressed in millimetres: at 4 px/mm it is 0.0625 mm,
    // and it never drops below 1e-4 mm.
    PathWalk::walk(path, 0, path.vertices().size(), std::max(0.25 / view.scale(), 1e-4),
                   [&](const double *a, const double *b, qsizetype index, MoveKind kind) {
                       // Every piece of a move at or after the first unfollowed line's vertex is
                       // drawn as uncertain.
                       const int style = styleOf(kind, index >= uncertainFrom);
                       const double ax = m.xx * a[0] + m.xy * a[1] + m.xz * a[2] + m.x0;
                       const double ay = m.yx * a[0] + m.yy * a[1] + m.yz * a[2] + m.y0;
                       const double bx = m.xx * b[0] + m.xy * b[1] + m.xz * b[2] + m.x0;
                       const double by = m.yx * b[0] + m.yy * b[1] + m.yz * b[2] + m.y0;
                       // A new element starts on a change of style or after 5000 pieces; setting
                       // lastX to NaN forces the start point to be written.
                       if (style != openStyle || piecesInPath >= 5000) {
                           if (openStyle >= 0) {
                               out << "\"/>\n";
                           }
                           out << "<path class=\"s" << std::to_string(style) << "\" d=\"M";
                           openStyle = style;
                           piecesInPath = 0;
                           lastX = NAN;
                       }
                       // A piece that starts where the last one ended continues with L only;
                       // otherwise a move-to is written, and for a new element its M is already in
                       // the opening tag.
                       if (ax != lastX || ay != lastY) {
                           if (piecesInPath > 0) {
                               out << "M";
                           }
                           out.number(ax);
                           out << " ";
                           out.number(ay);
                       }
                       out << "L";
                       out.number(bx);
                       out << " ";
                       out.number(by);
                       lastX = bx;
                       lastY = by;
                       ++piecesInPath;
                   });
    if (openStyle >= 0) {
        out << "\"/>\n";
    }
    // The notice is drawn at the top left in the rapid colour.
    if (!path.isComplete()) {
        out << "<text x=\"8\" y=\"18\" font-family=\"sans-serif\" font-size=\"14\" fill=\"";
        out.colour(palette.rapid);
        out << "\">" << escaped(BackplotMessages::incomplete(path.incompleteFromLine())) << "</text>\n";
    }
    out << "</svg>\n";
    // Flushes the rest and returns false if any write to the device came up short.
    return out.finish();
}
