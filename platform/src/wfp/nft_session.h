// One netlink socket to nftables, kept open for as long as the session lives: tables made
// with the owner flag through it belong to it, and the kernel removes them when it closes.
#ifndef HARLUNE_PLATFORM_WFP_NFT_SESSION_H
#define HARLUNE_PLATFORM_WFP_NFT_SESSION_H

#include <windows.h>

#include <string>

struct nft_ctx;

namespace platform {

class NftSession {
 public:
  NftSession();
  ~NftSession();
  NftSession(const NftSession&) = delete;
  NftSession& operator=(const NftSession&) = delete;

  bool valid() const { return ctx_ != nullptr; }
  // Runs nft commands; returns 0 or the Win32 (or FWP_E_) error for the kernel's answer.
  // The echo of what was added, with its handles, or a listing, goes to *output.
  DWORD run(const std::string& commands, std::string* output = nullptr);
  const std::string& lastError() const { return lastError_; }

 private:
  nft_ctx* ctx_;
  std::string lastError_;
};

// The handle nft gave the last object in an echo ("# handle N"), 0 when none.
unsigned long long echoedHandle(const std::string& echo);

}  // namespace platform

#endif
