// Reproducible pseudo-random bytes for tests: the same seed gives the same bytes.
#pragma once

#include <cstddef>
#include <random>
#include <string>

namespace kivtest {

inline std::string randomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = char(rng());
  return s;
}

}  // namespace kivtest
