// SPDX-License-Identifier: Apache-2.0
#include "platform/AddressLookups.h"

#include <fcntl.h>
#include <netdb.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <list>

namespace Platform {

namespace {

struct Lookup {
  std::string name;
  std::string service;
  addrinfo hints{};
  gaicb request{};
  int* notify = nullptr;  // the write end of the state's pipe
  bool collected = false;
};

// Runs on a helper thread of the library when a lookup ends.
void on_lookup_end(sigval value) {
  const int descriptor = *static_cast<int*>(value.sival_ptr);
  // Non-blocking: a full pipe is readable already.
  (void)!write(descriptor, "", 1);
}

}  // namespace

struct AddressLookups::State {
  // A list, so that a request keeps its address while the library holds it.
  std::list<Lookup> lookups;
  int pipe_ends[2] = {-1, -1};

  ~State() {
    for (Lookup& lookup : lookups)
      if (lookup.request.ar_result != nullptr) freeaddrinfo(lookup.request.ar_result);
    if (pipe_ends[0] >= 0) close(pipe_ends[0]);
    if (pipe_ends[1] >= 0) close(pipe_ends[1]);
  }
};

AddressLookups::AddressLookups(const std::vector<LookupRequest>& requests) : state_(std::make_shared<State>()) {
  if (pipe2(state_->pipe_ends, O_CLOEXEC | O_NONBLOCK) != 0) state_->pipe_ends[0] = state_->pipe_ends[1] = -1;
  for (const LookupRequest& wanted : requests) {
    Lookup& lookup = state_->lookups.emplace_back();
    lookup.name = wanted.name;
    lookup.service = std::to_string(wanted.port);
    lookup.hints.ai_family = AF_UNSPEC;
    lookup.hints.ai_socktype = SOCK_STREAM;
    lookup.request.ar_name = lookup.name.c_str();
    lookup.request.ar_service = lookup.service.c_str();
    lookup.request.ar_request = &lookup.hints;
    lookup.notify = &state_->pipe_ends[1];
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD;
    event.sigev_notify_function = on_lookup_end;
    event.sigev_value.sival_ptr = lookup.notify;
    gaicb* list[] = {&lookup.request};
    // A lookup that cannot start has ended at once, unresolved.
    if (state_->pipe_ends[1] < 0 || getaddrinfo_a(GAI_NOWAIT, list, 1, &event) != 0) {
      lookup.request.ar_result = nullptr;
      lookup.notify = nullptr;
    }
  }
  // Requests that never started are reported by the first collect.
  if (state_->pipe_ends[1] >= 0) (void)!write(state_->pipe_ends[1], "", 1);
}

AddressLookups::~AddressLookups() {
  bool running = false;
  for (Lookup& lookup : state_->lookups) {
    if (lookup.notify == nullptr || gai_error(&lookup.request) != EAI_INPROGRESS) continue;
    if (gai_cancel(&lookup.request) != EAI_CANCELED) running = true;
  }
  // A lookup the library is still carrying out writes into this state when
  // it ends: the state must outlive it. It is kept, reachable, until the
  // process ends, and never destroyed, since exit runs while the library's
  // thread may still be at work.
  static auto* const unfinished = new std::vector<std::shared_ptr<State>>;
  if (running) unfinished->push_back(state_);
}

int AddressLookups::descriptor() const { return state_->pipe_ends[0]; }

std::size_t AddressLookups::pending() const {
  std::size_t count = 0;
  for (const Lookup& lookup : state_->lookups) count += lookup.collected ? 0 : 1;
  return count;
}

void AddressLookups::collect(
    const std::function<void(std::size_t index, bool resolved, const std::vector<AddressBytes>& addresses)>& each) {
  char drained[64];
  while (state_->pipe_ends[0] >= 0 && read(state_->pipe_ends[0], drained, sizeof drained) > 0) {
  }
  std::size_t index = 0;
  for (Lookup& lookup : state_->lookups) {
    const std::size_t at = index++;
    if (lookup.collected) continue;
    const int status = lookup.notify == nullptr ? EAI_FAIL : gai_error(&lookup.request);
    if (status == EAI_INPROGRESS) continue;
    lookup.collected = true;
    std::vector<AddressBytes> addresses;
    if (status == 0) {
      for (const addrinfo* result = lookup.request.ar_result; result != nullptr; result = result->ai_next) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(result->ai_addr);
        addresses.emplace_back(bytes, bytes + result->ai_addrlen);
      }
    }
    each(at, status == 0, addresses);
  }
}

}  // namespace Platform
