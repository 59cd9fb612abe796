// A session's secrets when it ends: nothing of its key is left behind, in
// its own ciphers, in any thread's cipher cache or in its key texts.
#include <sodium.h>

#include <mutex>

#include "kivnet/thread_cipher_cache.h"
#include "kivnet/udp_client_session.h"

namespace kiv {
namespace udpcomm {

void UdpClientSession::wipeKeys() {
  if (keysWiped()) return;
  forgetCachedKey(sessionKey_);
  {
    std::lock_guard<std::mutex> sealLock(channelSealMutex_);
    channelSealCipher_.reset();
  }
  {
    std::lock_guard<std::mutex> openLock(channelOpenMutex_);
    channelOpenCipher_.reset();
  }
  sodium_memzero(&sessionKey_[0], sessionKey_.size());
  sessionKey_.clear();
  // No key exchange follows the end of a session: the owner makes a new one.
  sodium_memzero(&clientSecretKey_[0], clientSecretKey_.size());
  clientSecretKey_.clear();
  log("session ended, its keys are wiped\n");
}

void UdpClientSession::retireKeys() {
  if (handlingPacket_) {
    wipeAfterPacket_ = true;
    return;
  }
  wipeKeys();
}

}  // namespace udpcomm
}  // namespace kiv
