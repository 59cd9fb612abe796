// Runs the independent reference tools (openssl, Debian's python3 with its
// lz4 and zlib modules) as child processes for cross-checks.
#pragma once

#include <string>

namespace kivtest {

// Runs `command` through the shell with `input` on its standard input and
// returns its standard output. Fails the current test (and returns false)
// when the command cannot run or exits non-zero.
bool runTool(const std::string& command, const std::string& input, std::string& output);

bool toolAvailable(const std::string& path);

std::string toHex(const std::string& bytes);
std::string fromHex(const std::string& hex);

// A python3 one-liner: Debian's interpreter, never a shim on PATH.
std::string python(const std::string& script);

}  // namespace kivtest
