// Management objects of the filtering platform: sessions, sublayers and filters.
#ifndef HARLUNE_FWPMTYPES_H
#define HARLUNE_FWPMTYPES_H

#include <fwptypes.h>

typedef struct FWPM_DISPLAY_DATA0_ {
  // Both pointers are to non-const text, so C++ does not accept a string literal here without a
  // cast or a writable buffer.
  wchar_t* name;
  wchar_t* description;
} FWPM_DISPLAY_DATA0;

// Ties the filters added in a session to its lifetime: they go when it closes or the process ends.
#define FWPM_SESSION_FLAG_DYNAMIC 0x00000001

typedef struct FWPM_SESSION0_ {
  GUID sessionKey;
  FWPM_DISPLAY_DATA0 displayData;
  UINT32 flags;
  UINT32 txnWaitTimeoutInMSec;
  DWORD processId;
  void* sid;
  wchar_t* username;
  BOOL kernelMode;
} FWPM_SESSION0;

#define FWPM_SUBLAYER_FLAG_PERSISTENT 0x00000001

typedef struct FWPM_SUBLAYER0_ {
  GUID subLayerKey;
  FWPM_DISPLAY_DATA0 displayData;
  UINT32 flags;
  GUID* providerKey;
  FWP_BYTE_BLOB providerData;
  UINT16 weight;
} FWPM_SUBLAYER0;

typedef struct FWPM_FILTER_CONDITION0_ {
  GUID fieldKey;
  FWP_MATCH_TYPE matchType;
  FWP_CONDITION_VALUE0 conditionValue;
} FWPM_FILTER_CONDITION0;

typedef struct FWPM_ACTION0_ {
  FWP_ACTION_TYPE type;
  // The two keys share storage. The callout key applies when the type carries
  // FWP_ACTION_FLAG_CALLOUT; a plain block or permit needs neither.
  union {
    GUID filterType;
    GUID calloutKey;
  };
} FWPM_ACTION0;

#define FWPM_FILTER_FLAG_NONE 0x00000000
#define FWPM_FILTER_FLAG_PERSISTENT 0x00000001
#define FWPM_FILTER_FLAG_BOOTTIME 0x00000002
#define FWPM_FILTER_FLAG_HAS_PROVIDER_CONTEXT 0x00000004
#define FWPM_FILTER_FLAG_CLEAR_ACTION_RIGHT 0x00000008
#define FWPM_FILTER_FLAG_PERMIT_IF_CALLOUT_UNREGISTERED 0x00000010
#define FWPM_FILTER_FLAG_DISABLED 0x00000020

typedef struct FWPM_FILTER0_ {
  GUID filterKey;
  FWPM_DISPLAY_DATA0 displayData;
  UINT32 flags;
  GUID* providerKey;
  FWP_BYTE_BLOB providerData;
  GUID layerKey;
  GUID subLayerKey;
  FWP_VALUE0 weight;
  // Must equal the number of entries in the array filterCondition points to, since nothing else
  // marks its end.
  UINT32 numFilterConditions;
  FWPM_FILTER_CONDITION0* filterCondition;
  FWPM_ACTION0 action;
  // One storage for two meanings: FWPM_FILTER_FLAG_HAS_PROVIDER_CONTEXT in flags says that the key
  // is the one in use.
  union {
    UINT64 rawContext;
    GUID providerContextKey;
  };
  GUID* reserved;
  UINT64 filterId;
  FWP_VALUE0 effectiveWeight;
} FWPM_FILTER0;

#endif
