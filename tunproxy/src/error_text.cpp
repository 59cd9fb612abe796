/*
 * Turns a Windows or Winsock error code into one line of text for the log. A fixed table is
 * searched first, then the system's own messages, and a code found in neither gets a placeholder,
 * so the caller has text to print in each case. The result is built in a block of fixed size taken
 * from the caller's arena.
 */
#include "tunproxy/error_text.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t ERROR_TEXT_SIZE = 256;

struct error_entry {
  uint32_t code;
  const char* text;
};

// These texts win over the system's: 10054 gives "Connection reset by peer (WSAECONNRESET)"
// whatever Windows would say. The search is linear and stops at the first match, so the order
// matters only if a code is entered twice.
const error_entry known_errors[] = {
    {31, "General failure (ERROR_GEN_FAILURE)"},
    {996, "I/O Operation in progress (WSA_IO_INCOMPLETE)"},
    {997, "I/O Operation in progress (ERROR_IO_PENDING)"},
    {10004, "Interrupted system call (WSAEINTR)"},
    {10009, "Bad file number (WSAEBADF)"},
    {10013, "Permission denied (WSAEACCES)"},
    {10014, "Bad address (WSAEFAULT)"},
    {10022, "Invalid argument (WSAEINVAL)"},
    {10024, "Too many open files (WSAEMFILE)"},
    {10035, "Operation would block (WSAEWOULDBLOCK)"},
    {10036, "Operation now in progress (WSAEINPROGRESS)"},
    {10037, "Operation already in progress (WSAEALREADY)"},
    {10039, "Destination address required (WSAEDESTADDRREQ)"},
    {10040, "Message too long (WSAEMSGSIZE)"},
    {10041, "Protocol wrong type for socket (WSAEPROTOTYPE)"},
    {10042, "Bad protocol option (WSAENOPROTOOPT)"},
    {10043, "Protocol not supported (WSAEPROTONOSUPPORT)"},
    {10044, "Socket type not supported (WSAESOCKTNOSUPPORT)"},
    {10045, "Operation not supported on socket (WSAEOPNOTSUPP)"},
    {10046, "Protocol family not supported (WSAEPFNOSUPPORT)"},
    {10047, "Address family not supported by protocol family (WSAEAFNOSUPPORT)"},
    {10048, "Address already in use (WSAEADDRINUSE)"},
    {10050, "Network is down (WSAENETDOWN)"},
    {10051, "Network is unreachable (WSAENETUNREACH)"},
    {10052, "Net dropped connection or reset (WSAENETRESET)"},
    {10053, "Software caused connection abort (WSAECONNABORTED)"},
    {10054, "Connection reset by peer (WSAECONNRESET)"},
    {10055, "No buffer space available (WSAENOBUFS)"},
    {10056, "Socket is already connected (WSAEISCONN)"},
    {10057, "Socket is not connected (WSAENOTCONN)"},
    {10060, "Connection timed out (WSAETIMEDOUT)"},
    {10061, "Connection refused (WSAECONNREFUSED)"},
    {10062, "Too many levels of symbolic links (WSAELOOP)"},
    {10063, "File name too long (WSAENAMETOOLONG)"},
    {10064, "Host is down (WSAEHOSTDOWN)"},
    {10065, "No Route to Host (WSAEHOSTUNREACH)"},
    {10066, "Directory not empty (WSAENOTEMPTY)"},
    {10067, "Too many processes (WSAEPROCLIM)"},
    {10068, "Too many users (WSAEUSERS)"},
    {10069, "Disc Quota Exceeded (WSAEDQUOT)"},
    {10070, "Stale NFS file handle (WSAESTALE)"},
    {10071, "Too many levels of remote in path (WSAEREMOTE)"},
    {10091, "Network SubSystem is unavailable (WSASYSNOTREADY)"},
    {10092, "WINSOCK DLL Version out of range (WSAVERNOTSUPPORTED)"},
    {10093, "Successful WSASTARTUP not yet performed (WSANOTINITIALISED)"},
    {11001, "Host not found (WSAHOST_NOT_FOUND)"},
};

// The system's message table, where the platform has one.
bool system_message_text(uint32_t code, char* text, size_t size) {
#ifdef FORMAT_MESSAGE_FROM_SYSTEM
  // No arguments are passed, so inserts such as %1 must be left as they stand; without that flag
  // the call would look for values that do not exist. A return of 0 means that no text was
  // produced, and the caller then uses its placeholder.
  return FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                        MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, static_cast<DWORD>(size), nullptr) != 0;
#else
  return false;
#endif
}

}  // namespace

// The text lives as long as the arena it was allocated from, so it must be used or copied before
// that arena is freed.
char* win32_error_text(uint32_t code, mem_arena* arena) {
  char* text = static_cast<char*>(arena_alloc(arena, ERROR_TEXT_SIZE));
  for (const error_entry& entry : known_errors) {
    if (entry.code == code) {
      snprintf(text, ERROR_TEXT_SIZE, "%s", entry.text);
      return text;
    }
  }
  if (!system_message_text(code, text, ERROR_TEXT_SIZE)) {
    snprintf(text, ERROR_TEXT_SIZE, "%s", "[Unknown Win32 Error]");
    return text;
  }
  text[ERROR_TEXT_SIZE - 1] = '\0';
  // System messages usually end in "\r\n". Each of the two characters becomes a blank, so "Access
  // is denied.\r\n" ends in two blanks and the text stays on one line when a log message puts more
  // after it.
  for (char* p = text; *p; ++p) {
    if (*p == '\r' || *p == '\n') {
      *p = ' ';
    }
  }
  return text;
}
