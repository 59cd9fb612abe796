/*
 * Gives COM interfaces their common root: derived interfaces inherit its three methods in the
 * first vtable slots, ahead of their own, so code holding just an IUnknown pointer can work on
 * them.
 */
#ifndef HARLUNE_UNKNWN_H
#define HARLUNE_UNKNWN_H

#include <guiddef.h>
#include <windef.h>
#include <winerror.h>

#ifndef STDMETHODCALLTYPE
#define STDMETHODCALLTYPE
#endif

// The base of every component interface: identity and reference counting.
struct IUnknown {
  virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
  virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
  virtual ULONG STDMETHODCALLTYPE Release() = 0;

 protected:
  ~IUnknown() = default;
};
typedef IUnknown* LPUNKNOWN;

inline const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

#endif
