#pragma once

#include <QByteArray>

/// A milling program in the style of a CAM post-processor, the same every
/// time: numbered blocks, rapid and feed moves across a 300 x 200 plate, arcs,
/// comments, tool changes, macro variables and the "%" marks; CR LF breaks.
QByteArray editorBenchProgram(int lineCount);
