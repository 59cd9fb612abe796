/*
 * Builds argument vectors for starting programs: a growing array of heap strings closed by a null
 * pointer. A format is cut at whitespace and its terms become arguments, so a value with spaces
 * put in by %s stays one argument. Both printf functions go through build, which adds each
 * argument with arg_list_push, and that makes room with grow.
 */
#include "tunproxy/arg_list.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tunproxy/char_class.h"
#include "tunproxy/log.h"
#include "tunproxy/split_command_line.h"

namespace {

constexpr unsigned MAX_ARRAY_ENTRIES = 0x3fffffff;

// The smallest power of two that is at least n.
unsigned adjust_power_of_2(unsigned n) {
  // For n = 5 this gives 8. Above 0x80000000 the shift runs out to 0, which ends the loop and
  // trips the assertion.
  unsigned ret = 1;
  while (ret < n && ret != 0) ret <<= 1;
  ENGINE_ASSERT_TEXT(ret > 0, "ret > 0");
  return ret;
}

// Room for n items and the terminating zero.
void grow(arg_list* a, unsigned n) {
  // The extra slot is for the closing null: 4 items in a capacity of 4 need 5 slots, so the array
  // grows to 8.
  if (n + 1 <= a->capacity) return;
  if (n >= MAX_ARRAY_ENTRIES) {
    // Going on would overrun the array, and no array that size can be had anyway.
    log_msg(M_FATAL, "attemped allocation of excessively large array");
    out_of_memory();
  }
  const unsigned capacity = adjust_power_of_2(n + 1);
  auto** argv = static_cast<char**>(realloc(a->argv, capacity * sizeof(char*)));
  if (argv == nullptr) out_of_memory();
  // realloc leaves the added slots undefined, so they are nulled here; the old ones keep their
  // pointers.
  for (unsigned i = a->capacity; i < capacity; ++i) argv[i] = nullptr;
  a->argv = argv;
  a->capacity = capacity;
}

bool is_blank_char(char c) { return char_class(static_cast<unsigned char>(c), CC_SPACE); }

void build(arg_list* a, bool append, const char* format, va_list args) {
  if (!append) arg_list_reset(a);
  // Even a format without terms then leaves a real array whose first entry is null.
  arg_list_reserve(a, a->argc + 1);
  const char* p = format;
  while (*p != '\0') {
    while (*p != '\0' && is_blank_char(*p)) ++p;
    const char* start = p;
    while (*p != '\0' && !is_blank_char(*p)) ++p;
    if (p == start) break;
    const std::string term(start, p);
    // Placeholders count only as whole terms: "--port=%d" does not start with a percent sign, so
    // it is added as it stands and takes no value.
    if (term[0] != '%') {
      arg_list_push(a, term.c_str());
    } else if (term == "%s") {
      const char* s = va_arg(args, const char*);
      arg_list_push(a, s != nullptr ? s : "");
    } else if (term == "%d") {
      arg_list_push(a, std::to_string(va_arg(args, int)).c_str());
    } else if (term == "%u") {
      arg_list_push(a, std::to_string(va_arg(args, unsigned)).c_str());
    } else if (term == "%s/%d") {
      // Separate statements fix the order in which the values are read; inside one expression the
      // compiler could choose it.
      const char* s = va_arg(args, const char*);
      const int n = va_arg(args, int);
      arg_list_push(a, (std::string(s != nullptr ? s : "") + "/" + std::to_string(n)).c_str());
    } else if (term == "%s%sc") {
      const char* s1 = va_arg(args, const char*);
      const char* s2 = va_arg(args, const char*);
      arg_list_push(a, (std::string(s1 != nullptr ? s1 : "") + (s2 != nullptr ? s2 : "")).c_str());
    } else if (term == "%sc") {
      const char* s = va_arg(args, const char*);
      if (s == nullptr) s = "";
      mem_arena arena{};
      char* words[SPLIT_MAX_PARAMS];
      const int n = split_command_line(s, words, SPLIT_MAX_PARAMS, &arena);
      // A text that splits into no words is still added as one argument.
      if (n == 0) {
        arg_list_push(a, s);
      }
      for (int i = 0; i < n; ++i) arg_list_push(a, words[i]);
      // arg_list_push has copied each word by now, so the arena can go.
      arena_free(&arena);
    } else {
      assert_failed(__FILE__, __LINE__, "0");
    }
  }
}

}  // namespace

void arg_list_reset(arg_list* a) {
  // Reads argv, so a new list must be zeroed before its first use.
  if (a->argv != nullptr) {
    for (unsigned i = 0; i < a->argc; ++i) free(a->argv[i]);
    free(a->argv);
  }
  a->capacity = 0;
  a->argc = 0;
  a->argv = nullptr;
}

void arg_list_reserve(arg_list* a, unsigned n) { grow(a, n); }

void arg_list_push(arg_list* a, const char* text) {
  const unsigned newargc = a->argc + 1;
  ENGINE_ASSERT_TEXT(newargc > a->argc, "newargc > a->argc");
  grow(a, newargc);
  // Copied without an arena, because arg_list_reset gives each string to free.
  a->argv[a->argc++] = string_copy(text, nullptr);
  a->argv[a->argc] = nullptr;
}

// Replaces the list. The old arguments are freed before the values are read, so no value may point
// into this same list.
void arg_list_printf(arg_list* a, const char* format, ...) {
  va_list args;
  va_start(args, format);
  build(a, false, format, args);
  va_end(args);
}

void arg_list_printf_cat(arg_list* a, const char* format, ...) {
  va_list args;
  va_start(args, format);
  build(a, true, format, args);
  va_end(args);
}

// Joins with spaces and adds no quotes, so an argument containing a space cannot be told from two;
// execve_command_line is the form for starting a program.
char* arg_list_text(const arg_list* a, mem_arena* arena) {
  std::string text;
  for (unsigned i = 0; i < a->argc; ++i) {
    if (i > 0) text += ' ';
    text += a->argv[i];
  }
  return string_copy(text.c_str(), arena);
}

void arg_list_log(const arg_list* a) {
  if (get_debug_level() < 3) return;
  mem_arena arena{};
  ENGINE_LOG(3, "%s", arg_list_text(a, &arena));
  arena_free(&arena);
}
