#pragma once

/// The upper halves of the processor's wide vector registers.
///
/// Code built for the basic x86-64 instruction set uses the lower 128 bits of
/// the vector registers for every floating-point sum. When other code leaves
/// the upper halves of those registers in use (the window system's drawing
/// does, and threads started afterwards inherit it), every such sum waits on
/// them: on recent processors arithmetic and the maths library run several
/// times slower, up to fourteen times for an arc tangent. Long arithmetic work
/// calls clearUpperVectorState() on its thread before it starts.
namespace VectorState {

/// Marks the upper halves of the vector registers of the calling thread as
/// unused (VZEROUPPER) when the processor has them; nothing otherwise. Safe
/// anywhere: compiled code of this program never keeps values there.
void clearUpperVectorState();

/// Whether the calling thread's upper vector halves are in use, as the
/// processor reports it (XGETBV with ECX = 1): 1 or 0, and -1 when it cannot
/// tell. For tests.
int upperVectorStateInUse();

} // namespace VectorState
