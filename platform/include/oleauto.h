// Length-prefixed wide strings handed across component interfaces.
#ifndef HARLUNE_OLEAUTO_H
#define HARLUNE_OLEAUTO_H

#include <windef.h>

typedef WCHAR OLECHAR;
typedef OLECHAR* BSTR;

BSTR SysAllocString(const OLECHAR* psz);
BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui);
void SysFreeString(BSTR bstrString);
UINT SysStringLen(BSTR pbstr);

#endif
