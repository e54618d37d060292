#include "base/VectorState.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>

namespace {

bool hasAvx()
{
    static const bool avx = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx");
    }();
    return avx;
}

__attribute__((target("avx"))) void zeroUpper()
{
    _mm256_zeroupper();
}

/// XGETBV with ECX = 1 reports which state components are in use (CPUID leaf 0xD, sub-leaf 1, EAX bit 2).
bool canReadStateInUse()
{
    static const bool can = [] {
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        if (__get_cpuid_max(0, nullptr) < 0xD) {
            return false;
        }
        __cpuid_count(0xD, 1, eax, ebx, ecx, edx);
        return (eax & (1u << 2)) != 0;
    }();
    return can;
}

} // namespace

void VectorState::clearUpperVectorState()
{
    if (hasAvx()) {
        zeroUpper();
    }
}

int VectorState::upperVectorStateInUse()
{
    if (!hasAvx() || !canReadStateInUse()) {
        return -1;
    }
    unsigned low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(1u));
    (void)high;
    return (low & (1u << 2)) != 0 ? 1 : 0; // bit 2: the upper halves of the YMM registers
}

#else

void VectorState::clearUpperVectorState() { }

int VectorState::upperVectorStateInUse()
{
    return -1;
}

#endif
