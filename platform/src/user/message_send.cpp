// SendMessageW. A message for a window of the calling thread is a direct call. A message for
// another thread's window is queued to that thread and the sender blocks until it is answered;
// while blocked it answers messages that other threads send to it, so two threads that send to
// each other cannot deadlock. A thread serves the messages sent to it in every wait of its own.
#include "user_state.h"

namespace platform {
namespace user {

namespace {

void waitForReply(ThreadInfo& me, SendRecord& record) {
  WaitableObject* objects[2] = {me.reply.get(), me.sent.get()};
  while (!record.done.load(std::memory_order_acquire)) {
    DWORD r = waitForObjects(objects, 2, false, INFINITE);
    if (r == WAIT_OBJECT_0 + 1) serveIncomingSends(me);
  }
}

}  // namespace

int serveIncomingSends(ThreadInfo& t) {
  int served = 0;
  for (;;) {
    SendRecord* record;
    {
      std::lock_guard<std::mutex> g(t.sent->lock());
      if (t.sent->items.empty()) break;
      record = t.sent->items.front();
      t.sent->items.pop_front();
    }
    WNDPROC proc = nullptr;
    {
      std::lock_guard<std::mutex> g(state().lock);
      Window* w = windowOf(record->hwnd);
      if (w && w->thread == &t) proc = w->proc;
    }
    LRESULT result = 0;
    if (proc) {
      ++t.inSend;
      result = proc(record->hwnd, record->message, record->wParam, record->lParam);
      --t.inSend;
    }
    Ref<ReplySignal> reply = record->reply;
    reply->complete(*record, result);
    ++served;
  }
  return served;
}

LRESULT sendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ThreadInfo* me = currentThread();
  Ref<SentQueue> target;
  WNDPROC proc = nullptr;
  {
    std::lock_guard<std::mutex> g(state().lock);
    Window* w = windowOf(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    ThreadInfo* owner = w->thread;
    if (!owner) return 0;
    if (owner == me) {
      proc = w->proc;
    } else {
      if (owner->ended || !me) return 0;
      target = owner->sent;
    }
  }
  if (!target) return proc ? proc(hwnd, message, wParam, lParam) : 0;
  SendRecord record;
  record.hwnd = hwnd;
  record.message = message;
  record.wParam = wParam;
  record.lParam = lParam;
  record.result = 0;
  record.reply = me->reply;
  {
    std::lock_guard<std::mutex> g(target->lock());
    if (target->ended) return 0;
    target->items.push_back(&record);
    target->wakeLocked();
  }
  waitForReply(*me, record);
  return record.result;
}

}  // namespace user
}  // namespace platform

using namespace platform::user;

LRESULT SendMessageW(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  return sendMessage(hWnd, Msg, wParam, lParam);
}

BOOL InSendMessage(void) {
  ThreadInfo* t = currentThread();
  return t && t->inSend > 0 ? TRUE : FALSE;
}
