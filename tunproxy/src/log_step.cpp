#include "tunproxy/log_step.h"

#include <cstdint>
#include <string>
#include <vector>

#include "log_file.h"
#include "log_step_lines.h"

namespace {

// A step that logs more than this writes what it has and goes on gathering, so that a long
// batch cannot hold an unbounded amount of text.
constexpr size_t GATHER_LIMIT = 64 * 1024;

struct GatheredLines {
  int depth = 0;
  std::string bytes;
  std::vector<uint32_t> ends;  // where each line ends in bytes, so a file switch splits none
};

thread_local GatheredLines gathered;

}  // namespace

LogStep::LogStep() { log_step_begin(); }

LogStep::~LogStep() { log_step_end(); }

void log_step_begin() { ++gathered.depth; }

void log_step_end() {
  if (gathered.depth > 0 && --gathered.depth == 0) log_step_flush();
}

void log_step_flush() {
  if (gathered.ends.empty()) return;
  log_file_write_lines(gathered.bytes.data(), gathered.ends.data(), gathered.ends.size());
  gathered.bytes.clear();
  gathered.ends.clear();
}

void log_step_write_line(const char* bytes, size_t length) {
  if (gathered.depth == 0) {
    log_file_write(bytes, length);
    return;
  }
  gathered.bytes.append(bytes, length);
  gathered.ends.push_back(static_cast<uint32_t>(gathered.bytes.size()));
  if (gathered.bytes.size() >= GATHER_LIMIT) log_step_flush();
}
