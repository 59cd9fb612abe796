// Conversions between the UI's wide text and the byte strings of the configuration, the
// networking library and the messages.
#pragma once

#include <string>

std::wstring ansiToWide(const char* text);
std::string wideToAnsi(const wchar_t* text);
std::wstring utf8ToWide(const char* text);
std::string wideToUtf8(const wchar_t* text);
