#include "base/VectorState.h"

#include "support/VectorRegisters.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(VectorState, ClearingLeavesTheUpperHalvesUnusedForThisThreadAndThoseItStarts)
{
    if (!dirtyUpperVectorState()) {
        GTEST_SKIP() << "the processor does not tell whether the upper vector halves are in use";
    }
    // A thread started now takes the state along: what makes every worker of the
    // windowed program slow once the drawing has left it.
    int inherited = -1;
    std::thread([&] { inherited = VectorState::upperVectorStateInUse(); }).join();
    EXPECT_EQ(inherited, 1);

    VectorState::clearUpperVectorState();
    EXPECT_EQ(VectorState::upperVectorStateInUse(), 0);
    std::thread([&] { inherited = VectorState::upperVectorStateInUse(); }).join();
    EXPECT_EQ(inherited, 0);
}

} // namespace
