// The Windows C runtime's rand(): a per-thread linear congruential generator whose
// state starts at 1 on every thread. Code that relies on that sequence calls these.
#ifndef HARLUNE_PLATFORM_CRT_RAND_H
#define HARLUNE_PLATFORM_CRT_RAND_H

#define CRT_RAND_MAX 32767

extern "C" {
int crt_rand(void);
void crt_srand(unsigned seed);
}

#endif
