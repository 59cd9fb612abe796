// C runtime thread start: the thread handle comes back as an integer.
#ifndef HARLUNE_PROCESS_H
#define HARLUNE_PROCESS_H

#include <windows.h>

typedef unsigned(__stdcall* _beginthreadex_proc_type)(void*);

extern "C" {
uintptr_t _beginthreadex(void* security, unsigned stack_size, _beginthreadex_proc_type start_address,
                         void* arglist, unsigned initflag, unsigned* thrdaddr);
void _endthreadex(unsigned retval);
}

#endif
