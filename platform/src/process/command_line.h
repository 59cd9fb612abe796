// Splitting a Windows command line into the argument vector a program sees.
#ifndef HARLUNE_PLATFORM_PROCESS_COMMAND_LINE_H
#define HARLUNE_PLATFORM_PROCESS_COMMAND_LINE_H

#include <string>
#include <vector>

namespace platform {

// The Windows rules: the program name ends at its closing quote or at white space; in
// later arguments 2n backslashes before a quote give n backslashes and open or close
// quoting, 2n+1 give n backslashes and a literal quote, a doubled quote inside quotes is a
// literal quote, and other backslashes are literal.
std::vector<std::string> splitCommandLine(const std::string& commandLine);

}  // namespace platform

#endif
