// Processor hints of the Win32 face: the pause of a spin-wait loop.
#ifndef HARLUNE_WINNT_H
#define HARLUNE_WINNT_H

// Tells the processor that the thread spins: the core's sibling gets its resources meanwhile.
#if defined(__x86_64__) || defined(__i386__)
#define YieldProcessor() __asm__ __volatile__("pause" ::: "memory")
#else
#define YieldProcessor() __asm__ __volatile__("" ::: "memory")
#endif

#endif
