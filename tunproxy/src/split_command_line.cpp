/*
 * Splits one line of text into parameters, with quotes, backslash escapes and comments. A single
 * pass over the characters drives a small state machine that gathers the current word in a fixed
 * buffer; each finished word is copied into the arena and its pointer stored in params. The state
 * left at the end of the line tells a finished line from an unclosed quote or a dangling
 * backslash.
 */
#include "tunproxy/split_command_line.h"

#include <cstring>

#include "tunproxy/char_class.h"
#include "tunproxy/log.h"

namespace {

constexpr uint32_t SCRIPT_FLAGS = 0x46000087;
constexpr char SOURCE[] = "SCRIPT-ARGV";
constexpr int SOURCE_LINE = 0;

// BETWEEN is outside any word. A quote opens a quoted word only from there; inside a BARE word it
// is an ordinary character, so a"b stays a"b.
enum parse_state { BETWEEN, BARE, DOUBLE_QUOTED, SINGLE_QUOTED };

bool is_space(char c) { return char_class(static_cast<unsigned char>(c), CC_SPACE); }

// A backslash escapes a backslash, a quote or white space, nothing else.
bool escapable(char c) { return c == '\\' || c == '"' || c == '\'' || is_space(c); }

}  // namespace

// Returns the number of parameters stored. 0 means an error as well as an empty or comment-only
// line, and after an error params may already hold some words. Text after the last parameter that
// fits is ignored.
int split_command_line(const char* line, char* params[], int max_params, mem_arena* arena) {
  if (max_params > SPLIT_MAX_PARAMS) max_params = SPLIT_MAX_PARAMS;
  char word[SPLIT_MAX_PARAM_LEN + 1];
  int length = 0;
  int count = 0;
  parse_state state = BETWEEN;
  bool backslash = false;

  auto end_word = [&]() {
    word[length] = '\0';
    if (count < max_params) params[count++] = string_copy(word, arena);
    length = 0;
    state = BETWEEN;
  };

  for (const char* p = line; *p != '\0' && count < max_params; ++p) {
    const char c = *p;
    if (backslash) {
      backslash = false;
      // The warning does not stop the parse: the backslash is dropped and the character kept, so
      // \n gives n.
      if (!escapable(c)) {
        ENGINE_LOG(SCRIPT_FLAGS | M_WARN,
                   "%sOptions warning: Bad backslash ('\\') usage in %s:%d: a backslash escapes only a backslash, a "
                   "quote or white space; write each backslash of a path as two",
                   "", SOURCE, SOURCE_LINE);
      }
    } else if (state == BETWEEN) {
      if (is_space(c)) continue;
      // A comment starts only between words; a#b is one parameter.
      if (c == ';' || c == '#') break;
      if (c == '"') {
        state = DOUBLE_QUOTED;
        continue;
      }
      if (c == '\'') {
        state = SINGLE_QUOTED;
        continue;
      }
      state = BARE;
      if (c == '\\') {
        backslash = true;
        continue;
      }
    } else if (state == SINGLE_QUOTED) {
      if (c == '\'') {
        end_word();
        continue;
      }
    } else if (c == '\\') {
      backslash = true;
      continue;
    } else if ((state == DOUBLE_QUOTED && c == '"') || (state == BARE && is_space(c))) {
      // The closing quote ends the word at once, so "a"b gives a and b, and "" gives an empty
      // parameter.
      end_word();
      continue;
    }
    // A word of exactly SPLIT_MAX_PARAM_LEN characters fits; the extra byte of the buffer is for
    // the terminator.
    if (length == SPLIT_MAX_PARAM_LEN) {
      word[length] = '\0';
      ENGINE_LOG(SCRIPT_FLAGS, "%sOptions error: Parameter at %s:%d is too long (%d chars max): %s", "", SOURCE,
                 SOURCE_LINE, SPLIT_MAX_PARAM_LEN, word);
      return 0;
    }
    word[length++] = c;
  }

  if (state == SINGLE_QUOTED) {
    ENGINE_LOG(SCRIPT_FLAGS, "%sOptions error: No closing single quotation (') in %s:%d", "", SOURCE, SOURCE_LINE);
    return 0;
  }
  if (state == DOUBLE_QUOTED) {
    ENGINE_LOG(SCRIPT_FLAGS, "%sOptions error: No closing quotation (\") in %s:%d", "", SOURCE, SOURCE_LINE);
    return 0;
  }
  // Reached only for a bare word, since an unclosed quote has returned above.
  if (backslash) {
    ENGINE_LOG(SCRIPT_FLAGS, "%sOptions error: Residual parse state (%d) in %s:%d", "", static_cast<int>(state),
               SOURCE, SOURCE_LINE);
    return 0;
  }
  // The end of the line closes a bare word as white space would.
  if (state == BARE) end_word();
  return count;
}
