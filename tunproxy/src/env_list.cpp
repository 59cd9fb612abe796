/*
 * Keeps a linked list of NAME=value strings and turns it into the environment block for a child
 * process. Setting a variable cleans the name and value, joins them and hands the text to the add
 * step, which first removes an entry of the same name and then pushes the new one to the front.
 * Lists made with an arena leave their memory to it; lists made without one free their own items.
 */
#include "tunproxy/env_list.h"

#include <cstdlib>
#include <cstring>

#include "tunproxy/char_class.h"
#include "tunproxy/log.h"
#include "tunproxy/text_format.h"
#include "tunproxy/win_sys_path.h"

namespace {

constexpr size_t DEFAULT_PATH_MAX = 256;  // 255 characters and the terminator

// Names end at "=" or at the end of the text.
bool env_names_equal(const char* s1, const char* s2) {
  if (s1 == nullptr || s2 == nullptr) {
    ENGINE_ASSERT_TEXT(s1 != nullptr, "s1");
    ENGINE_ASSERT_TEXT(s2 != nullptr, "s2");
    return false;
  }
  for (;; ++s1, ++s2) {
    const char c1 = *s1 == '=' ? '\0' : *s1;
    const char c2 = *s2 == '=' ? '\0' : *s2;
    if (c1 != c2) return false;
    if (c1 == '\0') return true;
  }
}

void release_item(env_item* item) {
  memset(item->string, 0, strlen(item->string));
  free(item->string);
  free(item);
}

}  // namespace

env_list* new_env_list(mem_arena* arena) {
  auto* es = static_cast<env_list*>(arena_alloc(arena, sizeof(env_list)));
  es->arena = arena;
  es->list = nullptr;
  return es;
}

// Only names are compared, so str may be "NAME" or "NAME=value". With release false the item is
// unlinked but not freed, which is what a list living in an arena needs.
bool env_list_remove(const char* str, bool release, env_item** list) {
  ENGINE_ASSERT_TEXT(str != nullptr, "str");
  ENGINE_ASSERT_TEXT(list != nullptr, "list");
  if (str == nullptr || list == nullptr) return false;
  env_item* previous = nullptr;
  for (env_item* item = *list; item != nullptr; previous = item, item = item->next) {
    // The continue still runs the loop's step, so previous trails item by one and is null only at
    // the head.
    if (!env_names_equal(item->string, str)) continue;
    if (previous != nullptr) {
      previous->next = item->next;
    } else {
      *list = item->next;
    }
    if (release) release_item(item);
    return true;
  }
  return false;
}

void env_list_add(env_list* es, const char* str) {
  ENGINE_ASSERT_TEXT(es != nullptr, "es");
  ENGINE_ASSERT_TEXT(str != nullptr, "str");
  if (es == nullptr || str == nullptr) return;
  // On a list without an arena the old entry is freed here, before str is copied, so str must not
  // point into the entry it replaces.
  env_list_remove(str, es->arena == nullptr, &es->list);
  auto* item = static_cast<env_item*>(arena_alloc(es->arena, sizeof(env_item)));
  item->string = string_copy(str, es->arena);
  item->next = es->list;
  es->list = item;
}

void env_list_set(env_list* es, const char* name, const char* value) {
  // Past a failed check the engine goes on, so a bad call changes nothing.
  if (name == nullptr || strlen(name) <= 1) {
    assert_failed(__FILE__, __LINE__, "name && strlen (name) > 1");
    return;
  }
  if (es == nullptr) {
    assert_failed(__FILE__, __LINE__, "es");
    return;
  }
  mem_arena arena{};
  char* clean_name = string_copy(name, &arena);
  string_mod(clean_name, CC_ALNUM | CC_UNDERBAR, 0, '\0');
  if (value != nullptr) {
    char* clean_value = string_copy(value, &arena);
    string_mod(clean_value, CC_PRINT, 0, '\0');
    // Two extra bytes hold the "=" and the terminator: "AB" and "xyz" need 2 + 3 + 2 = 7.
    const size_t size = strlen(clean_name) + strlen(clean_value) + 2;
    auto* text = static_cast<char*>(arena_alloc(&arena, size));
    format_text(text, size, "%s=%s", clean_name, clean_value);
    env_list_add(es, text);
  } else {
    env_list_remove(clean_name, es->arena == nullptr, &es->list);
  }
  arena_free(&arena);
}

void free_env_list(env_list* es) {
  if (es == nullptr || es->arena != nullptr) return;
  env_item* item = es->list;
  while (item != nullptr) {
    env_item* next = item->next;
    free(item->string);
    free(item);
    item = next;
  }
  free(es);
}

// The result is zero-terminated strings in a row, closed by one more zero. It comes from the heap,
// not from the list's arena, so it does not go away with the list.
char* env_block(const env_list* es) {
  // Without a list the child inherits the program's environment: no default path is
  // needed, and none is asked of the Windows directory.
  if (es == nullptr) return nullptr;
  const char* sys = win_sys_path();
  if (sys == nullptr) sys = "";
  char default_path[DEFAULT_PATH_MAX];
  if (!format_text(default_path, sizeof(default_path), "PATH=%s\\System32;%s;%s\\System32\\Wbem", sys, sys, sys)) {
    ENGINE_LOG(M_WARN, "env_block: default path truncated to %s", default_path);
  }

  size_t size = 1;
  bool has_path = false;
  for (const env_item* item = es->list; item != nullptr; item = item->next) {
    if (strncmp(item->string, "PATH=", 5) == 0) has_path = true;
    // Entries that start with "password" stay out of the block. The copy loop below must skip
    // exactly the same ones, or the bytes written would no longer match size.
    if (strncmp(item->string, "password", 8) != 0) size += strlen(item->string) + 1;
  }
  if (!has_path) {
    ENGINE_LOG(M_INFO, "env_block: add %s", default_path);
    size += strlen(default_path) + 1;
  }
  auto* block = static_cast<char*>(arena_alloc(nullptr, size));
  char* p = block;
  for (const env_item* item = es->list; item != nullptr; item = item->next) {
    if (strncmp(item->string, "password", 8) == 0) continue;
    const size_t n = strlen(item->string) + 1;
    memcpy(p, item->string, n);
    p += n;
  }
  if (!has_path) {
    const size_t n = strlen(default_path) + 1;
    memcpy(p, default_path, n);
    p += n;
  }
  *p = '\0';
  return block;
}
