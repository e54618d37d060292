#pragma once

#include "base/VectorState.h"

/// Leaves the upper halves of the calling thread's vector registers in use, as the
/// window system's drawing does. False when the processor cannot show whether they
/// are (no AVX, or no XGETBV with ECX = 1): the test then has nothing to look at.
inline bool dirtyUpperVectorState()
{
    if (VectorState::upperVectorStateInUse() < 0) {
        return false;
    }
#if defined(__x86_64__) && defined(__GNUC__)
    __asm__ volatile("vpcmpeqb %%ymm0, %%ymm0, %%ymm0" ::: "xmm0");
#endif
    return VectorState::upperVectorStateInUse() == 1;
}
