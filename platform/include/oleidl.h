/*
 * Lets a window receive dragged data. DragEnter begins a drag over the window, DragOver follows
 * while it stays there, and either DragLeave or Drop ends it. The source's permitted effects come
 * in through pdwEffect and the target's choice goes back the same way.
 */
#ifndef HARLUNE_OLEIDL_H
#define HARLUNE_OLEIDL_H

#include <unknwn.h>
#include <windef_ui.h>

typedef DWORD DROPEFFECT;
#define DROPEFFECT_NONE 0
#define DROPEFFECT_COPY 1
#define DROPEFFECT_MOVE 2
#define DROPEFFECT_LINK 4
#define DROPEFFECT_SCROLL 0x80000000

// The data being dragged; only its identity and lifetime are used here.
struct IDataObject : public IUnknown {
 protected:
  // Protected, so a holder cannot delete through the interface pointer and gives up its reference
  // with Release.
  ~IDataObject() = default;
};
typedef IDataObject* LPDATAOBJECT;

// A window's side of drag and drop.
struct IDropTarget : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt,
                                              DWORD* pdwEffect) = 0;
  virtual HRESULT STDMETHODCALLTYPE DragOver(DWORD grfKeyState, POINTL pt, DWORD* pdwEffect) = 0;
  virtual HRESULT STDMETHODCALLTYPE DragLeave() = 0;
  virtual HRESULT STDMETHODCALLTYPE Drop(IDataObject* pDataObj, DWORD grfKeyState, POINTL pt,
                                         DWORD* pdwEffect) = 0;

 protected:
  ~IDropTarget() = default;
};
typedef IDropTarget* LPDROPTARGET;

inline const IID IID_IDropTarget = {0x00000122, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

#endif
