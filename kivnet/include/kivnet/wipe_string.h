// Secrets in byte strings are overwritten before their memory is let go.
// Thread: none of their own; a SecretString has one owner at a time.
#pragma once

#include <string>

namespace kiv {

// Zeroes every byte the string holds, then empties it.
void wipeString(std::string& text);

// Wipes a string when the scope that guards it ends, however it ends.
class WipeOnExit {
 public:
  explicit WipeOnExit(std::string& text) : text_(text) {}
  ~WipeOnExit() { wipeString(text_); }
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;

 private:
  std::string& text_;
};

// A byte string for secrets carried in structures that are copied and moved
// about (a call's serialised envelope, which holds the user's token): every
// copy wipes its bytes when it is destroyed or assigned over, and a move
// leaves nothing behind in the string moved from.
class SecretString {
 public:
  SecretString() = default;
  explicit SecretString(std::string&& text) noexcept { take(text); }
  SecretString(const SecretString& other) : text_(other.text_) {}
  SecretString(SecretString&& other) noexcept { take(other.text_); }
  SecretString& operator=(SecretString other) noexcept {
    wipeString(text_);
    take(other.text_);
    return *this;
  }
  ~SecretString() { wipeString(text_); }

  const std::string& str() const { return text_; }
  operator const std::string&() const { return text_; }

 private:
  // Takes the bytes of `from` and leaves it empty and wiped.
  void take(std::string& from) noexcept;

  std::string text_;
};

}  // namespace kiv
