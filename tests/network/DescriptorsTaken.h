// SPDX-License-Identifier: Apache-2.0
#pragma once
// A process without free descriptors, for tests of what a probe does when it
// cannot make a socket.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "network/Socket.h"
#include "platform/Process.h"
#include "platform/Sockets.h"
#include "tests/network/LoopbackListener.h"

namespace Testing {

// Takes every free descriptor of the process under a low open-file limit,
// and gives back a few; the limit is restored when it goes.
class DescriptorsTaken {
 public:
  static constexpr std::uint64_t kLowLimit = 256;
  // Of 127.0.0.1's address; the kind of socket does not matter here.
  static inline const int kFamily =
      Platform::address_family(Testing::NumericAddress("127.0.0.1", 1).address.data());

  DescriptorsTaken() : limit_(Platform::open_file_limit()) {
    lowered_ = Platform::set_open_file_limit(std::min(limit_, kLowLimit));
    while (lowered_ && handles_.size() < kLowLimit) {
      const Platform::SocketHandle handle = Network::CreateSocket(kFamily, Network::kStreamType, 0);
      if (handle == Platform::kInvalidSocketHandle) break;
      handles_.push_back(handle);
    }
  }
  ~DescriptorsTaken() {
    for (const Platform::SocketHandle handle : handles_) Platform::close_socket(handle);
    Platform::set_open_file_limit(limit_);
  }
  DescriptorsTaken(const DescriptorsTaken&) = delete;
  DescriptorsTaken& operator=(const DescriptorsTaken&) = delete;

  bool all_taken() const { return lowered_ && handles_.size() < kLowLimit; }
  void give_back(std::size_t count) {
    for (; count > 0 && !handles_.empty(); --count) {
      Platform::close_socket(handles_.back());
      handles_.pop_back();
    }
  }

 private:
  std::uint64_t limit_;
  bool lowered_ = false;
  std::vector<Platform::SocketHandle> handles_;
};

// The look-ups' pipe takes two descriptors before any attempt starts.
constexpr std::size_t kLookupPipe = 2;

}  // namespace Testing
