// SPDX-License-Identifier: Apache-2.0
#pragma once
// A connected byte stream.

#include <cstdint>
#include <memory>
#include <vector>

namespace Network {

class Socket;
class SocketDescriptor;

struct SendBuffer {
  const void* data;
  std::uint32_t length;
};

struct ReceiveBuffer {
  void* data;
  std::uint32_t length;
};

class StreamSocket {
 public:
  virtual ~StreamSocket() = default;
  virtual bool SetNoDelay(bool on) = 0;
  virtual bool EnableKeepAlive() = 0;
  // One send of the buffers, in order; true only when all their bytes went.
  virtual bool Send(const SendBuffer& first, const SendBuffer& second,
                    const SendBuffer& third) = 0;
  // Fills the buffers in order until they are full, the peer ends the
  // stream or a receive fails; with once, stops after the first chunk.
  // Gives the number of bytes received.
  virtual std::uint32_t Receive(const ReceiveBuffer& first, const ReceiveBuffer& second,
                                bool once) = 0;
  // Whether the stream is encrypted on the way.
  virtual bool IsSecure() const = 0;
  virtual void ShutdownSend() = 0;
  // Hands the handle over to a new descriptor in out; state receives what
  // the stream needs to be taken up again.
  virtual void Detach(std::vector<std::uint8_t>& state,
                      std::unique_ptr<SocketDescriptor>& out) = 0;
  virtual Socket& GetSocket() = 0;
  // Whether received bytes wait in a buffer of the stream itself.
  virtual bool HasBufferedInput() const = 0;
};

}  // namespace Network
