/*
 * Converts byte strings to and from hex text, rejecting input that isn't whole hex pairs.
 */
#include "hex.h"

#include <cctype>
#include <stdexcept>

std::string bytesFromHex(const std::string& hex)
{
    std::string digits;
    for (char c : hex) {
        if (c == ' ')
            continue;
        // The cast matters: isxdigit is undefined for a negative char.
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            throw std::invalid_argument("not a hex digit in \"" + hex + "\"");
        digits += c;
    }
    // Pairing ignores spaces: "0 8" is one byte, but "8 01" has three digits and throws.
    if (digits.size() % 2 != 0)
        throw std::invalid_argument("odd number of hex digits in \"" + hex + "\"");
    std::string bytes;
    for (size_t i = 0; i < digits.size(); i += 2)
        bytes += static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16));
    return bytes;
}

std::string toHex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : bytes) {
        if (!hex.empty())
            hex += ' ';
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}
