// SPDX-License-Identifier: Apache-2.0
#pragma once
// Thin BSD socket calls for TCP clients. Addresses are passed as the bytes of
// the system's socket address layout with their length. Calls interrupted by
// a signal are repeated where the system allows it; every other failure is a
// false result, a negative count or the invalid handle.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Platform {

using SocketHandle = int;
constexpr SocketHandle kInvalidSocketHandle = -1;

// The system's constant the callers name by value.
constexpr int kStreamSocketType = 1;

// getnameinfo: the host text of the address, numeric or by reverse look-up,
// NUL-terminated in buffer.
bool address_text(const void* address, std::uint32_t length, char* buffer, std::uint32_t size,
                  bool numeric);

// The address family stored in a socket address of at least two bytes.
int address_family(const void* address);

// A new socket that is not inherited by programs this process runs.
SocketHandle create_socket(int family, int type, int protocol);
void close_socket(SocketHandle socket);
bool set_nonblocking(SocketHandle socket, bool on);

enum class ConnectStart {
  kConnected,    // made at once
  kInProgress,   // non-blocking attempt under way
  kInterrupted,  // a signal arrived; the attempt goes on in the background
  kFailed,
};
ConnectStart start_connect(SocketHandle socket, const void* address, std::uint32_t length);

// Waits until the socket is writable or has a pending error (what select's
// write set reports), up to timeout_ms in all; false at once when an
// interrupt signal has arrived (see Interrupts.h).
bool wait_writable(SocketHandle socket, std::uint32_t timeout_ms);

// True when SO_ERROR can be read and is 0: the connection attempt succeeded.
bool connect_succeeded(SocketHandle socket);

// The system's error code of an ended connection attempt (SO_ERROR), 0 when
// it succeeded.
int connect_error(SocketHandle socket);

// Whether a call failed for want of a free descriptor, of the process
// (EMFILE) or of the whole system (ENFILE): the caller's limit, not the
// peer's fault.
bool out_of_descriptors(int error);

// How a failed connection attempt ended, in words a monitoring system can
// count by: "refused", "timeout", "unreachable", or the error's symbolic
// name (such as "EACCES").
std::string connect_failure_word(int error);

bool set_no_delay(SocketHandle socket, bool on);
bool enable_keep_alive(SocketHandle socket);

struct ConstBuffer {
  const void* data;
  std::size_t length;
};
struct MutableBuffer {
  void* data;
  std::size_t length;
};

// One sendmsg / recvmsg call over the buffers; the byte count, or -1.
// Sending to a peer that has gone raises no signal.
long long send_buffers(SocketHandle socket, const ConstBuffer* buffers, int count);
long long receive_buffers(SocketHandle socket, MutableBuffer* buffers, int count);

void shutdown_send(SocketHandle socket);

// Server side, for the loopback peers of the tests: a socket bound to the
// address (port 0 picks a free one) and listening with the backlog.
SocketHandle listen_on(const void* address, std::uint32_t length, int backlog);
// The port the socket is bound to, 0 when it cannot be read.
int bound_port(SocketHandle socket);
SocketHandle accept_connection(SocketHandle listener);

// A server's listening socket on a numeric IPv4 or IPv6 address text (no
// brackets) and port, with SO_REUSEADDR so that a restart binds at once.
// The invalid handle when the text is not a numeric address (errno EINVAL)
// or the socket cannot be bound.
SocketHandle listen_on_numeric(const char* host, int port, int backlog);
// Whether the text is a numeric IPv4 or IPv6 address.
bool is_numeric_address_text(const char* host);
// Whether the numeric address text is a loopback address: 127.0.0.0/8,
// ::1 or an IPv4-mapped 127.0.0.0/8. False for any other text.
bool is_loopback_text(const char* host);

}  // namespace Platform
