#include "app/secret_text.h"

std::string redactedSecret(const std::string& secret) {
  if (secret.empty()) return "<empty>";
  return "<" + std::to_string(secret.size()) + " chars>";
}
