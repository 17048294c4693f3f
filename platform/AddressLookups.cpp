// SPDX-License-Identifier: Apache-2.0
#include "platform/AddressLookups.h"

#include "platform/LookupThread.h"

#include <fcntl.h>
#include <netdb.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace Platform {

namespace {

// Enough lookups under way at once for a slow name server not to hold up a
// long list, few enough that a run never starts more than this many threads.
constexpr std::size_t kMostLookupThreads = 8;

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

struct Lookup {
  std::string name;
  std::string service;
  bool ended = false;
  int status = EAI_INPROGRESS;
  addrinfo* result = nullptr;
  bool collected = false;
};

addrinfo stream_hints(int flags) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = flags;
  return hints;
}

}  // namespace

// Shared by the lookups' owner and each lookup thread, so that a thread that
// ends its lookup after the owner is gone still writes into live state.
struct AddressLookups::State {
  NotifyPipe pipe;
  std::mutex mutex;
  // Sized once before any thread starts; the threads read names and
  // services without the lock, and results are written under it.
  std::vector<Lookup> lookups;
  std::vector<std::size_t> queued;  // indexes of names still to look up, last first

  ~State() {
    for (Lookup& lookup : lookups)
      if (lookup.result != nullptr) freeaddrinfo(lookup.result);
  }

  void end(Lookup& lookup, int status, addrinfo* result) {
    {
      const std::lock_guard<std::mutex> hold(mutex);
      lookup.ended = true;
      lookup.status = status;
      lookup.result = result;
    }
    pipe.mark();
  }

  // A numeric text resolves without a name server, so it needs no thread,
  // and an empty name names no host. Called before any thread starts.
  static bool resolved_at_once(Lookup& lookup) {
    const addrinfo hints = stream_hints(AI_NUMERICHOST);
    addrinfo* result = nullptr;
    const int status =
        lookup.name.empty() ? EAI_FAIL : getaddrinfo(lookup.name.c_str(), lookup.service.c_str(), &hints, &result);
    if (status == EAI_NONAME) return false;
    lookup.ended = true;
    lookup.status = status;
    lookup.result = status == 0 ? result : nullptr;
    return true;
  }

  // The next queued lookup, or none when every one has been taken.
  Lookup* take() {
    const std::lock_guard<std::mutex> hold(mutex);
    if (queued.empty()) return nullptr;
    Lookup* lookup = &lookups[queued.back()];
    queued.pop_back();
    return lookup;
  }

  void run_queued() {
    const addrinfo hints = stream_hints(0);
    while (Lookup* lookup = take()) {
      addrinfo* result = nullptr;
      const int status = getaddrinfo(lookup->name.c_str(), lookup->service.c_str(), &hints, &result);
      end(*lookup, status, status == 0 ? result : nullptr);
    }
  }

  // What no thread will ever take ends unresolved.
  void fail_queued() {
    while (Lookup* lookup = take()) end(*lookup, EAI_FAIL, nullptr);
  }
};

AddressLookups::AddressLookups(const std::vector<LookupRequest>& requests) : state_(std::make_shared<State>()) {
  state_->lookups.resize(requests.size());
  for (std::size_t index = requests.size(); index-- > 0;) {
    Lookup& lookup = state_->lookups[index];
    lookup.name = requests[index].name;
    lookup.service = std::to_string(requests[index].port);
    // Last first, so that the threads take the names in the list's order.
    if (!State::resolved_at_once(lookup)) state_->queued.push_back(index);
  }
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

AddressLookups::~AddressLookups() = default;

int AddressLookups::descriptor() const { return state_->pipe.ends[0]; }

std::size_t AddressLookups::pending() const {
  std::size_t count = 0;
  for (const Lookup& lookup : state_->lookups) count += lookup.collected ? 0 : 1;
  return count;
}

void AddressLookups::collect(
    const std::function<void(std::size_t index, bool resolved, const std::vector<AddressBytes>& addresses)>& each) {
  char drained[64];
  while (descriptor() >= 0 && read(descriptor(), drained, sizeof drained) > 0) {
  }
  for (std::size_t index = 0; index < state_->lookups.size(); ++index) {
    Lookup& lookup = state_->lookups[index];
    if (lookup.collected) continue;
    {
      const std::lock_guard<std::mutex> hold(state_->mutex);
      if (!lookup.ended) continue;
    }
    lookup.collected = true;
    std::vector<AddressBytes> addresses;
    if (lookup.status == 0) {
      for (const addrinfo* result = lookup.result; result != nullptr; result = result->ai_next) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(result->ai_addr);
        addresses.emplace_back(bytes, bytes + result->ai_addrlen);
      }
    }
    each(index, lookup.status == 0, addresses);
  }
}

}  // namespace Platform
