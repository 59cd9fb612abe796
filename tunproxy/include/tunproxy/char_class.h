// Character classes used to clean environment texts and command lines.
#pragma once

#include <cstdint>

constexpr uint32_t CC_ANY = 0x1;
constexpr uint32_t CC_NULL = 0x2;
constexpr uint32_t CC_ALNUM = 0x4;
constexpr uint32_t CC_ALPHA = 0x8;
constexpr uint32_t CC_ASCII = 0x10;
constexpr uint32_t CC_CNTRL = 0x20;
constexpr uint32_t CC_DIGIT = 0x40;
constexpr uint32_t CC_PRINT = 0x80;
constexpr uint32_t CC_PUNCT = 0x100;
constexpr uint32_t CC_SPACE = 0x200;
constexpr uint32_t CC_XDIGIT = 0x400;
constexpr uint32_t CC_BLANK = 0x800;
constexpr uint32_t CC_NEWLINE = 0x1000;
constexpr uint32_t CC_CR = 0x2000;
constexpr uint32_t CC_BACKSLASH = 0x4000;
constexpr uint32_t CC_UNDERBAR = 0x8000;
constexpr uint32_t CC_DASH = 0x10000;
constexpr uint32_t CC_DOT = 0x20000;
constexpr uint32_t CC_COMMA = 0x40000;
constexpr uint32_t CC_COLON = 0x80000;
constexpr uint32_t CC_SLASH = 0x100000;
constexpr uint32_t CC_SINGLE_QUOTE = 0x200000;
constexpr uint32_t CC_DOUBLE_QUOTE = 0x400000;
constexpr uint32_t CC_REVERSE_QUOTE = 0x800000;
constexpr uint32_t CC_AT = 0x1000000;
constexpr uint32_t CC_EQUAL = 0x2000000;
constexpr uint32_t CC_LESS_THAN = 0x4000000;
constexpr uint32_t CC_GREATER_THAN = 0x8000000;
constexpr uint32_t CC_PIPE = 0x10000000;
constexpr uint32_t CC_QUESTION_MARK = 0x20000000;
constexpr uint32_t CC_ASTERISK = 0x40000000;

bool char_class(unsigned char c, uint32_t class_set);

// True when the text holds no white-space character.
bool string_class(const char* text);

// Keeps the characters in keep and not in reject; replaces the others, or
// removes them when replacement is 0. True when nothing changed.
bool string_mod(char* text, uint32_t keep, uint32_t reject, char replacement);
