// Base types of the filtering platform: values, conditions' match types and actions.
#ifndef HARLUNE_FWPTYPES_H
#define HARLUNE_FWPTYPES_H

#include <windef.h>
#include <guiddef.h>

// INT64 and UINT64 are used below but not defined here, so the included headers have to supply
// them.
typedef signed char INT8;
typedef unsigned char UINT8;
typedef short INT16;
typedef unsigned short UINT16;
typedef int INT32;
typedef unsigned int UINT32;

typedef enum FWP_DATA_TYPE_ {
  FWP_EMPTY = 0,
  FWP_UINT8 = 1,
  FWP_UINT16 = 2,
  FWP_UINT32 = 3,
  FWP_UINT64 = 4,
  FWP_INT8 = 5,
  FWP_INT16 = 6,
  FWP_INT32 = 7,
  FWP_INT64 = 8,
  FWP_FLOAT = 9,
  FWP_DOUBLE = 10,
  FWP_BYTE_ARRAY16_TYPE = 11,
  FWP_BYTE_BLOB_TYPE = 12,
  FWP_SID = 13,
  FWP_SECURITY_DESCRIPTOR_TYPE = 14,
  FWP_TOKEN_INFORMATION_TYPE = 15,
  FWP_TOKEN_ACCESS_INFORMATION_TYPE = 16,
  FWP_UNICODE_STRING_TYPE = 17,
  FWP_BYTE_ARRAY6_TYPE = 18,
  // Divides the tags: those below it are single values, while the two above it are address and
  // mask pairs, which only FWP_CONDITION_VALUE0 has members for.
  FWP_SINGLE_DATA_TYPE_MAX = 0xff,
  FWP_V4_ADDR_MASK = 0x100,
  FWP_V6_ADDR_MASK = 0x101,
} FWP_DATA_TYPE;

typedef enum FWP_MATCH_TYPE_ {
  FWP_MATCH_EQUAL = 0,
  FWP_MATCH_GREATER = 1,
  FWP_MATCH_LESS = 2,
  FWP_MATCH_GREATER_OR_EQUAL = 3,
  FWP_MATCH_LESS_OR_EQUAL = 4,
  FWP_MATCH_RANGE = 5,
  // Differs from equality by ignoring extra bits: a field of 0x5 tested against 0x1 matches here
  // but not with FWP_MATCH_EQUAL.
  FWP_MATCH_FLAGS_ALL_SET = 6,
  FWP_MATCH_FLAGS_ANY_SET = 7,
  FWP_MATCH_FLAGS_NONE_SET = 8,
  FWP_MATCH_EQUAL_CASE_INSENSITIVE = 9,
  FWP_MATCH_NOT_EQUAL = 10,
} FWP_MATCH_TYPE;

typedef struct FWP_BYTE_BLOB_ {
  // The length of data in bytes; the blob holds only a pointer, so the bytes must stay alive as
  // long as it is used.
  UINT32 size;
  UINT8* data;
} FWP_BYTE_BLOB;

typedef struct FWP_BYTE_ARRAY16_ {
  UINT8 byteArray16[16];
} FWP_BYTE_ARRAY16;

typedef struct FWP_BYTE_ARRAY6_ {
  UINT8 byteArray6[6];
} FWP_BYTE_ARRAY6;

#define FWP_V6_ADDR_SIZE 16

// An IPv6 prefix: the address and how many of its leading bits count.
typedef struct FWP_V6_ADDR_AND_MASK_ {
  UINT8 addr[FWP_V6_ADDR_SIZE];
  // Counts bits, not bytes, from 0 to 128: 64 covers the first 8 bytes of addr.
  UINT8 prefixLength;
} FWP_V6_ADDR_AND_MASK;

// An IPv4 network: the address and its mask, both in host byte order.
typedef struct FWP_V4_ADDR_AND_MASK_ {
  UINT32 addr;
  // A 24-bit network has the mask 0xFFFFFF00.
  UINT32 mask;
} FWP_V4_ADDR_AND_MASK;

// A tagged union: type says which member is valid, and reading another one misreads the storage.
// The 64-bit integers and the double are held by pointer, unlike the smaller numbers and the
// float, so what they point to must outlive the value.
typedef struct FWP_VALUE0_ {
  FWP_DATA_TYPE type;
  union {
    UINT8 uint8;
    UINT16 uint16;
    UINT32 uint32;
    UINT64* uint64;
    INT8 int8;
    INT16 int16;
    INT32 int32;
    INT64* int64;
    float float32;
    double* double64;
    FWP_BYTE_ARRAY16* byteArray16;
    FWP_BYTE_BLOB* byteBlob;
    wchar_t* unicodeString;
    FWP_BYTE_ARRAY6* byteArray6;
  };
} FWP_VALUE0;

// Repeats the members of FWP_VALUE0 and adds the two network pointers, used with FWP_V4_ADDR_MASK
// and FWP_V6_ADDR_MASK. It is a separate type, so one cannot be assigned to the other.
typedef struct FWP_CONDITION_VALUE0_ {
  FWP_DATA_TYPE type;
  union {
    UINT8 uint8;
    UINT16 uint16;
    UINT32 uint32;
    UINT64* uint64;
    INT8 int8;
    INT16 int16;
    INT32 int32;
    INT64* int64;
    float float32;
    double* double64;
    FWP_BYTE_ARRAY16* byteArray16;
    FWP_BYTE_BLOB* byteBlob;
    wchar_t* unicodeString;
    FWP_BYTE_ARRAY6* byteArray6;
    FWP_V4_ADDR_AND_MASK* v4AddrMask;
    FWP_V6_ADDR_AND_MASK* v6AddrMask;
  };
} FWP_CONDITION_VALUE0;

// The flags are part of the action values: block is 0x1001, permit 0x1002 and the terminating
// callout 0x5003. Compare an action with the whole constant, or test a single flag with a bitwise
// and.
#define FWP_ACTION_FLAG_TERMINATING 0x00001000
#define FWP_ACTION_FLAG_NON_TERMINATING 0x00002000
#define FWP_ACTION_FLAG_CALLOUT 0x00004000
#define FWP_ACTION_BLOCK (0x00000001 | FWP_ACTION_FLAG_TERMINATING)
#define FWP_ACTION_PERMIT (0x00000002 | FWP_ACTION_FLAG_TERMINATING)
#define FWP_ACTION_CALLOUT_TERMINATING (0x00000003 | FWP_ACTION_FLAG_CALLOUT | FWP_ACTION_FLAG_TERMINATING)

typedef UINT32 FWP_ACTION_TYPE;

#endif
