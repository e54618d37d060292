/*
 * Builds a G-code-like program text from a fixed-seed generator, so equal line counts give equal
 * bytes. Two header lines come first. Each loop step then adds either a three-block tool change
 * (about 1 in 5000) or one line picked from 20 cases: cases 7 to 19, 13 in 20, are plain X/Y
 * moves. Numbered blocks step by 10 and end in CR LF. Comment and macro-variable lines carry no N
 * number and leave the block counter as it is.
 */
#include "EditorProgram.h"

#include <QStringBuilder>

#include <random>

/// A milling program in the style of a CAM post-processor: numbered blocks, rapid and
/// feed moves, arcs, comments, tool changes, macro variables and the "%" marks.
QByteArray editorBenchProgram(int lineCount)
{
    std::mt19937 random(4711);
    // Draws thousandths in [-range*1000, range*1000) and prints three decimals: range 150 gives
    // -150.000 to 149.999.
    auto coordinate = [&](int range) {
        return QByteArray::number((static_cast<int>(random() % (2 * range * 1000)) - range * 1000) / 1000.0, 'f', 3);
    };
    QByteArray program;
    // Reserves 32 bytes per line up front to cut down on regrowth while appending.
    program.reserve(static_cast<qsizetype>(lineCount) * 32);
    int block = 0;
    int tool = 1;
    auto line = [&](const QByteArray &words) {
        block += 10;
        program += 'N' + QByteArray::number(block) + ' ' + words + "\r\n";
    };

    program += "%\r\nO4711 (POCKET AND CONTOUR - PLATE 300X200)\r\n";
    // Starts at 2 for the "%" and O lines. The loop stops once lines reaches lineCount - 3,
    // leaving room for the three closing lines: 1,000,000 gives 999,997 body lines plus 3. A tool
    // change adds 3 at once and can overshoot by up to 2.
    int lines = 2;
    while (lines < lineCount - 3) {
        if (random() % 5000 == 0) {
            line("M5 M9");
            line("T" + QByteArray::number(tool) + " M6 (END MILL D" + QByteArray::number(6 + tool % 10) + ")");
            line("G43 H" + QByteArray::number(tool) + " Z25. S" + QByteArray::number(1200 + 100 * tool % 3000) + " M3");
            // The tool number cycles 1, 2, …, 24, then back to 1.
            tool = tool % 24 + 1;
            lines += 3;
            continue;
        }
        switch (random() % 20) {
        case 0:
            line("G0 Z5.");
            break;
        case 1:
            line("G0 X" + coordinate(150) + " Y" + coordinate(100));
            break;
        case 2:
            line("G1 Z" + coordinate(5) + " F300.");
            break;
        case 3:
            line("G2 X" + coordinate(150) + " Y" + coordinate(100) + " I" + coordinate(20) + " J" + coordinate(20));
            break;
        case 4:
            line("G3 X" + coordinate(150) + " Y" + coordinate(100) + " I" + coordinate(20) + " J" + coordinate(20));
            break;
        case 5:
            program += "(PASS " + QByteArray::number(block) + " - DEPTH " + coordinate(5) + ")\r\n";
            break;
        case 6:
            program += "#" + QByteArray::number(100 + random() % 30) + "=#" + QByteArray::number(100 + random() % 30)
                + "+" + coordinate(2) + "\r\n";
            break;
        default:
            line("X" + coordinate(150) + " Y" + coordinate(100) + (random() % 4 == 0 ? " F1200." : ""));
            break;
        }
        ++lines;
    }
    line("M5 M9");
    line("M30");
    program += "%\r\n";
    return program;
}
