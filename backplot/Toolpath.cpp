/*
 * Answers lookups on a finished toolpath: which vertices a 1-based program line produced, which
 * line a vertex came from, and which tool was in use. The tool lookups rely on the tool changes
 * being sorted by firstVertex.
 */
#include "backplot/Toolpath.h"

#include <algorithm>
#include <set>

std::pair<qsizetype, qsizetype> Toolpath::verticesOfLine(quint32 line) const
{
    if (line == 0 || line > lineCount()) {
        return {0, 0};
    }
    const qsizetype first = m_lineStart[line - 1];
    const qsizetype last = line < lineCount() ? qsizetype(m_lineStart[line]) : m_vertices.size();
    return {first, last};
}

quint32 Toolpath::lineOfVertex(qsizetype index) const
{
    if (index < 0 || index >= m_vertices.size()) {
        return 0;
    }
    // An ArcCentre entry takes the line of the point entry that follows it.
    if (!m_vertices[index].isPoint() && index + 1 < m_vertices.size()) {
        ++index;
    }
    return m_vertices[index].line();
}

int Toolpath::toolAtVertex(qsizetype index) const
{
    const auto after = std::upper_bound(m_toolChanges.begin(), m_toolChanges.end(), index,
                                        [](qsizetype i, const ToolChange &change) { return i < change.firstVertex; });
    // Before the first change the tool is -1.
    return after == m_toolChanges.begin() ? -1 : std::prev(after)->tool;
}

std::vector<ToolChange> Toolpath::toolsUsed() const
{
    std::vector<ToolChange> used;
    std::set<int> seen;
    for (const ToolChange &change : m_toolChanges) {
        // Keeps the first change of each tool, in order of first use.
        if (seen.insert(change.tool).second) {
            used.push_back(change);
        }
    }
    return used;
}
