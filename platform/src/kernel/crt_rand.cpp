// rand() and srand() of the Windows C runtime, in place of the C library's own for the whole
// program: a per-thread linear congruential generator whose state starts at 1 on every
// thread, with values from 0 to 32767.
#include <stdint.h>
#include <stdlib.h>

static thread_local uint32_t tRandState = 1;

extern "C" int rand(void) noexcept {
  tRandState = tRandState * 214013u + 2531011u;
  return static_cast<int>((tRandState >> 16) & 0x7FFF);
}

extern "C" void srand(unsigned seed) noexcept { tRandState = seed; }
