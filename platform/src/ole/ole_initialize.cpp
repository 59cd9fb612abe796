// OLE's per-thread initialisation count. Nothing here needs apartments or a clipboard thread;
// the count keeps the answers (S_OK, then S_FALSE) that callers rely on.
#include <ole2.h>

namespace {
thread_local int oleInitCount = 0;
}

extern "C" HRESULT OleInitialize(LPVOID pvReserved) {
  if (pvReserved != nullptr) return E_INVALIDARG;
  return oleInitCount++ == 0 ? S_OK : S_FALSE;
}

extern "C" void OleUninitialize(void) {
  if (oleInitCount > 0) --oleInitCount;
}
