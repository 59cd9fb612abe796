/*
 * Runs nft command text through one libnftables context, with output and errors kept in buffers
 * rather than printed. A failed run is judged by its error text, which becomes a Windows code; a
 * successful one can hand back nft's echo, from which the new object's handle is read. Without a
 * context, each run returns ERROR_NOT_ENOUGH_MEMORY.
 */
#include "nft_session.h"

#include <nftables/libnftables.h>

#include <fwpmu.h>

#include <cstdlib>

namespace platform {

namespace {

DWORD errorFromText(const std::string& text) {
  if (text.find("Operation not permitted") != std::string::npos) return ERROR_ACCESS_DENIED;
  if (text.find("File exists") != std::string::npos) return FWP_E_ALREADY_EXISTS;
  if (text.find("No such file or directory") != std::string::npos) return FWP_E_NOT_FOUND;
  if (text.find("Operation not supported") != std::string::npos) return ERROR_NOT_SUPPORTED;
  return ERROR_GEN_FAILURE;
}

}  // namespace

NftSession::NftSession() : ctx_(nft_ctx_new(NFT_CTX_DEFAULT)) {
  if (!ctx_) return;
  nft_ctx_buffer_output(ctx_);
  nft_ctx_buffer_error(ctx_);
  nft_ctx_output_set_flags(ctx_, NFT_CTX_OUTPUT_ECHO | NFT_CTX_OUTPUT_HANDLE);
}

NftSession::~NftSession() {
  if (ctx_) nft_ctx_free(ctx_);
}

DWORD NftSession::run(const std::string& commands, std::string* output) {
  if (!ctx_) return ERROR_NOT_ENOUGH_MEMORY;
  const int rc = nft_run_cmd_from_buffer(ctx_, commands.c_str());
  const char* out = nft_ctx_get_output_buffer(ctx_);
  const char* err = nft_ctx_get_error_buffer(ctx_);
  if (output) *output = out ? out : "";
  lastError_ = err ? err : "";
  return rc == 0 ? ERROR_SUCCESS : errorFromText(lastError_);
}

// The last tag counts, because a rule's own comment, which might hold the same words, is printed
// before the handle. An echo ending in "# handle 7" gives 7.
unsigned long long echoedHandle(const std::string& echo) {
  const std::string tag = "# handle ";
  size_t at = echo.rfind(tag);
  if (at == std::string::npos) return 0;
  return strtoull(echo.c_str() + at + tag.size(), nullptr, 10);
}

}  // namespace platform
