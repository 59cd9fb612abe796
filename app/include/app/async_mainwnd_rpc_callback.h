// The completion of one of the main window's service calls, on a library thread, handed to the
// window's UI thread as a message; the window runs the handler named in the message.
#pragma once

#include <windows.h>

#include <string>

#include "app/mainwnd.h"
#include "kivnet/callbacks.h"

class AsyncMainWndRpcCallback : public kiv::AsyncRpcCallbackBase {
 public:
  AsyncMainWndRpcCallback(MainWnd* window, MainWnd::RpcSuccessHandler onSuccess, MainWnd::RpcFailHandler onFail);

  void OnRpcSuccess(const std::string& reply) override;
  void OnRpcFail(int code) override;

 private:
  // Only the window's handle is kept: a window that is gone is simply not found, and the object
  // behind it is never touched from here.
  HWND window_;
  MainWnd::RpcSuccessHandler onSuccess_;
  MainWnd::RpcFailHandler onFail_;
};
