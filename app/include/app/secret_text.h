// Secrets (tokens, passwords, the device id): how they appear in log lines (never as they are),
// and their wiping once their use ends.
#pragma once

#include <string>

// "<empty>" or "<N chars>": enough to tell whether a value is set, nothing of the value.
std::string redactedSecret(const std::string& secret);

// Zeroes every character the string holds, in a way the compiler keeps, then empties it.
void wipeSecret(std::string& text);
void wipeSecret(std::wstring& text);
