// SPDX-License-Identifier: Apache-2.0
#include "tests/network/LoopbackListener.h"

#include "platform/Sockets.h"

namespace Testing {

// Opens listening sockets on loopback addresses, and accepts and reads connections through the
// Platform calls. A listener resolves its host, binds, then asks which port it got; if a step
// fails, it stays not listening with port 0. Handles are held by OwnedSocket, which closes them
// through reset.
OwnedSocket::~OwnedSocket() { reset(); }

void OwnedSocket::reset() {
  if (handle_ != Network::kInvalidSocket) Platform::close_socket(handle_);
  // Makes a second reset harmless, such as the destructor's after Stop.
  handle_ = Network::kInvalidSocket;
}

Network::SocketAddress NumericAddress(const std::string& host, int port) {
  Network::AddressList list;
  if (!Network::Resolve(list, host.c_str(), port))
    return {};
  return list.front();
}

LoopbackListener::LoopbackListener(const std::string& host, int backlog) : host_(host) {
  // Port 0 lets the system pick a free port, known only after binding.
  const Network::SocketAddress any_port = NumericAddress(host, 0);
  if (any_port.length == 0) return;
  OwnedSocket listener(Platform::listen_on(any_port.address.data(),
                                           static_cast<std::uint32_t>(any_port.length), backlog));
  if (!listener.valid()) return;
  port_ = Platform::bound_port(listener.get());
  // Without a known port the local listener keeps the socket and closes it on return.
  if (port_ != 0) socket_ = std::move(listener);
}

Network::SocketAddress LoopbackListener::address() const { return NumericAddress(host_, port_); }

OwnedSocket LoopbackListener::Accept() const {
  return OwnedSocket(Platform::accept_connection(socket_.get()));
}

// The port of a listener that has just been closed: free, so connecting to
// it is refused.
int ClosedPort(const std::string& host) {
  // Closed on return, after its port has been read.
  LoopbackListener listener(host);
  return listener.port();
}

Network::SocketAddress ClosedAddress(const std::string& host) {
  return NumericAddress(host, ClosedPort(host));
}

std::string ReadToEnd(Network::SocketHandle socket) {
  std::string text;
  char chunk[256];
  for (;;) {
    Platform::MutableBuffer buffer{chunk, sizeof chunk};
    const long long received = Platform::receive_buffers(socket, &buffer, 1);
    // Zero is the peer's end of sending and a negative value an error; both return what has
    // arrived so far.
    if (received <= 0) return text;
    text.append(chunk, static_cast<std::size_t>(received));
  }
}

}  // namespace Testing
