// SPDX-License-Identifier: Apache-2.0
#include "platform/AddressLookups.h"

#include <fcntl.h>
#include <netdb.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <list>

namespace Platform {

namespace {

// The pipe a lookup marks when it ends. The library's notification thread
// may run after the lookup reports its end, even after the lookups are gone,
// so each started lookup lends it a reference of its own.
struct NotifyPipe {
  int ends[2] = {-1, -1};

  NotifyPipe() {
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) ends[0] = ends[1] = -1;
  }
  ~NotifyPipe() {
    if (ends[0] >= 0) close(ends[0]);
    if (ends[1] >= 0) close(ends[1]);
  }
};

using NotifyToken = std::shared_ptr<NotifyPipe>;

// Runs on a thread of the library once a lookup has ended; it owns the token.
void on_lookup_end(sigval value) {
  auto* token = static_cast<NotifyToken*>(value.sival_ptr);
  // Non-blocking: a full pipe is readable already.
  (void)!write((*token)->ends[1], "", 1);
  delete token;
}

struct Lookup {
  std::string name;
  std::string service;
  addrinfo hints{};
  gaicb request{};
  bool started = false;
  NotifyToken* token = nullptr;  // held by the notification once started
  bool collected = false;
};

}  // namespace

struct AddressLookups::State {
  // A list, so that a request keeps its address while the library holds it.
  std::list<Lookup> lookups;
  NotifyToken pipe = std::make_shared<NotifyPipe>();

  ~State() {
    for (Lookup& lookup : lookups)
      if (lookup.request.ar_result != nullptr) freeaddrinfo(lookup.request.ar_result);
  }
};

AddressLookups::AddressLookups(const std::vector<LookupRequest>& requests) : state_(std::make_shared<State>()) {
  const bool notifiable = state_->pipe->ends[1] >= 0;
  for (const LookupRequest& wanted : requests) {
    Lookup& lookup = state_->lookups.emplace_back();
    lookup.name = wanted.name;
    lookup.service = std::to_string(wanted.port);
    lookup.hints.ai_family = AF_UNSPEC;
    lookup.hints.ai_socktype = SOCK_STREAM;
    lookup.request.ar_name = lookup.name.c_str();
    lookup.request.ar_service = lookup.service.c_str();
    lookup.request.ar_request = &lookup.hints;
    if (!notifiable) continue;
    lookup.token = new NotifyToken(state_->pipe);
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD;
    event.sigev_notify_function = on_lookup_end;
    event.sigev_value.sival_ptr = lookup.token;
    gaicb* list[] = {&lookup.request};
    lookup.started = getaddrinfo_a(GAI_NOWAIT, list, 1, &event) == 0;
    // A lookup that cannot start has ended at once, unresolved.
    if (!lookup.started) {
      delete lookup.token;
      lookup.request.ar_result = nullptr;
    }
    lookup.token = nullptr;
  }
  // Requests that never started are reported by the first collect.
  if (notifiable) (void)!write(state_->pipe->ends[1], "", 1);
}

AddressLookups::~AddressLookups() {
  const bool running = std::any_of(state_->lookups.begin(), state_->lookups.end(), [](Lookup& lookup) {
    return lookup.started && gai_error(&lookup.request) == EAI_INPROGRESS;
  });
  // A lookup the library is still carrying out writes its result into this
  // state when it ends: the state is kept, reachable, and never destroyed,
  // since exit runs while the library's thread may still be at work.
  static auto* const unfinished = new std::vector<std::shared_ptr<State>>;
  if (running) unfinished->push_back(state_);
}

int AddressLookups::descriptor() const { return state_->pipe->ends[0]; }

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
  std::size_t index = 0;
  for (Lookup& lookup : state_->lookups) {
    const std::size_t at = index++;
    if (lookup.collected) continue;
    const int status = lookup.started ? gai_error(&lookup.request) : EAI_FAIL;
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
