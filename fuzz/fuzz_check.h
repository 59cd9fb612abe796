// Invariant checks for fuzz targets: a broken invariant aborts, which libFuzzer
// records as a crash with its input and which fails the replay test.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                    \
  do {                                                                                           \
    if (!(condition)) {                                                                          \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition);     \
      std::abort();                                                                              \
    }                                                                                            \
  } while (0)

// For a branch that a documented behaviour rules out.
#define FUZZ_FAIL(what)                                                                          \
  do {                                                                                           \
    std::fprintf(stderr, "%s:%d: %s\n", __FILE__, __LINE__, what);                               \
    std::abort();                                                                                \
  } while (0)
