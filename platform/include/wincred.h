// The credential store: generic credentials kept per user, here in files readable by their
// owner only. Blobs are bytes as the caller gives them (the program stores UTF-16 text).
#ifndef HARLUNE_WINCRED_H
#define HARLUNE_WINCRED_H

#include <windows.h>

#define CRED_TYPE_GENERIC 1
#define CRED_TYPE_DOMAIN_PASSWORD 2
#define CRED_TYPE_DOMAIN_CERTIFICATE 3
#define CRED_TYPE_DOMAIN_VISIBLE_PASSWORD 4
#define CRED_TYPE_GENERIC_CERTIFICATE 5
#define CRED_TYPE_DOMAIN_EXTENDED 6
#define CRED_TYPE_MAXIMUM 7

#define CRED_PERSIST_NONE 0
#define CRED_PERSIST_SESSION 1
#define CRED_PERSIST_LOCAL_MACHINE 2
#define CRED_PERSIST_ENTERPRISE 3

// CredWriteW flag: keep the stored blob, change the rest.
#define CRED_PRESERVE_CREDENTIAL_BLOB 0x1

#define CRED_MAX_CREDENTIAL_BLOB_SIZE (5 * 512)
#define CRED_MAX_STRING_LENGTH 256
#define CRED_MAX_GENERIC_TARGET_NAME_LENGTH 32767
#define CRED_MAX_USERNAME_LENGTH (256 + 1 + 256)

#ifndef ERROR_NO_SUCH_LOGON_SESSION
#define ERROR_NO_SUCH_LOGON_SESSION 1312L
#endif

typedef struct _CREDENTIAL_ATTRIBUTEW {
  LPWSTR Keyword;
  DWORD Flags;
  DWORD ValueSize;
  LPBYTE Value;
} CREDENTIAL_ATTRIBUTEW, *PCREDENTIAL_ATTRIBUTEW;

typedef struct _CREDENTIALW {
  DWORD Flags;
  DWORD Type;
  LPWSTR TargetName;
  LPWSTR Comment;
  FILETIME LastWritten;
  DWORD CredentialBlobSize;
  LPBYTE CredentialBlob;
  DWORD Persist;
  DWORD AttributeCount;
  PCREDENTIAL_ATTRIBUTEW Attributes;
  LPWSTR TargetAlias;
  LPWSTR UserName;
} CREDENTIALW, *PCREDENTIALW;

BOOL CredWriteW(PCREDENTIALW Credential, DWORD Flags);
// *Credential is one block that CredFree releases.
BOOL CredReadW(LPCWSTR TargetName, DWORD Type, DWORD Flags, PCREDENTIALW* Credential);
BOOL CredDeleteW(LPCWSTR TargetName, DWORD Type, DWORD Flags);
VOID CredFree(PVOID Buffer);

#ifdef UNICODE
#define CREDENTIAL CREDENTIALW
#define PCREDENTIAL PCREDENTIALW
#define CredWrite CredWriteW
#define CredRead CredReadW
#define CredDelete CredDeleteW
#endif

#endif
