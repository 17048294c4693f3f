// SPDX-License-Identifier: Apache-2.0
#pragma once
// A bare socket handle with its ownership, as Detach hands it over.

#include "common/NonCopyable.h"
#include "network/Socket.h"

namespace Network {

class SocketDescriptor : private Common::NonCopyable {
 public:
  virtual ~SocketDescriptor() = default;
  virtual bool IsValid() const = 0;
  virtual SocketHandle Handle() const = 0;
  // Gives the handle up: the descriptor then holds the invalid handle and
  // closes nothing.
  virtual SocketHandle Release() = 0;
  // The same handle as Handle, for callers that hold the descriptor as the
  // system's own socket.
  virtual SocketHandle Get() const = 0;
};

}  // namespace Network
