// SPDX-License-Identifier: Apache-2.0
#pragma once
// Name lookups the caller can wait for beside its sockets, and stop waiting
// for when its time is up, whatever the name server does: numeric address
// texts are resolved at once, names on a few threads of this module's own.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

struct LookupRequest {
  std::string name;
  int port;
};

// One resolved address in the system's socket address layout.
using AddressBytes = std::vector<std::uint8_t>;

class AddressLookups {
 public:
  // Starts the lookup of every request for stream sockets of any family;
  // an empty name ends at once, unresolved. The names are moved out of the
  // requests.
  explicit AddressLookups(std::vector<LookupRequest> requests);
  // Lookups not yet started are dropped; those running go on to their end
  // on their threads, which keep the state they write into (a thread can
  // still be at work after its lookup was reported ended) until the last of
  // them ends.
  ~AddressLookups();
  AddressLookups(const AddressLookups&) = delete;
  AddressLookups& operator=(const AddressLookups&) = delete;

  // Readable while a lookup has ended and has not been collected.
  int descriptor() const;
  // How many lookups have not been collected yet.
  std::size_t pending() const;

  // Calls each once for every lookup that has ended since the last call, in
  // the order of the requests: its request's index, whether the name
  // resolved, and its addresses in the resolver's order. The time it takes
  // grows with the lookups that ended, not with all of them.
  void collect(const std::function<void(std::size_t index, bool resolved, const std::vector<AddressBytes>& addresses)>& each);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace Platform
