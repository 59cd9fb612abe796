// The networking library's exception: a code, a message, an optional cause
// and a throw location, described once into a cached text.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>

namespace kiv {
namespace udpcomm {

class KivException : public std::exception {
 public:
  KivException(const std::string& message, int32_t code) : message_(message), code_(code) {}
  KivException(const KivException&) = default;
  KivException& operator=(const KivException&) = default;

  ~KivException() override = default;
  const char* what() const noexcept override;
  virtual std::shared_ptr<KivException> clone() const;
  virtual void setCause(const std::shared_ptr<KivException>& cause);
  virtual void setCause(const KivException& cause);
  virtual std::shared_ptr<KivException> getCause() const;
  virtual std::shared_ptr<KivException> getRootCause() const;
  virtual std::string getTypeName() const;
  virtual std::string getMessage() const;

  int32_t getCode() const { return code_; }
  // Where the exception was thrown; a line of 0 or less means unknown.
  void setThrowLocation(const char* file, int32_t line) {
    throwFile_ = file;
    throwLine_ = line;
  }

 private:
  std::string describe() const;

  std::shared_ptr<KivException> cause_;
  std::string message_;
  int32_t code_;
  const char* throwFile_ = nullptr;
  int32_t throwLine_ = -1;
  bool stackTraceCaptured_ = false;
  mutable std::string description_;
};

}  // namespace udpcomm
}  // namespace kiv
