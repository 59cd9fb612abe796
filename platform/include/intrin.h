// Compiler intrinsics of the Windows toolchain that the program uses: processor identification.
#ifndef HARLUNE_INTRIN_H
#define HARLUNE_INTRIN_H

// Fills info with EAX, EBX, ECX and EDX of the CPUID instruction for the leaf; zeros where
// the processor has no such instruction.
inline void __cpuid(int info[4], int function_id) {
#if defined(__x86_64__) || defined(__i386__)
  __asm__ __volatile__("cpuid"
                       : "=a"(info[0]), "=b"(info[1]), "=c"(info[2]), "=d"(info[3])
                       : "a"(function_id), "c"(0));
#else
  info[0] = info[1] = info[2] = info[3] = 0;
#endif
}

#endif
