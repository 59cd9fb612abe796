/*
 * Builds the text of an exception with its location, type, code, message and chain of causes.
 * what() caches what describe() makes, and describe() calls what() on the cause, so the texts nest
 * down the chain.
 */
#include "kivnet/kiv_exception.h"

namespace kiv {
namespace udpcomm {

std::string KivException::describe() const {
  std::string text;
  if (throwLine_ > 0) {
    text += throwFile_ != nullptr ? throwFile_ : "";
    text += "(" + std::to_string(throwLine_) + ")";
  } else {
    text += "<unknown throw location>";
  }
  text += ": ";
  text += getTypeName();
  if (code_ != 0) text += "Errcode:" + std::to_string(code_);
  if (!message_.empty()) {
    if (code_ != 0) text += ";";
    text += " Message: " + message_;
  }
  text += "\nStack trace:\n";
  if (!stackTraceCaptured_) text += "<No stack trace>\n";
  if (cause_) {
    text += "Caused by:\n";
    text += cause_->what();
  }
  return text;
}

const char* KivException::what() const noexcept {
  // Built once; a cause set later does not change the text.
  if (description_.empty()) {
    // what() is noexcept, so an exception escaping from here, such as a failed allocation, would
    // end the program; a fixed literal is returned instead.
    try {
      description_ = describe();
    } catch (...) {
      return "KivException";
    }
  }
  return description_.c_str();
}

std::shared_ptr<KivException> KivException::clone() const { return std::make_shared<KivException>(*this); }

void KivException::setCause(const std::shared_ptr<KivException>& cause) { cause_ = cause; }

void KivException::setCause(const KivException& cause) { setCause(cause.clone()); }

std::shared_ptr<KivException> KivException::getCause() const { return cause_; }

// Follows the chain to its end: if A was caused by B and B by C, A returns C. Without a cause the
// result is null, not the exception itself.
std::shared_ptr<KivException> KivException::getRootCause() const {
  if (!cause_) return nullptr;
  auto deeper = cause_->getRootCause();
  return deeper ? deeper : cause_;
}

std::string KivException::getTypeName() const { return "KivException"; }

std::string KivException::getMessage() const { return message_; }

}  // namespace udpcomm
}  // namespace kiv
