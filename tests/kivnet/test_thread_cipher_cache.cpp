#include "kivnet/thread_cipher_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "session_test_support.h"

using kiv::cachedKeyCount;
using kiv::forgetCachedKey;
using kiv::threadCipherFor;

namespace {

std::string sealWith(kiv::AesCbcCipher& cipher, const std::string& plain) {
  std::string out = plain;
  auto* p = reinterpret_cast<uint8_t*>(&out[0]);
  cipher.encrypt(p, p, out.size(), kiv::cbcIvFromText(""));
  return out;
}

}  // namespace

TEST(ThreadCipherCache, ForgettingAKeyWipesItInThreadsThatStayIdle) {
  const std::string key = kivtest::randomBytes(32, 1);
  const std::string other = kivtest::randomBytes(32, 2);
  const std::string plain(32, 'p');
  std::string sealed;
  std::thread user([&] {
    sealed = sealWith(threadCipherFor(key), plain);
    sealWith(threadCipherFor(other), plain);
  });
  user.join();
  EXPECT_EQ(sealed, kiv::aesCbcEncrypt(key, plain, ""));
  // The thread ended: its slots went with it.
  EXPECT_EQ(cachedKeyCount(key), 0u);

  std::mutex mutex;
  std::condition_variable changed;
  bool used = false, release = false;
  std::thread idle([&] {
    sealWith(threadCipherFor(key), plain);
    sealWith(threadCipherFor(other), plain);
    std::unique_lock<std::mutex> lock(mutex);
    used = true;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return used; });
  }
  sealWith(threadCipherFor(key), plain);
  EXPECT_EQ(cachedKeyCount(key), 2u);
  forgetCachedKey(key);
  EXPECT_EQ(cachedKeyCount(key), 0u);
  // Other keys stay prepared.
  EXPECT_EQ(cachedKeyCount(other), 1u);
  {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
    changed.notify_all();
  }
  idle.join();
  // A forgotten key is prepared again when it is used again.
  EXPECT_EQ(sealWith(threadCipherFor(key), plain), sealed);
  forgetCachedKey(key);
}

TEST(ThreadCipherCache, AKeyForgottenWhileThisThreadUsesItGoesWhenTheUseEnds) {
  const std::string key = kivtest::randomBytes(16, 3);
  const std::string plain(16, 'q');
  {
    kiv::ThreadCipher held = threadCipherFor(key);
    forgetCachedKey(key);
    EXPECT_EQ(cachedKeyCount(key), 0u);
    // The use in progress finishes with the cipher it began with.
    EXPECT_EQ(sealWith(held, plain), kiv::aesCbcEncrypt(key, plain, ""));
    // One use at a time: a second one on this thread would wait for itself.
    EXPECT_THROW(threadCipherFor(key), std::logic_error);
  }
  EXPECT_EQ(cachedKeyCount(key), 0u);
  EXPECT_EQ(sealWith(threadCipherFor(key), plain), kiv::aesCbcEncrypt(key, plain, ""));
  forgetCachedKey(key);
}
