// How secrets (tokens, passwords, the device id) appear in log lines: never as they are.
#pragma once

#include <string>

// "<empty>" or "<N chars>": enough to tell whether a value is set, nothing of the value.
std::string redactedSecret(const std::string& secret);
