#include "tunproxy/log_step.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "log_file.h"
#include "log_step_lines.h"

namespace {

// A step that logs more than this hands on what it has and goes on gathering, so that a long
// batch cannot hold an unbounded amount of text.
constexpr size_t GATHER_LIMIT = 64 * 1024;

struct GatheredLines {
  int depth = 0;
  std::unique_ptr<char[]> bytes;  // GATHER_LIMIT and room for one more line, made on first use
  size_t size = 0;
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
  log_file_write_lines(gathered.bytes.get(), gathered.ends.data(), gathered.ends.size());
  gathered.size = 0;
  gathered.ends.clear();
}

char* log_step_line_room() {
  if (gathered.depth == 0) return nullptr;
  // Not zero-filled: a thread whose steps log little keeps only the pages its lines reach.
  if (!gathered.bytes) gathered.bytes.reset(new char[GATHER_LIMIT + LOG_LINE_MAX]);
  return gathered.bytes.get() + gathered.size;
}

void log_step_line_written(size_t length) {
  gathered.size += length;
  gathered.ends.push_back(static_cast<uint32_t>(gathered.size));
  if (gathered.size >= GATHER_LIMIT) log_step_flush();
}
