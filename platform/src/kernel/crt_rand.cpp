#include <platform/crt_rand.h>

#include <stdint.h>

static thread_local uint32_t tRandState = 1;

int crt_rand(void) {
  tRandState = tRandState * 214013u + 2531011u;
  return static_cast<int>((tRandState >> 16) & 0x7FFF);
}

void crt_srand(unsigned seed) { tRandState = seed; }
