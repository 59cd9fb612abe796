/*
 * Turns text into an int, with stoi's exceptions becoming false and a message.
 */
#include "app/version_number.h"

#include <stdexcept>

bool readVersionNumber(const std::string& text, int* value, std::string* error) {
  *value = 0;
  // stoi stops at the first non-digit, so "12.3" yields 12.
  try {
    *value = std::stoi(text);
    return true;
  } catch (const std::invalid_argument&) {
    *error = "invalid stoi argument";
  } catch (const std::out_of_range&) {
    *error = "stoi argument out of range";
  }
  return false;
}
