// The root COM interface: reference counting and interface queries.
#ifndef HARLUNE_UNKNWN_H
#define HARLUNE_UNKNWN_H

#include <windef.h>
#include <guiddef.h>
#include <winerror.h>

#define STDMETHODCALLTYPE

extern "C" const IID IID_IUnknown;

struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;
};
typedef IUnknown* LPUNKNOWN;

#endif
