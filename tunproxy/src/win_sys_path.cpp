/*
 * Keeps one process-wide path string behind a mutex: the setter frees the old copy and stores a
 * new one, and the getter asserts that a path has been set.
 */
#include "tunproxy/win_sys_path.h"

#include <cstdlib>
#include <mutex>

#include "tunproxy/log.h"
#include "tunproxy/mem_arena.h"

namespace {

std::mutex path_mutex;
char* stored_path = nullptr;

}  // namespace

void set_win_sys_path(const char* path) {
  char* copy = string_copy(path, nullptr);
  std::lock_guard<std::mutex> lock(path_mutex);
  free(stored_path);
  stored_path = copy;
}

const char* win_sys_path() {
  const char* path;
  {
    std::lock_guard<std::mutex> lock(path_mutex);
    path = stored_path;
  }
  ENGINE_ASSERT_TEXT(path != nullptr, "win_sys_path");
  return path;
}
