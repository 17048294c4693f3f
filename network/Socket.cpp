// SPDX-License-Identifier: Apache-2.0
#include "network/Socket.h"

#include "network/SocketAddress.h"

namespace Network {

// Passes socket calls on to the platform layer and answers for the invalid handle itself, with
// failure or by doing nothing. CreateSocket starts the socket library first.
SocketHandle CreateSocket(std::int32_t family, std::int32_t type, std::int32_t protocol) {
  if (!StartSockets()) return kInvalidSocket;
  return Platform::create_socket(family, type, protocol);
}

bool WaitWritable(SocketHandle socket, std::uint32_t timeout_ms) {
  if (socket == kInvalidSocket) return false;
  return Platform::wait_writable(socket, timeout_ms);
}

Socket::~Socket() {
  if (handle_ != kInvalidSocket) Platform::close_socket(handle_);
}

void Socket::Close() {
  if (handle_ == kInvalidSocket) return;
  Platform::close_socket(handle_);
  // Forgetting the handle keeps the destructor or a second Close() from closing a number the
  // system may have given out again.
  handle_ = kInvalidSocket;
}

bool Socket::SetNonBlocking(bool on) {
  if (handle_ == kInvalidSocket) return false;
  return Platform::set_nonblocking(handle_, on);
}

}  // namespace Network
