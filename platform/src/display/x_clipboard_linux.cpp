// The CLIPBOARD selection: text the program puts on its clipboard is offered to other X clients
// (as UTF8_STRING, STRING and the other text targets), and text another client holds is asked
// for when the program reads its clipboard. Transfers come in one piece; a client that sends
// its text in increments (INCR) is treated as giving none.
#include <X11/Xatom.h>

#include <chrono>
#include <climits>

#include "x_display_linux.h"

namespace platform {
namespace display {

namespace {

// Latin-1 for the STRING target: characters beyond it become '?'.
std::string latin1Of(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    unsigned long cp = c;
    size_t n = 1;
    if (c >= 0xF0) n = 4;
    else if (c >= 0xE0) n = 3;
    else if (c >= 0xC0) n = 2;
    if (n > 1) {
      // The mask keeps the payload bits of the lead byte. For 0xC3 0xA9, n is 2 and the mask 0x1F,
      // leaving 3; the next byte makes it (3 << 6) | 0x29 = 0xE9, which fits in one Latin-1 byte.
      cp = c & (0xFF >> (n + 1));
      for (size_t k = 1; k < n && i + k < utf8.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    out.push_back(cp <= 0xFF ? static_cast<char>(cp) : '?');
    i += n;
  }
  return out;
}

std::string utf8OfLatin1(const unsigned char* bytes, size_t size) {
  std::string out;
  out.reserve(size);
  for (size_t i = 0; i < size; ++i) {
    const unsigned char c = bytes[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      // Latin-1 codes equal the first 256 Unicode code points, so two bytes are enough: 0xE9
      // becomes 0xC3 0xA9.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace

void XDisplay::setUpClipboard() {
  const char* names[] = {"CLIPBOARD", "TARGETS", "TEXT", "text/plain;charset=utf-8", "INCR", "HARLUNE_CLIPBOARD"};
  Atom atoms[6];
  XInternAtoms(dpy_, const_cast<char**>(names), 6, False, atoms);
  // Filled by position, so the order of the names above must follow the order of the members in
  // ClipAtoms.
  clipAtoms_ = ClipAtoms{atoms[0], atoms[1], atoms[2], atoms[3], atoms[4], atoms[5]};
  // Never mapped: it only owns the selection and receives what is sent to it.
  clipWindow_ = XCreateSimpleWindow(dpy_, root_, -10, -10, 1, 1, 0, 0, 0);
}

void XDisplay::clipboardPublish(const std::string& utf8) {
  // Set on the caller's thread before the command is queued, so a fetch right after publishing
  // does not go out to the X server for text this program has just replaced.
  clipOwned_.store(!utf8.empty());
  post([utf8](XDisplay& x) {
    x.clipText_ = utf8;
    if (!utf8.empty()) {
      XSetSelectionOwner(x.dpy_, x.clipAtoms_.clipboard, x.clipWindow_, CurrentTime);
      // Setting the owner returns no verdict, so ownership is read back; on failure the flag is
      // dropped and fetches ask the actual owner again.
      if (XGetSelectionOwner(x.dpy_, x.clipAtoms_.clipboard) != x.clipWindow_) {
        OutputDebugStringA("display: the CLIPBOARD selection could not be taken");
        x.clipOwned_.store(false);
      }
    } else if (XGetSelectionOwner(x.dpy_, x.clipAtoms_.clipboard) == x.clipWindow_) {
      // Publishing empty text gives the selection up, but only while it is still ours: another
      // client's selection must stay untouched.
      XSetSelectionOwner(x.dpy_, x.clipAtoms_.clipboard, None, CurrentTime);
    }
  });
}

// Blocks the caller until the display thread answers, the time runs out or the connection is lost.
// It must not be called on the display thread, which has to run the posted request. False also
// means that this program owns the clipboard itself, and `utf8` is then left unchanged.
bool XDisplay::clipboardFetch(std::string* utf8, DWORD timeoutMs) {
  if (clipOwned_.load()) return false;
  unsigned long ticket;
  {
    std::lock_guard<std::mutex> g(clipLock_);
    ticket = ++clipAsked_;
  }
  post([ticket](XDisplay& x) { x.requestSelection(ticket); });
  std::unique_lock<std::mutex> g(clipLock_);
  const bool answered = clipAnsweredCv_.wait_for(g, std::chrono::milliseconds(timeoutMs),
                                                 [&] { return clipAnswered_ >= ticket || lost_.load(); });
  // A later request's answer also ends the wait, but its text is not handed to an earlier caller:
  // ticket 4 waking to answer 5 returns false.
  if (!answered || lost_.load() || clipAnswered_ != ticket || !clipFetchOk_) return false;
  *utf8 = clipFetchText_;
  return true;
}

void XDisplay::answerFetch(unsigned long ticket, bool ok, const std::string& text) {
  {
    std::lock_guard<std::mutex> g(clipLock_);
    clipAnswered_ = ticket;
    clipFetchOk_ = ok;
    clipFetchText_ = text;
  }
  clipAnsweredCv_.notify_all();
  // Zero marks that no request is pending, so selectionArrived ignores notifications that come
  // afterwards.
  clipPending_ = 0;
}

void XDisplay::requestSelection(unsigned long ticket) {
  const Window owner = XGetSelectionOwner(dpy_, clipAtoms_.clipboard);
  if (owner == None || owner == clipWindow_) {
    // Answered at once, since no other client can supply text and the waiter would otherwise sit
    // out its whole timeout.
    answerFetch(ticket, false, std::string());
    return;
  }
  // A newer request replaces a pending one; the earlier waiter is released when the newer ticket
  // is answered.
  clipPending_ = ticket;
  clipPendingTarget_ = atoms.utf8String;
  // Removes what an earlier transfer may have left, so old data cannot be read as the new answer.
  XDeleteProperty(dpy_, clipWindow_, clipAtoms_.property);
  XConvertSelection(dpy_, clipAtoms_.clipboard, atoms.utf8String, clipAtoms_.property, clipWindow_, CurrentTime);
}

void XDisplay::selectionArrived(const XSelectionEvent& ev) {
  if (!clipPending_ || ev.requestor != clipWindow_ || ev.selection != clipAtoms_.clipboard) return;
  const unsigned long ticket = clipPending_;
  if (ev.property == None) {
    // Refused: an older client may still have the text as STRING.
    if (clipPendingTarget_ == atoms.utf8String) {
      // Recording the new target limits the retry to one: a second refusal no longer matches
      // UTF8_STRING and is answered as a failure.
      clipPendingTarget_ = XA_STRING;
      XConvertSelection(dpy_, clipAtoms_.clipboard, XA_STRING, clipAtoms_.property, clipWindow_, CurrentTime);
      return;
    }
    answerFetch(ticket, false, std::string());
    return;
  }
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length counts 32-bit units, hence the division by 4. Passing True deletes the property
  // once it is read to the end, which tells the owner that the transfer is finished.
  if (XGetWindowProperty(dpy_, clipWindow_, ev.property, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format,
                         &count, &after, &data) != Success) {
    answerFetch(ticket, false, std::string());
    return;
  }
  std::string text;
  // A missing property comes back with format 0 and fails here, while an empty one of format 8
  // succeeds with empty text.
  bool ok = format == 8 && type != clipAtoms_.incr;
  if (ok && data) {
    text = type == XA_STRING ? utf8OfLatin1(data, count) : std::string(reinterpret_cast<char*>(data), count);
  }
  if (data) XFree(data);
  if (type == clipAtoms_.incr) OutputDebugStringA("display: clipboard text sent in increments is not taken");
  answerFetch(ticket, ok, text);
}

// Runs on the display thread and serves another client's paste from clipText_. A reply goes out in
// every case; its property stays None, meaning refusal, unless a branch below has stored data on
// the requestor's window.
void XDisplay::selectionRequested(const XSelectionRequestEvent& r) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = dpy_;
  reply.requestor = r.requestor;
  reply.selection = r.selection;
  reply.target = r.target;
  reply.time = r.time;
  reply.property = None;
  // Clients from before the property was named use the target as property.
  const Atom property = r.property != None ? r.property : r.target;
  if (r.selection == clipAtoms_.clipboard && r.owner == clipWindow_ && clipOwned_.load()) {
    if (r.target == clipAtoms_.targets) {
      const Atom targets[] = {clipAtoms_.targets, atoms.utf8String, XA_STRING, clipAtoms_.text,
                              clipAtoms_.textPlainUtf8};
      // Xlib takes format 32 data as an array of longs, which is how Atom is laid out, so the
      // array goes in unconverted. The count 5 must follow the number of targets listed.
      XChangeProperty(dpy_, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(targets), 5);
      reply.property = property;
    } else if (r.target == atoms.utf8String || r.target == clipAtoms_.text || r.target == clipAtoms_.textPlainUtf8) {
      // TEXT leaves the encoding to the owner, so the property carries the real type, UTF8_STRING,
      // instead of the target asked for.
      XChangeProperty(dpy_, r.requestor, property, r.target == clipAtoms_.text ? atoms.utf8String : r.target, 8,
                      PropModeReplace, reinterpret_cast<const unsigned char*>(clipText_.data()),
                      static_cast<int>(clipText_.size()));
      reply.property = property;
    } else if (r.target == XA_STRING) {
      const std::string latin1 = latin1Of(clipText_);
      XChangeProperty(dpy_, r.requestor, property, XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(latin1.data()), static_cast<int>(latin1.size()));
      reply.property = property;
    }
  }
  XSendEvent(dpy_, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
}

// True means the event is used up and handleEvent stops there; false passes on events that belong
// to other windows.
bool XDisplay::clipboardEvent(XEvent& ev) {
  switch (ev.type) {
    case SelectionRequest:
      if (ev.xselectionrequest.owner != clipWindow_) return false;
      selectionRequested(ev.xselectionrequest);
      return true;
    case SelectionNotify:
      if (ev.xselection.requestor != clipWindow_) return false;
      selectionArrived(ev.xselection);
      return true;
    case SelectionClear:
      if (ev.xselectionclear.window != clipWindow_) return false;
      // Another client took the clipboard: its text is read from now on.
      if (ev.xselectionclear.selection == clipAtoms_.clipboard) {
        clipOwned_.store(false);
        clipText_.clear();
      }
      return true;
    default:
      return false;
  }
}

}  // namespace display
}  // namespace platform
