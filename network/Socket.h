// SPDX-License-Identifier: Apache-2.0
#pragma once
// The socket handle and the object that owns one.

#include <cstdint>

#include "platform/Sockets.h"

namespace Network {

using SocketHandle = Platform::SocketHandle;
constexpr SocketHandle kInvalidSocket = Platform::kInvalidSocketHandle;

// A socket that programs started by this process do not inherit; the invalid
// handle when the socket library is not usable or the system refuses.
SocketHandle CreateSocket(std::int32_t family, std::int32_t type, std::int32_t protocol);

// True when socket became writable, or its connection attempt ended, within
// timeout_ms.
bool WaitWritable(SocketHandle socket, std::uint32_t timeout_ms);

// Owns one socket handle, invalid when there is none.
class Socket {
 public:
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  virtual ~Socket();
  // Closes the handle if it is valid and forgets it.
  virtual void Close();
  // Sends what a socket kind holds back in buffers of its own.
  virtual void Flush() = 0;
  // Tells the kind of socket apart without a cast.
  virtual std::int32_t Kind() const = 0;

  SocketHandle Handle() const { return handle_; }
  bool SetNonBlocking(bool on);

 protected:
  Socket() = default;

  SocketHandle handle_ = kInvalidSocket;
};

}  // namespace Network
