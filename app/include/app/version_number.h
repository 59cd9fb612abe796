// The service's minimum version, read as the program reads a number from text.
#pragma once

#include <string>

// The leading decimal number of the text (white space and a sign before it allowed, reading
// stops at the first non-digit). False, with the reason in *error, for text without a leading
// number or a value outside the int range; *value is then 0.
bool readVersionNumber(const std::string& text, int* value, std::string* error);
