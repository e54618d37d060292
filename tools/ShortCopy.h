#pragma once

#include <cstddef>
#include <cstring>

/// Copies \a bytes bytes between buffers that do not overlap. The pieces of
/// a program line are short: a few fixed-size moves cost less than a call
/// to the library's copy, which shows on every line of a large program.
inline void copyShort(void *to, const void *from, std::size_t bytes)
{
    auto *d = static_cast<char *>(to);
    const auto *s = static_cast<const char *>(from);
    if (bytes >= 16) {
        for (std::size_t i = 0; i + 16 <= bytes; i += 16) {
            std::memcpy(d + i, s + i, 16);
        }
        std::memcpy(d + bytes - 16, s + bytes - 16, 16);
    } else if (bytes >= 8) {
        std::memcpy(d, s, 8);
        std::memcpy(d + bytes - 8, s + bytes - 8, 8);
    } else if (bytes >= 4) {
        std::memcpy(d, s, 4);
        std::memcpy(d + bytes - 4, s + bytes - 4, 4);
    } else if (bytes >= 2) {
        std::memcpy(d, s, 2);
        std::memcpy(d + bytes - 2, s + bytes - 2, 2);
    } else if (bytes == 1) {
        *d = *s;
    }
}
