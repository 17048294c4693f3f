// SPDX-License-Identifier: Apache-2.0
// The first ICU use from several threads at once: the Unicode data loader
// runs once, and no thread goes on to ICU before it has finished. Run under
// ThreadSanitizer by tools/tsan.sh. The loader runs once per process, so
// each case needs a process of its own, as CTest and tools/tsan.sh run them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/UnicodeDataHook.h"
#include "resources/UnicodeData.h"
#include "textformat/MessageFormat.h"

namespace {

std::atomic<int> loader_runs{0};
std::atomic<bool> loader_started{false};
std::atomic<bool> loader_done{false};
std::atomic<bool> second_returned{false};

// Bounded waits: a thread that never arrives ends the wait, not the test.
template <typename Condition>
void wait_at_most_half_a_second(Condition condition) {
  for (int i = 0; i < 50 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TEST(UnicodeDataThreads, OtherThreadsWaitUntilTheLoaderHasFinished) {
  loader_runs = 0;
  Platform::set_unicode_data_loader([] {
    ++loader_runs;
    loader_started = true;
    wait_at_most_half_a_second([] { return second_returned.load(); });
    loader_done = true;
  });
  std::thread first([] { Platform::prepare_unicode_data(); });
  wait_at_most_half_a_second([] { return loader_started.load(); });
  bool done_when_second_returned = false;
  std::thread second([&] {
    Platform::prepare_unicode_data();
    done_when_second_returned = loader_done;
    second_returned = true;
  });
  first.join();
  second.join();
  EXPECT_EQ(loader_runs, 1);
  EXPECT_TRUE(done_when_second_returned);
}

TEST(UnicodeDataThreads, TwoThreadsFormatAtOnce) {
  loader_runs = 0;
  Platform::set_unicode_data_loader([] {
    ++loader_runs;
    Resources::install_unicode_data();
  });
  const TextFormat::MessageArgument argument(u"Hello wonderful world");
  std::u16string results[2] = {u"unset", u"unset"};
  std::thread threads[2];
  for (int i = 0; i < 2; ++i) {
    threads[i] = std::thread([&, i] { results[i] = TextFormat::format_message(u"{0,ellipsis,10}", &argument, 1); });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(loader_runs, 1);
  EXPECT_EQ(results[0], u"Hello ...");
  EXPECT_EQ(results[1], u"Hello ...");
}

}  // namespace
