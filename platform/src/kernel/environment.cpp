// The environment is the C library's, so that child processes and code that reads it
// directly see the same variables. One lock orders our own reads and writes of it.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>
#include <wchar.h>

#include <mutex>
#include <string>

#include <windows.h>

namespace {

std::mutex environmentLock;

// Variables every Windows process finds set. The system folder is "C:\Windows": the
// process area runs its own stand-ins for the system's programs under it (netsh.exe).
constexpr const char* kSystemVariables[][2] = {
    {"SystemRoot", "C:\\Windows"},
    {"windir", "C:\\Windows"},
    {"SystemDrive", "C:"},
};

bool validName(const char* name) { return name != nullptr && name[0] != '\0' && strchr(name, '=') == nullptr; }

// The variable as it is spelled in the environment: an exact match first, else the first
// that differs only in ASCII case. False when none is set.
bool findVariable(const char* name, std::string* spelling, std::string* value) {
  if (const char* exact = getenv(name)) {
    *spelling = name;
    *value = exact;
    return true;
  }
  const size_t length = strlen(name);
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (strncasecmp(*entry, name, length) == 0 && (*entry)[length] == '=') {
      spelling->assign(*entry, length);
      *value = *entry + length + 1;
      return true;
    }
  }
  return false;
}

void appendUtf8(std::string* out, wchar_t wc) {
  const auto c = static_cast<unsigned long>(wc);
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x110000) {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->append("\xEF\xBF\xBD");
  }
}

std::string toUtf8(const wchar_t* text) {
  std::string out;
  for (const wchar_t* p = text; *p != L'\0'; ++p) appendUtf8(&out, *p);
  return out;
}

// Bytes that are not UTF-8 (the environment holds any bytes) become U+FFFD each.
std::wstring fromUtf8(const std::string& text) {
  std::wstring out;
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t extra = 0;
    unsigned long c = lead;
    unsigned long minimum = 0;
    if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3, c = lead & 0x07, minimum = 0x10000;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2, c = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1, c = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0x80) {
      out.push_back(L'\xFFFD');
      ++i;
      continue;
    }
    bool ok = i + extra < text.size();
    for (size_t k = 1; ok && k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      ok = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    if (!ok || c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out.push_back(L'\xFFFD');
      ++i;
      continue;
    }
    out.push_back(static_cast<wchar_t>(c));
    i += extra + 1;
  }
  return out;
}

// Once, before the program's first look at its environment; a value set from outside stays.
void addSystemVariablesLocked() {
  static bool added = false;
  if (added) return;
  added = true;
  for (const auto& variable : kSystemVariables) {
    std::string spelling;
    std::string value;
    if (!findVariable(variable[0], &spelling, &value)) setenv(variable[0], variable[1], 0);
  }
}

bool readVariable(const char* name, std::string* value) {
  if (!validName(name)) return false;
  std::lock_guard<std::mutex> hold(environmentLock);
  addSystemVariablesLocked();
  std::string spelling;
  return findVariable(name, &spelling, value);
}

template <class Char>
DWORD copyOut(const std::basic_string<Char>& value, Char* buffer, DWORD size) {
  if (value.size() + 1 > size || buffer == nullptr) return static_cast<DWORD>(value.size() + 1);
  value.copy(buffer, value.size());
  buffer[value.size()] = Char();
  // An empty value also answers 0: the cleared error tells it from a missing one.
  if (value.empty()) SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(value.size());
}

BOOL writeVariable(const char* name, const char* value) {
  if (!validName(name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> hold(environmentLock);
  addSystemVariablesLocked();
  // Every spelling of the name goes, so that a later look-up finds only the new value.
  std::string spelling;
  std::string old;
  while (findVariable(name, &spelling, &old)) {
    if (unsetenv(spelling.c_str()) != 0) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
  }
  if (value != nullptr && setenv(name, value, 1) != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  return TRUE;
}

}  // namespace

DWORD GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize) {
  std::string value;
  if (!readVariable(lpName, &value)) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  return copyOut(value, lpBuffer, nSize);
}

DWORD GetEnvironmentVariableW(LPCWSTR lpName, LPWSTR lpBuffer, DWORD nSize) {
  std::string value;
  if (lpName == nullptr || !readVariable(toUtf8(lpName).c_str(), &value)) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  return copyOut(fromUtf8(value), lpBuffer, nSize);
}

BOOL SetEnvironmentVariableA(LPCSTR lpName, LPCSTR lpValue) { return writeVariable(lpName, lpValue); }

BOOL SetEnvironmentVariableW(LPCWSTR lpName, LPCWSTR lpValue) {
  if (lpName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string value = lpValue != nullptr ? toUtf8(lpValue) : std::string();
  return writeVariable(toUtf8(lpName).c_str(), lpValue != nullptr ? value.c_str() : nullptr);
}
