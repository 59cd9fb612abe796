// Texts of Win32 and WinSock error codes for log lines.
#pragma once

#include <cstdint>

#include "tunproxy/mem_arena.h"

// The engine's own text for the codes it meets most, else the system's
// message text, else "[Unknown Win32 Error]". A 256-byte block in the arena;
// without an arena a heap block the caller releases with free.
char* win32_error_text(uint32_t code, mem_arena* arena);
