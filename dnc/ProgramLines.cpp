/*
 * Classifies a program's lines from their raw bytes. programNumber recognises a program-number
 * line, such as "O0012" or ":0012", and gives it as "O0012". isBlockLine tells a line that carries
 * an address word outside comments. firstComment gives a parenthesised comment, decoded as CP1252
 * and trimmed.
 */
#include "dnc/ProgramLines.h"

#include "base/Cp1252.h"

namespace {

bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

/// The line without blanks, NULs, "%" and comments at its start and end.
QByteArrayView trimmed(QByteArrayView line)
{
    // Blanks, tabs, NULs and '%' at either end are dropped, so "%O12%" is read as "O12".
    const auto noise = [](char c) {
        return c == ' ' || c == '\t' || c == 0 || c == '%';
    };
    while (!line.isEmpty() && noise(line.front())) {
        line = line.sliced(1);
    }
    while (!line.isEmpty() && noise(line.back())) {
        line.chop(1);
    }
    return line;
}

} // namespace

namespace ProgramLines {

std::optional<QString> programNumber(QByteArrayView line)
{
    line = trimmed(line);
    if (line.isEmpty() || !(line.front() == 'O' || line.front() == 'o' || line.front() == ':')) {
        return std::nullopt;
    }
    qsizetype end = 1;
    while (end < line.size() && isDigit(line[end])) {
        ++end;
    }
    // A lone "O" with no digits is not a program number.
    if (end == 1) {
        return std::nullopt;
    }
    // Only blanks or a comment may follow the number.
    for (qsizetype i = end; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '(' || c == ';') {
            break;
        }
        if (c != ' ' && c != '\t' && c != 0) {
            return std::nullopt;
        }
    }
    return u'O' + QString::fromLatin1(line.sliced(1, end - 1));
}

// "G1" is a block, while "(TEXT)", "; G1" and "O100" are not.
bool isBlockLine(QByteArrayView line)
{
    if (programNumber(line)) {
        return false;
    }
    int depth = 0;
    for (const char c : line) {
        if (c == '(') {
            ++depth;
        } else if (c == ')' && depth > 0) {
            --depth;
        } else if (c == ';' && depth == 0) {
            return false; // the rest is a comment
        } else if (depth == 0 && isLetter(c)) {
            return true;
        }
    }
    return false;
}

std::optional<QString> firstComment(QByteArrayView text)
{
    const qsizetype open = text.indexOf('(');
    if (open < 0) {
        return std::nullopt;
    }
    // The comment runs from the first '(' to the next ')'. A comment that is empty or holds only
    // blanks gives nothing.
    const qsizetype close = text.indexOf(')', open + 1);
    if (close < 0) {
        return std::nullopt;
    }
    const QString comment = Cp1252::decode(text.sliced(open + 1, close - open - 1).toByteArray()).trimmed();
    if (comment.isEmpty()) {
        return std::nullopt;
    }
    return comment;
}

} // namespace ProgramLines
