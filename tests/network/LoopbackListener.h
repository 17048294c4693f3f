// SPDX-License-Identifier: Apache-2.0
#pragma once
// A listening socket on a loopback address with a free port, for tests that
// need a real peer. Connections are accepted only when a test asks.

#include <string>
#include <utility>

#include "network/Socket.h"
#include "network/SocketAddress.h"

namespace Testing {

// Closes the handle it owns when it goes.
class OwnedSocket {
 public:
  explicit OwnedSocket(Network::SocketHandle handle = Network::kInvalidSocket) : handle_(handle) {}
  OwnedSocket(OwnedSocket&& other) noexcept : handle_(other.handle_) {
    other.handle_ = Network::kInvalidSocket;
  }
  OwnedSocket& operator=(OwnedSocket&& other) noexcept {
    if (this != &other) {
      reset();
      std::swap(handle_, other.handle_);
    }
    return *this;
  }
  ~OwnedSocket();

  Network::SocketHandle get() const { return handle_; }
  bool valid() const { return handle_ != Network::kInvalidSocket; }
  void reset();

 private:
  Network::SocketHandle handle_;
};

class LoopbackListener {
 public:
  // host is a numeric loopback address, "127.0.0.1" or "::1".
  explicit LoopbackListener(const std::string& host, int backlog = 16);

  bool listening() const { return socket_.valid(); }
  int port() const { return port_; }
  // The listening address, port included.
  Network::SocketAddress address() const;
  // Waits for the next connection.
  OwnedSocket Accept() const;
  void Stop() { socket_.reset(); }

 private:
  std::string host_;
  OwnedSocket socket_;
  int port_ = 0;
};

// A loopback address of the family of host with a port nobody listens on.
Network::SocketAddress ClosedAddress(const std::string& host);
int ClosedPort(const std::string& host);

// The single address of a numeric host text, port included.
Network::SocketAddress NumericAddress(const std::string& host, int port);

// Everything the peer can read until the other side ends its sending.
std::string ReadToEnd(Network::SocketHandle socket);

}  // namespace Testing
