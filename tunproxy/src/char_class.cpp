/*
 * Tests characters against sets of class bits, and checks or rewrites whole strings with that
 * test. string_class and string_mod both put each character through char_class, so a change to a
 * class there changes what they accept.
 */
#include "tunproxy/char_class.h"

#include <cctype>

#include "tunproxy/log.h"

// One fitting class of the set is enough. An empty set matches nothing, so string_mod with reject
// 0 rejects nothing.
bool char_class(unsigned char c, uint32_t class_set) {
  if (class_set == 0) {
    return false;
  }
  struct single {
    uint32_t bit;
    unsigned char c;
  };
  static const single singles[] = {
      {CC_NULL, '\0'},         {CC_NEWLINE, '\n'},       {CC_CR, '\r'},         {CC_BACKSLASH, '\\'},
      {CC_UNDERBAR, '_'},      {CC_DASH, '-'},           {CC_DOT, '.'},         {CC_COMMA, ','},
      {CC_COLON, ':'},         {CC_SLASH, '/'},          {CC_SINGLE_QUOTE, '\''}, {CC_DOUBLE_QUOTE, '"'},
      {CC_REVERSE_QUOTE, '`'}, {CC_AT, '@'},             {CC_EQUAL, '='},       {CC_LESS_THAN, '<'},
      {CC_GREATER_THAN, '>'},  {CC_PIPE, '|'},           {CC_QUESTION_MARK, '?'}, {CC_ASTERISK, '*'},
  };
  if (class_set & CC_ANY) return true;
  // The ctype functions need a value of 0 to 255; a plain char above 127 could arrive negative,
  // hence the unsigned parameter.
  if ((class_set & CC_ALNUM) && isalnum(c)) return true;
  if ((class_set & CC_ALPHA) && isalpha(c)) return true;
  if ((class_set & CC_ASCII) && c < 128) return true;
  if ((class_set & CC_CNTRL) && iscntrl(c)) return true;
  if ((class_set & CC_DIGIT) && isdigit(c)) return true;
  // Bytes from 128 up count as printable, which lets UTF-8 text through unchanged.
  if ((class_set & CC_PRINT) && c >= 32 && c != 127) return true;
  if ((class_set & CC_PUNCT) && ispunct(c)) return true;
  if ((class_set & CC_SPACE) && isspace(c)) return true;
  if ((class_set & CC_XDIGIT) && isxdigit(c)) return true;
  if ((class_set & CC_BLANK) && (c == ' ' || c == '\t')) return true;
  for (const single& s : singles) {
    if ((class_set & s.bit) && c == s.c) return true;
  }
  return false;
}

// True when the text holds no whitespace, so also for an empty one.
bool string_class(const char* text) {
  if (text == nullptr) {
    assert_failed(__FILE__, __LINE__, "str");
    return true;
  }
  for (const char* p = text; *p; ++p) {
    if (char_class(static_cast<unsigned char>(*p), CC_SPACE)) {
      return false;
    }
  }
  return true;
}

bool string_mod(char* text, uint32_t keep, uint32_t reject, char replacement) {
  if (text == nullptr) {
    assert_failed(__FILE__, __LINE__, "str");
    return true;
  }
  bool unchanged = true;
  // Works in place: each character read writes at most one, so out never overtakes in. Rejecting
  // the quote in a"b gives a_b with replacement '_', and ab with '\0'.
  char* out = text;
  for (const char* in = text; *in; ++in) {
    unsigned char c = static_cast<unsigned char>(*in);
    if (char_class(c, keep) && !char_class(c, reject)) {
      *out++ = *in;
      continue;
    }
    unchanged = false;
    if (replacement != '\0') {
      *out++ = replacement;
    }
  }
  *out = '\0';
  return unchanged;
}
