// SPDX-License-Identifier: Apache-2.0
#pragma once
// A TCP client connection, made on construction. When the connection cannot
// be made the object holds the invalid handle:
//
//   Network::TCPSocket socket(address, 10000);
//   if (socket.Handle() == Network::kInvalidSocket) { /* not reachable */ }

#include "network/Socket.h"
#include "network/SocketAddress.h"
#include "network/StreamSocket.h"

namespace Network {

class TCPSocket : public Socket, public StreamSocket {
 public:
  static constexpr std::int32_t kKind = 33;

  // A timeout_ms of 0 connects in blocking mode, bounded only by the system.
  TCPSocket(const SocketAddress& address, std::uint32_t timeout_ms);
  ~TCPSocket() override;

  // Shuts the sending side down before the handle is closed.
  void Close() override;
  void Flush() override;
  std::int32_t Kind() const override;

  bool SetNoDelay(bool on) override;
  bool EnableKeepAlive() override;
  bool Send(const SendBuffer& first, const SendBuffer& second,
            const SendBuffer& third) override;
  std::uint32_t Receive(const ReceiveBuffer& first, const ReceiveBuffer& second,
                        bool once) override;
  bool IsSecure() const override;
  void ShutdownSend() override;
  void Detach(std::vector<std::uint8_t>& state, std::unique_ptr<SocketDescriptor>& out) override;
  Socket& GetSocket() override;
  bool HasBufferedInput() const override;

 private:
  bool Connect(const SocketAddress& address, std::uint32_t timeout_ms);
};

}  // namespace Network
