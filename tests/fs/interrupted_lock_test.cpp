// SPDX-License-Identifier: Apache-2.0
// A byte-range lock that waits for another holder ends when an interrupt
// signal arrives during the wait. The test's process keeps the signal as
// pending, so the test has an executable of its own.

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/Files.h"
#include "platform/Interrupts.h"

namespace {

using namespace std::chrono_literals;

// The thread sleeps in fcntl, the wait of the lock.
bool waiting_in_fcntl(pid_t thread) {
  std::ifstream syscall("/proc/self/task/" + std::to_string(thread) + "/syscall");
  long number = -1;
  return syscall >> number && number == SYS_fcntl;
}

template <typename Condition>
bool within(std::chrono::seconds limit, Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

TEST(InterruptedLock, WaitingLockEndsOnAnInterruptDuringTheWait) {
  Platform::install_interrupt_handlers();
  std::string path = ::testing::TempDir() + "interrupted_lock_XXXXXX";
  const int holder = mkstemp(path.data());
  ASSERT_GE(holder, 0);
  unlink(path.c_str());
  const int waiter = open(("/proc/self/fd/" + std::to_string(holder)).c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(waiter, 0);
  ASSERT_TRUE(Platform::lock_range(holder, 0, 10, Platform::LockKind::exclusive, false));

  const pid_t waiting_thread = gettid();
  const pthread_t waiting_handle = pthread_self();
  std::atomic<bool> ended{false};
  std::thread interrupter([&] {
    const bool waiting = within(20s, [&] { return waiting_in_fcntl(waiting_thread); });
    pthread_kill(waiting_handle, SIGINT);
    // A wait that goes on is granted once the holder lets go, and the test
    // fails instead of hanging.
    if (!within(20s, [&] { return ended.load(); })) Platform::unlock_range(holder, 0, 10);
    EXPECT_TRUE(waiting) << "the lock never waited";
  });
  const bool locked = Platform::lock_range(waiter, 0, 10, Platform::LockKind::exclusive, true);
  const int error = errno;
  ended = true;
  interrupter.join();

  EXPECT_FALSE(locked);
  EXPECT_EQ(error, EINTR);
  EXPECT_EQ(Platform::pending_interrupt(), SIGINT);
  close(waiter);
  close(holder);
}

}  // namespace
