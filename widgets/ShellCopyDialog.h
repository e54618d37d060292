#pragma once

#include "base/ShellCopy.h"

#include <QString>

class QWidget;

/// ShellCopy with the user in the loop: the copy runs on a thread of its own
/// (ShellCopySession) while a progress window with Cancel shows for long
/// copies; the Yes/No question before an existing target is replaced (for a
/// folder, merged into), a Yes / Yes to All / No / Cancel question for each
/// file of a merge that exists on both sides, and a message naming the path
/// and the system's reason when the copy fails.
namespace ShellCopyDialog {

/// Copies \a source (file or folder) into \a destinationFolder; true when the
/// whole copy is in place.
bool copyInto(QWidget *parent, const QString &source, const QString &destinationFolder);

/// Copies \a source to the full path \a target; true when the whole copy is
/// in place. \a outcome, when given, receives how the copy ended.
bool copyTo(QWidget *parent, const QString &source, const QString &target, ShellCopy::Outcome *outcome = nullptr);

} // namespace ShellCopyDialog
