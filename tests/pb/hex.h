#pragma once

#include <string>

// Wire bytes written as hex pairs ("08 01"); spaces are ignored.
std::string bytesFromHex(const std::string& hex);
// Lower-case hex pairs separated by spaces, so failures show readable bytes.
std::string toHex(const std::string& bytes);
