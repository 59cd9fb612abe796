/*
 * Describes a secret by its length alone, and wipes secrets from memory.
 */
#include "app/secret_text.h"

#include <sodium.h>

std::string redactedSecret(const std::string& secret) {
  if (secret.empty()) return "<empty>";
  return "<" + std::to_string(secret.size()) + " chars>";
}

void wipeSecret(std::string& text) {
  // Unlike a plain memset before clear(), sodium_memzero is not optimized away.
  if (!text.empty()) sodium_memzero(&text[0], text.size());
  text.clear();
}

void wipeSecret(std::wstring& text) {
  if (!text.empty()) sodium_memzero(&text[0], text.size() * sizeof(wchar_t));
  text.clear();
}
