#include "app/async_mainwnd_rpc_callback.h"

#include <memory>

#include "mainwnd_log.h"

AsyncMainWndRpcCallback::AsyncMainWndRpcCallback(MainWnd* window, MainWnd::RpcSuccessHandler onSuccess,
                                                 MainWnd::RpcFailHandler onFail)
    : window_(window != nullptr ? window->GetHwnd() : nullptr), onSuccess_(onSuccess), onFail_(onFail) {}

void AsyncMainWndRpcCallback::OnRpcSuccess(const std::string& reply) {
  APP_LOG(kMainWndLogDetail, "[AsyncMainWndRpcCallback] OnRpcSuccess - response size: %zu", reply.size());
  if (window_ == nullptr || !IsWindow(window_)) {
    APP_LOG(kAppLogError, "[AsyncMainWndRpcCallback] OnRpcSuccess - Window is invalid, skipping callback");
    return;
  }
  // The copy lives until the window has handled the message (SendMessageW waits for that), and
  // is freed here also when the window closed in between and never saw it.
  const auto copy = std::make_unique<std::string>(reply);
  SendMessageW(window_, WM_MAINWND_RPC_SUCCESS, reinterpret_cast<WPARAM>(&onSuccess_),
               reinterpret_cast<LPARAM>(copy.get()));
}

void AsyncMainWndRpcCallback::OnRpcFail(int code) {
  APP_LOG(kMainWndLogDetail, "[AsyncMainWndRpcCallback] OnRpcFail - error code: %d", code);
  if (window_ == nullptr || !IsWindow(window_)) {
    APP_LOG(kAppLogError, "[AsyncMainWndRpcCallback] OnRpcFail - Window is invalid, skipping callback");
    return;
  }
  SendMessageW(window_, WM_MAINWND_RPC_FAIL, reinterpret_cast<WPARAM>(&onFail_), static_cast<LPARAM>(code));
}
