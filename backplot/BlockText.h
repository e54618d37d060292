#pragma once

#include <QtEndian>
#include <QtGlobal>

#include <bit>
#include <charconv>
#include <cstring>
#include <string>
#include <type_traits>

/// Reading the text of a block: its letters, its numbers and where its line ends,
/// for 8-bit text (char) and UTF-16 (char16_t) alike. The interpreter's hot path:
/// everything here is inline.
namespace BlockText {

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

constexpr quint32 kPowersOfTenInt[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

template<typename Char> constexpr unsigned code(Char c)
{
    return unsigned(std::make_unsigned_t<Char>(c));
}

template<typename Char> constexpr bool isNumberChar(Char c)
{
    const unsigned u = code(c);
    return u >= '+' && u <= '9' && u != '/';
}

template<typename Char> constexpr int letterIndex(Char c)
{
    const unsigned u = code(c) | 0x20u; // lower case
    return u >= 'a' && u <= 'z' ? int(u - 'a') : -1;
}

/// Reads a value as the tools read words: an optional sign, digits and at most one
/// decimal point ("." alone reads as 0). Returns false for anything else (",", a
/// second point or sign, a sign alone).
template<typename Char>
bool readValue(const Char *text, qsizetype size, double &value, bool &hasPoint, int &integerDigits)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < size && (text[i] == Char('+') || text[i] == Char('-'))) {
        negative = text[i] == Char('-');
        ++i;
    }
    if (i == size) {
        return false;
    }
    quint64 mantissa = 0;
    int digits = 0;
    int fraction = 0;
    hasPoint = false;
    integerDigits = 0;
    for (; i < size; ++i) {
        const unsigned c = code(text[i]);
        if (c >= '0' && c <= '9') {
            if (mantissa == 0 && c == '0' && !hasPoint) {
                ++integerDigits;
                continue; // leading zeros count as written digits but not as significant ones
            }
            mantissa = mantissa * 10 + (c - '0');
            ++digits;
            if (hasPoint) {
                ++fraction;
            } else {
                ++integerDigits;
            }
        } else if (c == '.' && !hasPoint) {
            hasPoint = true;
        } else {
            return false;
        }
    }
    if (digits <= 18 && fraction <= 22) {
        value = fraction == 0 ? double(mantissa) : double(mantissa) / kPowersOfTen[fraction];
    } else {
        // Too many digits for the quick way: let the library round it.
        std::string ascii;
        for (qsizetype k = 0; k < size; ++k) {
            ascii += char(code(text[k]));
        }
        const char *begin = ascii.data() + (ascii[0] == '+' || ascii[0] == '-' ? 1 : 0);
        if (std::from_chars(begin, ascii.data() + ascii.size(), value).ec != std::errc()) {
            return false;
        }
    }
    if (negative) {
        value = -value;
    }
    return true;
}

/// Reads the digits at \a text, eight bytes of which may be read: returns how many
/// of the first seven bytes are digits before anything else, with their value in
/// \a value, or 8 when all eight are digits (and \a value is not set). All eight are
/// looked at in one word.
inline int readDigitsInWord(const char *text, quint64 &value)
{
    quint64 word;
    std::memcpy(&word, text, sizeof word);
    word = qFromLittleEndian(word);
    // A byte is a digit when its high half is 3 and stays 3 with 6 added (0x30 to 0x39). A
    // carry out of a byte (0xFA and above) only reaches the bytes after it.
    constexpr quint64 kHigh = 0xF0F0F0F0F0F0F0F0u;
    constexpr quint64 kThrees = 0x3030303030303030u;
    const quint64 other = ((word & kHigh) ^ kThrees) | (((word + 0x0606060606060606u) & kHigh) ^ kThrees);
    if (other == 0) {
        return 8;
    }
    const int count = std::countr_zero(other) / 8;
    if (count == 0) {
        value = 0;
        return 0;
    }
    // The digits moved to the top bytes, zeros (leading zero digits) below, then combined
    // pairwise: two digits, four, eight.
    quint64 digits = (word & 0x0F0F0F0F0F0F0F0Fu) << (8 * (8 - count));
    digits = (digits * 10) + (digits >> 8);
    digits = (((digits & 0x000000FF000000FFu) * 0x000F424000000064u)
              + (((digits >> 16) & 0x000000FF000000FFu) * 0x0000271000000001u))
        >> 32;
    value = digits;
    return count;
}

/// The quick way for the words of nearly every block: reads an optional sign, digits
/// and at most one decimal point from \a pos on, as readValue does, and moves \a pos
/// past them. Returns false, leaving \a pos alone, for anything readValue must judge
/// (no digits or point, a second sign or point or a comma next, too many digits).
template<typename Char>
bool readPlainValue(const Char *text, qsizetype size, qsizetype &pos, double &value, bool &hasPoint, int &integerDigits)
{
    qsizetype j = pos;
    bool negative = false;
    if (j < size && (text[j] == Char('+') || text[j] == Char('-'))) {
        negative = text[j] == Char('-');
        ++j;
    }
    const qsizetype from = j;
    // Leading zeros count as written digits but not as significant ones.
    while (j < size && text[j] == Char('0')) {
        ++j;
    }
    quint64 mantissa = 0;
    const qsizetype significant = j;
    unsigned digit = 0;
    // Up to seven digits in one go where eight bytes may be read; else one by one.
    const auto readDigits = [&] {
        if constexpr (sizeof(Char) == 1) {
            quint64 part;
            const int count = j + 8 <= size ? readDigitsInWord(text + j, part) : 8;
            if (count < 8) {
                mantissa = mantissa * quint64(kPowersOfTenInt[count]) + part;
                j += count;
                return;
            }
        }
        while (j < size && (digit = code(text[j]) - '0') <= 9) {
            mantissa = mantissa * 10 + digit;
            ++j;
        }
    };
    readDigits();
    const int whole = int(j - from);
    int digits = int(j - significant);
    int fraction = 0;
    const bool point = j < size && text[j] == Char('.');
    if (point) {
        const qsizetype decimals = ++j;
        readDigits();
        fraction = int(j - decimals);
        digits += fraction;
    }
    if (j == from || (j < size && isNumberChar(text[j])) || digits > 18 || fraction > 22) {
        return false;
    }
    value = fraction == 0 ? double(mantissa) : double(mantissa) / kPowersOfTen[fraction];
    if (negative) {
        value = -value;
    }
    hasPoint = point;
    integerDigits = whole;
    pos = j;
    return true;
}

/// The first CR or LF in \a text from \a from on, or \a size. Looks at eight bytes at a
/// time for one below 14: the lowest byte the test marks is always one (a borrow
/// only runs upwards), and the rare other control characters are stepped over.
inline qsizetype lineBreak(const char *text, qsizetype from, qsizetype size)
{
    constexpr quint64 kOnes = 0x0101010101010101ULL;
    qsizetype j = from;
    for (;;) {
        while (j + 8 <= size) {
            const quint64 word = qFromLittleEndian<quint64>(text + j);
            const quint64 low = (word - 14 * kOnes) & ~word & (0x80 * kOnes);
            if (low) {
                j += std::countr_zero(low) / 8;
                break;
            }
            j += 8;
        }
        while (j < size && uchar(text[j]) > '\r') {
            ++j;
        }
        if (j == size || text[j] == '\n' || text[j] == '\r') {
            return j;
        }
        ++j;
    }
}

} // namespace BlockText
