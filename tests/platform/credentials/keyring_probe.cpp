// Says whether the keyring can be used with the environment it was started with: prints
// "available" and ends with 0, else "unavailable" and 1. A process of its own per question: the
// session bus, once found, stays the process's.
#include <cstdio>

#include "keyring.h"

int main() {
  const bool available = platform::credentials::keyringAvailable();
  std::puts(available ? "available" : "unavailable");
  return available ? 0 : 1;
}
