/*
 * Passes a test's bytes through an external command and converts bytes to and from hex for
 * comparison. The input travels in a temporary file because a popen stream goes one way, and here
 * it carries the output.
 */
#include "tool_runner.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace kivtest {

bool runTool(const std::string& command, const std::string& input, std::string& output) {
  char path[] = "/tmp/kivnet-tool-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) {
    ADD_FAILURE() << "cannot make a temporary file";
    return false;
  }
  bool written = write(fd, input.data(), input.size()) == ssize_t(input.size());
  close(fd);
  if (!written) {
    unlink(path);
    ADD_FAILURE() << "cannot write the tool's input";
    return false;
  }
  std::string full = command + " < " + path;
  FILE* pipe = popen(full.c_str(), "r");
  if (pipe == nullptr) {
    unlink(path);
    ADD_FAILURE() << "cannot run: " << command;
    return false;
  }
  output.clear();
  char buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  // pclose waits for the command to end, so the input file is removed only when nothing reads it
  // any more.
  int status = pclose(pipe);
  unlink(path);
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    ADD_FAILURE() << "tool failed (status " << status << "): " << command;
    return false;
  }
  return true;
}

bool toolAvailable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

std::string toHex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  // The unsigned type keeps bytes from 0x80 up from giving a negative index: 0xa7 yields digits 10
  // and 7, "a7".
  for (unsigned char c : bytes) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

std::string fromHex(const std::string& hex) {
  std::string bytes;
  // An odd last digit is dropped, so "4a7" gives the single byte 0x4a; a pair such as "zz" makes
  // std::stoi throw.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

std::string python(const std::string& script) { return "/usr/bin/python3 -c '" + script + "'"; }

}  // namespace kivtest
