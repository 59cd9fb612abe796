#include "kivnet/thread_cipher_cache.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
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
    EXPECT_EQ(cachedKeyCount(key), 1u) << "wiped under the use in progress";
    // The use in progress finishes with the cipher it began with.
    EXPECT_EQ(sealWith(held, plain), kiv::aesCbcEncrypt(key, plain, ""));
    // One use at a time: a second one on this thread would wait for itself.
    EXPECT_THROW(threadCipherFor(key), std::logic_error);
  }
  EXPECT_EQ(cachedKeyCount(key), 0u);
  EXPECT_EQ(sealWith(threadCipherFor(key), plain), kiv::aesCbcEncrypt(key, plain, ""));
  forgetCachedKey(key);
}

// Two threads, each using its own cached cipher, forget each other's key: neither waits for
// the other's use to end (waiting would deadlock them), and each key goes once its use ends.
TEST(ThreadCipherCache, ThreadsInTheMiddleOfAUseForgetEachOthersKeysWithoutWaiting) {
  const std::string keys[2] = {kivtest::randomBytes(32, 4), kivtest::randomBytes(32, 5)};
  const std::string plain(32, 'r');
  std::mutex mutex;
  std::condition_variable changed;
  int holding = 0;
  auto useAndForget = [&](int me) {
    kiv::ThreadCipher held = threadCipherFor(keys[me]);
    {
      std::unique_lock<std::mutex> lock(mutex);
      ++holding;
      changed.notify_all();
      changed.wait(lock, [&] { return holding == 2; });
    }
    forgetCachedKey(keys[1 - me]);
    // The other thread's use may still be in progress: its slot is wiped when it ends.
    return sealWith(held, plain);
  };
  std::packaged_task<std::string()> tasks[2] = {std::packaged_task<std::string()>([&] { return useAndForget(0); }),
                                                std::packaged_task<std::string()>([&] { return useAndForget(1); })};
  std::future<std::string> sealed[2] = {tasks[0].get_future(), tasks[1].get_future()};
  std::thread threads[2] = {std::thread(std::move(tasks[0])), std::thread(std::move(tasks[1]))};
  // A deadlock never ends: the bound only turns it into a failure instead of a hung suite.
  for (auto& s : sealed) {
    if (s.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      for (auto& t : threads) t.detach();
      FAIL() << "the two forgets wait for each other";
    }
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(sealed[i].get(), kiv::aesCbcEncrypt(keys[i], plain, "")) << i;
    EXPECT_EQ(cachedKeyCount(keys[i]), 0u) << i;
  }
}

// A key forgotten while another thread, which stays alive and idle, is using it leaves that
// thread's cache when the use ends.
TEST(ThreadCipherCache, AKeyForgottenWhileAnotherThreadUsesItGoesWhenThatUseEnds) {
  const std::string key = kivtest::randomBytes(24, 6);
  const std::string plain(16, 's');
  std::mutex mutex;
  std::condition_variable changed;
  int step = 0;  // 1: the other thread holds the cipher; 2: it may end its use; 3: the use ended
  auto waitFor = [&](int wanted) {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return step >= wanted; });
  };
  auto advanceTo = [&](int next) {
    std::lock_guard<std::mutex> lock(mutex);
    step = next;
    changed.notify_all();
  };
  std::string sealed;
  std::thread user([&] {
    {
      kiv::ThreadCipher held = threadCipherFor(key);
      advanceTo(1);
      waitFor(2);
      sealed = sealWith(held, plain);
    }
    advanceTo(3);
    waitFor(4);
  });
  waitFor(1);
  forgetCachedKey(key);
  EXPECT_EQ(cachedKeyCount(key), 1u) << "wiped under the other thread's use";
  advanceTo(2);
  waitFor(3);
  EXPECT_EQ(cachedKeyCount(key), 0u) << "left in an idle thread's cache";
  advanceTo(4);
  user.join();
  EXPECT_EQ(sealed, kiv::aesCbcEncrypt(key, plain, ""));
}
