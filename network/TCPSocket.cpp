// SPDX-License-Identifier: Apache-2.0
#include "network/TCPSocket.h"

#include "network/SocketDescriptor.h"

namespace Network {

namespace {

// The one descriptor kind: owns the handle until it is released.
class SocketDescriptorDefault final : public SocketDescriptor {
 public:
  explicit SocketDescriptorDefault(SocketHandle handle) : handle_(handle) {}
  ~SocketDescriptorDefault() override {
    // The check keeps a descriptor whose handle was released from closing a handle that now
    // belongs to someone else.
    if (handle_ != kInvalidSocket) Platform::close_socket(handle_);
  }

  bool IsValid() const override { return handle_ != kInvalidSocket; }
  SocketHandle Handle() const override { return handle_; }
  SocketHandle Release() override {
    const SocketHandle handle = handle_;
    // Clearing the member is what passes ownership on: the destructor then finds the invalid
    // handle and closes nothing.
    handle_ = kInvalidSocket;
    return handle;
  }
  SocketHandle Get() const override { return handle_; }

 private:
  SocketHandle handle_;
};

// A length of 0 marks an address that was not set. The upper bound keeps the system calls, which
// get this length with the pointer, from reading past the 28-byte array.
bool HoldsAddress(const SocketAddress& address) {
  return address.length > 0 && address.length <= SocketAddress::kCapacity;
}

}  // namespace

TCPSocket::TCPSocket(const SocketAddress& address, std::uint32_t timeout_ms) {
  if (!HoldsAddress(address)) return;
  handle_ = CreateSocket(Platform::address_family(address.address.data()),
                         kStreamType, 0);
  if (handle_ == kInvalidSocket) return;
  // The base class version is named on purpose: a socket that did not connect has no sending side
  // to shut down, so only the handle is given back.
  if (!Connect(address, timeout_ms)) Socket::Close();
}

// Inside a destructor the call binds to this class's Close, so the sending side is shut down
// first. After Detach the handle is invalid and the shutdown is skipped.
TCPSocket::~TCPSocket() { Close(); }

// A connection counts as made only when the system says so: after the wait,
// SO_ERROR tells a refused or failed attempt from an established one, so a
// refusal ends the attempt at once instead of at the end of the time-out.
bool TCPSocket::Connect(const SocketAddress& address, std::uint32_t timeout_ms) {
  const auto length = static_cast<std::uint32_t>(address.length);
  if (timeout_ms == 0)
    return Platform::start_connect(handle_, address.address.data(), length) ==
           Platform::ConnectStart::kConnected;

  // In non-blocking mode start_connect returns while the attempt is still under way, which leaves
  // the waiting to WaitWritable and so bounds it by timeout_ms. The paths that return false leave
  // the mode as it is, because the constructor then closes the socket.
  if (!SetNonBlocking(true)) return false;
  switch (Platform::start_connect(handle_, address.address.data(), length)) {
    case Platform::ConnectStart::kConnected:
      break;
    case Platform::ConnectStart::kInProgress:
    case Platform::ConnectStart::kInterrupted:  // the attempt goes on
      if (!WaitWritable(handle_, timeout_ms) || !Platform::connect_succeeded(handle_))
        return false;
      break;
    case Platform::ConnectStart::kFailed:
      return false;
  }
  // Send and Receive make a single system call per step and take a short or negative result as
  // final, so they need a blocking socket. If the mode cannot be restored, the connection counts
  // as not made.
  return SetNonBlocking(false);
}

void TCPSocket::Close() {
  ShutdownSend();
  Socket::Close();
}

// Send hands its bytes straight to the system, so no output is held here to be flushed.
void TCPSocket::Flush() {}

std::int32_t TCPSocket::Kind() const { return kKind; }

bool TCPSocket::SetNoDelay(bool on) {
  return handle_ != kInvalidSocket && Platform::set_no_delay(handle_, on);
}

bool TCPSocket::EnableKeepAlive() {
  return handle_ != kInvalidSocket && Platform::enable_keep_alive(handle_);
}

// There is no retry for a partial send. On false some of the bytes may already be on their way, so
// sending the same buffers again could repeat data in the stream.
bool TCPSocket::Send(const SendBuffer& first, const SendBuffer& second,
                     const SendBuffer& third) {
  if (handle_ == kInvalidSocket) return false;
  const Platform::ConstBuffer buffers[] = {
      {first.data, first.length}, {second.data, second.length}, {third.data, third.length}};
  // Only empty buffers at the end are left out. Lengths 10, 5, 0 give a count of 2, while 10, 0, 5
  // give 3 with the empty middle one passed along.
  const int count = third.length != 0 ? 3 : second.length != 0 ? 2 : 1;
  const long long sent = Platform::send_buffers(handle_, buffers, count);
  // The first length is widened before the additions, so the sum of three 32-bit lengths cannot
  // wrap. A negative result from a failed send does not equal it either.
  const auto expected = static_cast<long long>(first.length) + second.length + third.length;
  return sent == expected;
}

std::uint32_t TCPSocket::Receive(const ReceiveBuffer& first, const ReceiveBuffer& second,
                                 bool once) {
  if (handle_ == kInvalidSocket) return 0;
  Platform::MutableBuffer buffers[] = {{first.data, first.length},
                                       {second.data, second.length}};
  const int count = second.length != 0 ? 2 : 1;
  int front = 0;
  std::uint32_t total = 0;
  while (front < count) {
    const long long received = Platform::receive_buffers(handle_, buffers + front, count - front);
    // The end of the stream and a failed receive both stop the loop here. The caller sees only a
    // total smaller than the space it offered, and bytes received before that still count.
    if (received <= 0) break;
    total += static_cast<std::uint32_t>(received);
    if (once) break;
    // Drop the buffers the chunk filled and advance into the next one.
    auto left = static_cast<std::size_t>(received);
    while (front < count && left >= buffers[front].length) left -= buffers[front++].length;
    // With buffers of 4 and 10 bytes and a chunk of 6, the loop above drops the first buffer and
    // leaves 2, so the second one continues 2 bytes further in with 8 to fill. When the last
    // buffer is full, front equals count and there is no entry to adjust.
    if (front < count) {
      buffers[front].data = static_cast<char*>(buffers[front].data) + left;
      buffers[front].length -= left;
    }
  }
  return total;
}

bool TCPSocket::IsSecure() const { return false; }

void TCPSocket::ShutdownSend() {
  if (handle_ != kInvalidSocket) Platform::shutdown_send(handle_);
}

void TCPSocket::Detach(std::vector<std::uint8_t>& state, std::unique_ptr<SocketDescriptor>& out) {
  state.assign(1, 0);
  out = std::make_unique<SocketDescriptorDefault>(handle_);
  // Done only after the descriptor exists: should its allocation throw, this object still owns the
  // handle. From here on Close no longer touches the connection.
  handle_ = kInvalidSocket;
}

Socket& TCPSocket::GetSocket() { return *this; }

bool TCPSocket::HasBufferedInput() const { return false; }

}  // namespace Network
