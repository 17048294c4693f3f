// SPDX-License-Identifier: Apache-2.0
#include "platform/Sockets.h"

#include "platform/Waits.h"

#include <fcntl.h>
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace Platform {

static_assert(kStreamSocketType == SOCK_STREAM);

namespace {

// Sizes the vector arrays on the stack. A larger count is cut: with 5 buffers only the first three
// are passed on, and the returned byte count covers just those.
constexpr int kMaxBuffers = 3;

// Repeats a call while a signal interrupts it before it did anything.
template <typename Call>
auto retry_on_signal(Call call) {
  // errno is consulted only after a negative result, because a successful call may leave an old
  // EINTR in it.
  auto result = call();
  while (result < 0 && errno == EINTR) result = call();
  return result;
}

bool set_int_option(SocketHandle socket, int level, int option, int value) {
  return setsockopt(socket, level, option, &value, sizeof value) == 0;
}

}  // namespace

bool address_text(const void* address, std::uint32_t length, char* buffer, std::uint32_t size,
                  bool numeric) {
  // Without NI_NUMERICHOST a host that has no name still yields its numeric text. A buffer too
  // small for the text gives false.
  return getnameinfo(static_cast<const sockaddr*>(address), length, buffer, size, nullptr, 0,
                     numeric ? NI_NUMERICHOST : 0) == 0;
}

int address_family(const void* address) {
  sa_family_t family;
  // Copied bytewise, so the address needs no particular alignment.
  std::memcpy(&family, static_cast<const char*>(address) + offsetof(sockaddr, sa_family),
              sizeof family);
  return family;
}

SocketHandle create_socket(int family, int type, int protocol) {
  const int socket_handle = ::socket(family, type | SOCK_CLOEXEC, protocol);
  return socket_handle < 0 ? kInvalidSocketHandle : socket_handle;
}

// Linux releases the descriptor even when close reports EINTR, so it is
// never repeated.
void close_socket(SocketHandle socket) { ::close(socket); }

bool set_nonblocking(SocketHandle socket, bool on) {
  // The present flags are read first so that only O_NONBLOCK changes.
  const int flags = fcntl(socket, F_GETFL);
  if (flags < 0) return false;
  return fcntl(socket, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0;
}

ConnectStart start_connect(SocketHandle socket, const void* address, std::uint32_t length) {
  if (::connect(socket, static_cast<const sockaddr*>(address), length) == 0)
    return ConnectStart::kConnected;
  switch (errno) {
    case EINPROGRESS:
    case EAGAIN:
      return ConnectStart::kInProgress;
    // Not repeated, unlike sends and receives: a second connect on the same socket would report
    // EALREADY instead of the outcome.
    case EINTR:
      return ConnectStart::kInterrupted;
    default:
      return ConnectStart::kFailed;
  }
}

bool wait_writable(SocketHandle socket, std::uint32_t timeout_ms) {
  // An interrupt signal ends the wait: the run is being stopped.
  return wait_until_ready(socket, Direction::kWrite, timeout_ms) == Readiness::kReady;
}

int connect_error(SocketHandle socket) {
  int error = 0;
  socklen_t length = sizeof error;
  // Reading SO_ERROR also clears it. After a refused connection the first call returns
  // ECONNREFUSED and the next one 0, so keep the value.
  if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

// Uses up the pending error, so a caller that needs the reason for a failure should call
// connect_error instead of this.
bool connect_succeeded(SocketHandle socket) { return connect_error(socket) == 0; }

bool out_of_descriptors(int error) { return error == EMFILE || error == ENFILE; }

ConnectFailure connect_failure(int error) {
  switch (error) {
    case ECONNREFUSED: return ConnectFailure::kRefused;
    case ETIMEDOUT: return ConnectFailure::kTimedOut;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN: return ConnectFailure::kUnreachable;
    default: return ConnectFailure::kOther;
  }
}

std::string system_error_name(int error) {
  if (const char* name = strerrorname_np(error)) return name;
  // Appended, not "E" + text: GCC 12 warns (-Wrestrict) on that form inlined.
  std::string name = "E";
  name += std::to_string(error);
  return name;
}

bool set_no_delay(SocketHandle socket, bool on) {
  return set_int_option(socket, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0);
}

bool enable_keep_alive(SocketHandle socket) {
  return set_int_option(socket, SOL_SOCKET, SO_KEEPALIVE, 1);
}

long long send_buffers(SocketHandle socket, const ConstBuffer* buffers, int count) {
  iovec vectors[kMaxBuffers];
  msghdr message{};
  message.msg_iov = vectors;
  // A negative count becomes 0, which also keeps the conversion to the unsigned length from
  // wrapping.
  message.msg_iovlen = std::clamp(count, 0, kMaxBuffers);
  for (std::size_t i = 0; i < message.msg_iovlen; ++i)
    vectors[i] = {const_cast<void*>(buffers[i].data), buffers[i].length};
  // May send less than the buffers hold; the caller continues from the returned count.
  // MSG_NOSIGNAL turns SIGPIPE into an EPIPE failure.
  return retry_on_signal([&] { return sendmsg(socket, &message, MSG_NOSIGNAL); });
}

long long receive_buffers(SocketHandle socket, MutableBuffer* buffers, int count) {
  iovec vectors[kMaxBuffers];
  msghdr message{};
  message.msg_iov = vectors;
  message.msg_iovlen = std::clamp(count, 0, kMaxBuffers);
  for (std::size_t i = 0; i < message.msg_iovlen; ++i)
    vectors[i] = {buffers[i].data, buffers[i].length};
  // Returns 0 when a stream peer has ended its sending side, as distinct from -1 for a failure.
  return retry_on_signal([&] { return recvmsg(socket, &message, 0); });
}

void shutdown_send(SocketHandle socket) { ::shutdown(socket, SHUT_WR); }

SocketHandle listen_on(const void* address, std::uint32_t length, int backlog) {
  const SocketHandle listener =
      create_socket(address_family(address), SOCK_STREAM, 0);
  if (listener == kInvalidSocketHandle) return listener;
  if (bind(listener, static_cast<const sockaddr*>(address), length) != 0 ||
      listen(listener, backlog) != 0) {
    // The handle is not returned on this path, so it must be closed here or it would leak.
    close_socket(listener);
    return kInvalidSocketHandle;
  }
  return listener;
}

namespace {

// The socket address of a numeric text; its length, or 0.
socklen_t numeric_address(const char* host, int port, sockaddr_storage& address) {
  address = {};
  auto& v4 = reinterpret_cast<sockaddr_in&>(address);
  if (inet_pton(AF_INET, host, &v4.sin_addr) == 1) {
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<std::uint16_t>(port));
    return sizeof v4;
  }
  auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
  if (inet_pton(AF_INET6, host, &v6.sin6_addr) == 1) {
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<std::uint16_t>(port));
    return sizeof v6;
  }
  return 0;
}

}  // namespace

SocketHandle listen_on_numeric(const char* host, int port, int backlog) {
  sockaddr_storage address;
  const socklen_t length = numeric_address(host, port, address);
  if (length == 0 || port < 0 || port > 65535) {
    errno = EINVAL;
    return kInvalidSocketHandle;
  }
  const SocketHandle listener = create_socket(address.ss_family, SOCK_STREAM, 0);
  if (listener == kInvalidSocketHandle) return listener;
  const int on = 1;
  if (setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      bind(listener, reinterpret_cast<const sockaddr*>(&address), length) != 0 || listen(listener, backlog) != 0) {
    const int error = errno;
    close_socket(listener);
    errno = error;
    return kInvalidSocketHandle;
  }
  return listener;
}

bool is_numeric_address_text(const char* host) {
  sockaddr_storage address;
  return numeric_address(host, 0, address) != 0;
}

bool is_loopback_text(const char* host) {
  sockaddr_storage address;
  if (numeric_address(host, 0, address) == 0) return false;
  if (address.ss_family == AF_INET)
    return (ntohl(reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr) >> 24) == 127;
  const in6_addr& v6 = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
  return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
}

int bound_port(SocketHandle socket) {
  // Large enough for either address family; ss_family then tells which layout was filled in.
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  switch (address.ss_family) {
    case AF_INET:
      // Ports are stored in network byte order: 8080 lies in memory as 1F 90.
      return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    case AF_INET6:
      return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    default:
      return 0;
  }
}

SocketHandle accept_connection(SocketHandle listener) {
  const int connection =
      retry_on_signal([&] { return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); });
  return connection < 0 ? kInvalidSocketHandle : connection;
}

}  // namespace Platform
