#pragma once

#include "tools/ToolRun.h"

#include <functional>

class QIODevice;

/// Runs a tool over a CNC program file as a stream of bytes, for the command
/// line: the file is read in chunks and written out as it is read, without a
/// copy of the whole text.
///
/// Every line the tool does not change keeps its bytes and its own line
/// break, so a run that changes nothing gives back the file byte for byte. A
/// changed line is written in the file's encoding (8-bit Windows-1252, or
/// UTF-16 in the byte order of its byte-order mark) followed by the line's
/// own break. Lines are counted as the editor counts them (a break is CR LF,
/// CR, LF, and in UTF-16 also U+2028; half a UTF-16 character at the end of
/// the file reads as U+FFFD), and each line goes through the same
/// ToolRun::rewriteLine() as in the tool windows.
class ProgramStream
{
public:
    /// Takes the output piece by piece; returns false when a piece could not
    /// be written.
    using Sink = std::function<bool(const char *data, qsizetype size)>;

    enum class Status {
        Completed, ///< the whole output went to the sink
        Refused, ///< a line could not be rewritten; what went to the sink is to be discarded
        ReadFailed, ///< reading the input failed
        WriteFailed, ///< the sink failed
    };

    struct Result
    {
        Status status = Status::Completed;
        ToolRefusal refusal; ///< when Refused
        qsizetype changedLines = 0;
    };

    /// Streams \a input through \a plan over the lines of \a range into \a sink.
    /// \a plan must not be refused (ToolPlan::refusal).
    static Result run(QIODevice &input, const ToolRange &range, ToolPlan plan, const Sink &sink);
};
