/*
 * Exercises the linked list of NAME=value strings and the environment block built from it. Tests
 * fill a list through env_list_set or env_list_add, then compare the expected strings, in order,
 * with the list flattened by entries() or the block split by block_texts(). What env_list_set adds
 * goes to the head, so those expectations run from newest to oldest. Rejected calls and truncation
 * are checked through the log text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_fixture.h"
#include "tunproxy/env_list.h"
#include "tunproxy/win_sys_path.h"

namespace {

std::vector<std::string> entries(const env_list* es) {
  std::vector<std::string> out;
  for (const env_item* e = es->list; e != nullptr; e = e->next) out.push_back(e->string);
  return out;
}

std::vector<std::string> block_texts(const char* block) {
  std::vector<std::string> out;
  // Each text ends in a zero byte and an empty text ends the block: "A=1\0B=2\0\0" gives two
  // strings, and a block that starts with zero gives none.
  for (const char* p = block; *p != '\0'; p += strlen(p) + 1) out.push_back(p);
  return out;
}

class EnvListTest : public LogFixture {
 protected:
  void SetUp() override {
    LogFixture::SetUp();
    set_win_sys_path("C:\\Windows");
    es_ = new_env_list(nullptr);
  }
  void TearDown() override {
    free_env_list(es_);
    set_win_sys_path(nullptr);
    LogFixture::TearDown();
  }
  env_list* es_ = nullptr;
};

TEST_F(EnvListTest, NamesKeepWordCharactersAndValuesPrintableOnes) {
  // The hyphen and the tab are dropped, which leaves ifconfig=ab; "if.config" below shrinks to the
  // same name and so replaces this entry.
  env_list_set(es_, "if-config", "a\tb");
  env_list_set(es_, "ifconfig_local", "10.128.225.118");
  EXPECT_EQ(entries(es_), (std::vector<std::string>{"ifconfig_local=10.128.225.118", "ifconfig=ab"}));
  // The same name again replaces the entry and goes to the head.
  env_list_set(es_, "if.config", "c");
  EXPECT_EQ(entries(es_), (std::vector<std::string>{"ifconfig=c", "ifconfig_local=10.128.225.118"}));
  // No value: the variable goes.
  env_list_set(es_, "ifconfig", nullptr);
  EXPECT_EQ(entries(es_), (std::vector<std::string>{"ifconfig_local=10.128.225.118"}));
}

TEST_F(EnvListTest, BadCallsChangeNothingAndAreLogged) {
  // A name needs at least two characters, so "x" fails the same check as a null name.
  env_list_set(es_, "x", "1");
  env_list_set(es_, nullptr, "1");
  env_list_set(nullptr, "name", "1");
  EXPECT_TRUE(entries(es_).empty());
  const std::string log = log_text();
  EXPECT_NE(log.find("(name && strlen (name) > 1)"), std::string::npos) << log;
  EXPECT_NE(log.find("(es)"), std::string::npos) << log;
}

TEST_F(EnvListTest, RemoveComparesWholeNames) {
  env_list_add(es_, "AB=1");
  env_list_add(es_, "A=2");
  EXPECT_FALSE(env_list_remove("ABC", true, &es_->list));
  // The name ends at the equals sign, so the differing value does not matter, and AB stays because
  // the whole name must match.
  EXPECT_TRUE(env_list_remove("A=anything", true, &es_->list));
  EXPECT_EQ(entries(es_), (std::vector<std::string>{"AB=1"}));
}

TEST_F(EnvListTest, TheBlockLeavesPasswordsOutAndAddsADefaultPath) {
  env_list_add(es_, "PATH=/usr/bin");
  env_list_add(es_, "password=secret");
  char* block = env_block(es_);
  EXPECT_EQ(block_texts(block), (std::vector<std::string>{"PATH=/usr/bin"}));
  free(block);

  env_list* no_path = new_env_list(nullptr);
  env_list_add(no_path, "SystemRoot=C:\\Windows");
  env_list_add(no_path, "passwordless=1");  // the first eight characters decide
  block = env_block(no_path);
  EXPECT_EQ(block_texts(block),
            (std::vector<std::string>{"SystemRoot=C:\\Windows",
                                      "PATH=C:\\Windows\\System32;C:\\Windows;C:\\Windows\\System32\\Wbem"}));
  free(block);
  free_env_list(no_path);
  EXPECT_NE(log_text().find("env_block: add PATH=C:\\Windows\\System32;"), std::string::npos);

  EXPECT_EQ(env_block(nullptr), nullptr);
}

TEST_F(EnvListTest, ALongWindowsDirectoryCutsTheDefaultPath) {
  set_win_sys_path(std::string(100, 'w').c_str());
  char* block = env_block(es_);
  // Uncut, the text would have 5 + 110 + 101 + 114 = 330 characters: PATH=, then the directory
  // three times with its suffixes and separators.
  EXPECT_EQ(strlen(block), 255u);
  free(block);
  EXPECT_NE(log_text().find("env_block: default path truncated to PATH=www"), std::string::npos);
}

TEST_F(EnvListTest, AnArenaListBelongsToItsArena) {
  mem_arena arena{};
  env_list* es = new_env_list(&arena);
  env_list_set(es, "one", "1");
  env_list_set(es, "one", "2");
  EXPECT_EQ(entries(es), (std::vector<std::string>{"one=2"}));
  free_env_list(es);  // leaves everything to the arena
  // Must come after the last use of es, whose memory goes with the arena.
  arena_free(&arena);
}

}  // namespace
