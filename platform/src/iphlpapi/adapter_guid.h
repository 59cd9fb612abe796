// Stable adapter GUIDs: Linux interfaces have none, so one is derived from the
// interface name. Any area that names adapters by GUID (the adapter registry
// view as well) must use this derivation, so that the names agree.
#ifndef HARLUNE_ADAPTER_GUID_H
#define HARLUNE_ADAPTER_GUID_H

#include <cstddef>

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hex, 38 characters.
constexpr size_t ADAPTER_GUID_TEXT_SIZE = 39;

void adapter_guid_text(const char* interface_name, char out[ADAPTER_GUID_TEXT_SIZE]);

// Case-insensitive comparison of two GUID texts.
bool adapter_guid_equal(const char* a, const char* b);

#endif
