#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

/// What the DNC core needs to know of a program's lines: which carry a
/// block, the program number, the first comment.
namespace ProgramLines {

/// True when \a line (without its line end) carries an address word
/// outside comments: a block the control executes. "%" lines, empty lines,
/// comments and a program number ("O1234", ":1234", with a comment or not)
/// are not blocks.
bool isBlockLine(QByteArrayView line);

/// The program number a line gives ("O1234 (PART)" and ":1234" give
/// "O1234"), nothing for any other line.
std::optional<QString> programNumber(QByteArrayView line);

/// The text of the first complete comment "( )" in \a text, trimmed;
/// nothing when there is none (or it is empty).
std::optional<QString> firstComment(QByteArrayView text);

} // namespace ProgramLines
