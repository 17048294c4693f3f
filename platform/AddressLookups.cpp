// SPDX-License-Identifier: Apache-2.0
#include "platform/AddressLookups.h"

#include <fcntl.h>
#include <netdb.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace Platform {

namespace {

// Enough lookups under way at once for a slow name server not to hold up a
// long list, few enough that a run never starts more than this many threads.
constexpr std::size_t kMostLookupThreads = 8;

// The resolver can be neither interrupted nor given a deadline, so the
// look-ups run on detached threads, and whoever waits for them may stop
// waiting; the threads then end alone. Each starts with every signal blocked,
// so that signals are handled by the threads that wait for them. False when
// no thread can be started.
bool start_lookup_thread(std::function<void()> work) {
  // A new thread starts with the mask of the thread that made it.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  bool started = true;
  try {
    std::thread(std::move(work)).detach();
  } catch (const std::system_error&) {
    started = false;
  } catch (const std::bad_alloc&) {
    started = false;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

// The pipe a lookup marks when it ends, for the caller's poll.
struct NotifyPipe {
  int ends[2] = {-1, -1};

  NotifyPipe() {
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) ends[0] = ends[1] = -1;
  }
  ~NotifyPipe() {
    if (ends[0] >= 0) close(ends[0]);
    if (ends[1] >= 0) close(ends[1]);
  }
  NotifyPipe(const NotifyPipe&) = delete;
  NotifyPipe& operator=(const NotifyPipe&) = delete;

  void mark() const {
    // Non-blocking: a full pipe is readable already.
    if (ends[1] >= 0) (void)!write(ends[1], "", 1);
  }
};

// One per request: a list of a million names holds as many.
struct Lookup {
  int status = EAI_INPROGRESS;
  addrinfo* result = nullptr;
};

// A name left to a lookup thread, which takes it whole.
struct Queued {
  std::size_t index;
  LookupRequest request;
};

addrinfo stream_hints(int flags) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags;
  return hints;
}

int look_up(const LookupRequest& request, int flags, addrinfo*& result) {
  const addrinfo hints = stream_hints(flags);
  return getaddrinfo(request.name.c_str(), std::to_string(request.port).c_str(), &hints, &result);
}

}  // namespace

// Shared by the lookups' owner and each lookup thread, so that a thread that
// ends its lookup after the owner is gone still writes into live state.
struct AddressLookups::State {
  NotifyPipe pipe;
  std::mutex mutex;
  // Sized once before any thread starts; results are written under the
  // lock.
  std::vector<Lookup> lookups;
  std::vector<Queued> queued;  // names still to look up, last first
  // Indexes of lookups ended and not yet collected; room for all of them is
  // made at the start, so that a lookup thread never allocates.
  std::vector<std::size_t> ended;
  std::size_t pending = 0;          // lookups not yet collected; the owner's alone

  ~State() {
    for (Lookup& lookup : lookups)
      if (lookup.result != nullptr) freeaddrinfo(lookup.result);
  }

  void end(std::size_t index, int status, addrinfo* result) {
    {
      const std::lock_guard<std::mutex> hold(mutex);
      lookups[index].status = status;
      lookups[index].result = result;
      ended.push_back(index);
    }
    pipe.mark();
  }

  // A numeric text resolves without a name server, so it needs no thread,
  // and an empty name names no host. Called before any thread starts.
  bool resolved_at_once(std::size_t index, const LookupRequest& request) {
    Lookup& lookup = lookups[index];
    addrinfo* result = nullptr;
    const int status = request.name.empty() ? EAI_FAIL : look_up(request, AI_NUMERICHOST, result);
    if (status == EAI_NONAME) return false;
    lookup.status = status;
    lookup.result = status == 0 ? result : nullptr;
    ended.push_back(index);
    return true;
  }

  // The next queued lookup, or none when every one has been taken.
  std::optional<Queued> take() {
    const std::lock_guard<std::mutex> hold(mutex);
    if (queued.empty()) return std::nullopt;
    std::optional<Queued> next(std::move(queued.back()));
    queued.pop_back();
    return next;
  }

  void run_queued() {
    while (const std::optional<Queued> next = take()) {
      addrinfo* result = nullptr;
      const int status = look_up(next->request, 0, result);
      end(next->index, status, status == 0 ? result : nullptr);
    }
  }

  // What no thread will ever take ends unresolved.
  void fail_queued() {
    while (const std::optional<Queued> next = take()) end(next->index, EAI_FAIL, nullptr);
  }
};

AddressLookups::AddressLookups(std::vector<LookupRequest> requests) : state_(std::make_shared<State>()) {
  state_->lookups.resize(requests.size());
  // Reserved whole: pages of it that no name fills are never touched, and
  // a list of a million names is not copied as the queue grows.
  state_->ended.reserve(requests.size());
  state_->queued.reserve(requests.size());
  state_->pending = requests.size();
  for (std::size_t index = 0; index < requests.size(); ++index)
    if (!state_->resolved_at_once(index, requests[index])) state_->queued.push_back({index, std::move(requests[index])});
  std::vector<LookupRequest>().swap(requests);
  // Last first, so that the threads take the names in the list's order.
  std::reverse(state_->queued.begin(), state_->queued.end());
  // Those resolved at once are reported by the first collect.
  state_->pipe.mark();
  // Without a pipe no end could be told to the caller's poll.
  if (state_->pipe.ends[0] < 0) {
    state_->fail_queued();
    return;
  }
  const std::size_t threads = std::min(state_->queued.size(), kMostLookupThreads);
  std::size_t started = 0;
  while (started < threads && start_lookup_thread([state = state_] { state->run_queued(); })) ++started;
  if (started == 0) state_->fail_queued();
}

AddressLookups::~AddressLookups() {
  const std::lock_guard<std::mutex> hold(state_->mutex);
  state_->queued.clear();
}

int AddressLookups::descriptor() const { return state_->pipe.ends[0]; }

std::size_t AddressLookups::pending() const { return state_->pending; }

void AddressLookups::collect(
    const std::function<void(std::size_t index, bool resolved, const std::vector<AddressBytes>& addresses)>& each) {
  char drained[64];
  while (descriptor() >= 0 && read(descriptor(), drained, sizeof drained) > 0) {
  }
  std::vector<std::size_t> ended;
  {
    const std::lock_guard<std::mutex> hold(state_->mutex);
    ended.assign(state_->ended.begin(), state_->ended.end());
    state_->ended.clear();
  }
  std::sort(ended.begin(), ended.end());
  state_->pending -= ended.size();
  std::vector<AddressBytes> addresses;
  for (const std::size_t index : ended) {
    Lookup& lookup = state_->lookups[index];
    addresses.clear();
    for (const addrinfo* result = lookup.result; result != nullptr; result = result->ai_next) {
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(result->ai_addr);
      addresses.emplace_back(bytes, bytes + result->ai_addrlen);
    }
    // A collected lookup is done with: its memory goes at once, which counts
    // in a list of a million names.
    if (lookup.result != nullptr) freeaddrinfo(lookup.result);
    lookup.result = nullptr;
    each(index, lookup.status == 0, addresses);
  }
}

}  // namespace Platform

#if defined(__SANITIZE_ADDRESS__)
// A lookup thread that ends as the process exits can be past the point where
// LeakSanitizer stops reading its thread-local storage but before the C
// library frees the resolver state kept there: a leak only in the
// sanitizer's view.
extern "C" const char* __lsan_default_suppressions() { return "leak:__res_context_send\n"; }
#endif
