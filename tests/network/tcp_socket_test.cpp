// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "network/SocketDescriptor.h"
#include "network/TCPSocket.h"
#include "platform/Sockets.h"
#include "tests/network/LoopbackListener.h"

namespace {

using Clock = std::chrono::steady_clock;
using Testing::LoopbackListener;
using Testing::OwnedSocket;

constexpr std::uint32_t kTimeoutMs = 10000;

long long MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The open-file flags of a descriptor of this process, as the kernel shows
// them (octal), or -1.
long FileFlags(Network::SocketHandle handle) {
  std::ifstream info("/proc/self/fdinfo/" + std::to_string(handle));
  std::string field;
  while (info >> field) {
    if (field == "flags:") {
      std::string octal;
      info >> octal;
      return std::stol(octal, nullptr, 8);
    }
  }
  return -1;
}

constexpr long kCloseOnExec = 02000000;
constexpr long kNonBlocking = 04000;

void SendText(Network::SocketHandle socket, const std::string& text) {
  const Platform::ConstBuffer buffer{text.data(), text.size()};
  ASSERT_EQ(Platform::send_buffers(socket, &buffer, 1), static_cast<long long>(text.size()));
}

TEST(TCPSocket, ConnectsToAListeningPortWithAndWithoutTimeOut) {
  for (const char* host : {"127.0.0.1", "::1"}) {
    LoopbackListener listener(host);
    if (!listener.listening()) GTEST_SKIP() << "cannot listen on " << host;
    for (const std::uint32_t timeout : {kTimeoutMs, 0u}) {
      SCOPED_TRACE(std::string(host) + " time-out " + std::to_string(timeout));
      Network::TCPSocket socket(listener.address(), timeout);
      ASSERT_NE(socket.Handle(), Network::kInvalidSocket);
      // Handed back blocking, and not inherited by programs we start.
      const long flags = FileFlags(socket.Handle());
      EXPECT_NE(flags & kCloseOnExec, 0);
      EXPECT_EQ(flags & kNonBlocking, 0);
      EXPECT_TRUE(listener.Accept().valid());
    }
  }
}

// A refusal is known at once; it must not be taken for a connection nor wait
// for the time-out.
TEST(TCPSocket, RefusedConnectionFailsAtOnce) {
  for (const char* host : {"127.0.0.1", "::1"}) {
    for (const std::uint32_t timeout : {kTimeoutMs, 0u}) {
      SCOPED_TRACE(std::string(host) + " time-out " + std::to_string(timeout));
      const Network::SocketAddress closed = Testing::ClosedAddress(host);
      ASSERT_NE(closed.length, 0);
      const auto start = Clock::now();
      Network::TCPSocket socket(closed, timeout);
      EXPECT_EQ(socket.Handle(), Network::kInvalidSocket);
      EXPECT_LT(MillisecondsSince(start), 1000);
    }
  }
}

TEST(TCPSocket, AddressWithoutBytesMakesNoSocket) {
  Network::SocketAddress empty;
  Network::TCPSocket socket(empty, kTimeoutMs);
  EXPECT_EQ(socket.Handle(), Network::kInvalidSocket);

  Network::SocketAddress overlong = Testing::NumericAddress("127.0.0.1", 1);
  overlong.length = Network::SocketAddress::kCapacity + 1;
  Network::TCPSocket overlong_socket(overlong, kTimeoutMs);
  EXPECT_EQ(overlong_socket.Handle(), Network::kInvalidSocket);
}

// With a backlog of 0 the listener's queue holds one connection; once it is
// taken by a connection never accepted, the system drops further SYNs and the
// attempt can only end by the time-out.
TEST(TCPSocket, ConnectionNeverAcceptedFailsAfterTheTimeOut) {
  LoopbackListener listener("127.0.0.1", 0);
  ASSERT_TRUE(listener.listening());
  constexpr std::uint32_t kShortTimeoutMs = 300;
  std::vector<std::unique_ptr<Network::TCPSocket>> queued;
  bool queue_full = false;
  for (int i = 0; i < 8 && !queue_full; ++i) {
    queued.push_back(std::make_unique<Network::TCPSocket>(listener.address(), 100));
    queue_full = queued.back()->Handle() == Network::kInvalidSocket;
  }
  if (!queue_full) GTEST_SKIP() << "the system accepts connections beyond the backlog";

  const auto start = Clock::now();
  Network::TCPSocket socket(listener.address(), kShortTimeoutMs);
  const long long elapsed = MillisecondsSince(start);
  EXPECT_EQ(socket.Handle(), Network::kInvalidSocket);
  EXPECT_GE(elapsed, kShortTimeoutMs - 20);
  EXPECT_LT(elapsed, 3000);
}

TEST(WaitWritable, InvalidHandleIsNeverWritable) {
  EXPECT_FALSE(Network::WaitWritable(Network::kInvalidSocket, 10));
}

// A connected client and the peer's end of the same connection.
class ConnectedPair : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(listener_.listening());
    client_ = std::make_unique<Network::TCPSocket>(listener_.address(), kTimeoutMs);
    ASSERT_NE(client_->Handle(), Network::kInvalidSocket);
    peer_ = listener_.Accept();
    ASSERT_TRUE(peer_.valid());
  }

  // The peer sends text a while later and closes, from a thread of its own.
  std::jthread SendLaterAndClose(std::string text) {
    return std::jthread([this, text] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      SendText(peer_.get(), text);
      peer_.reset();
    });
  }

  LoopbackListener listener_{"127.0.0.1"};
  std::unique_ptr<Network::TCPSocket> client_;
  OwnedSocket peer_;
};

TEST_F(ConnectedPair, SendPassesEveryBufferAndSkipsEmptyOnes) {
  const std::string hello = "hello", world = "-world!";
  EXPECT_TRUE(client_->Send({hello.data(), 5}, {nullptr, 0}, {world.data(), 7}));
  EXPECT_TRUE(client_->Send({hello.data(), 5}, {world.data(), 7}, {nullptr, 0}));
  EXPECT_TRUE(client_->Send({world.data(), 1}, {nullptr, 0}, {nullptr, 0}));
  client_->ShutdownSend();
  EXPECT_EQ(Testing::ReadToEnd(peer_.get()), "hello-world!hello-world!-");
}

TEST_F(ConnectedPair, SendFailsWhenThePeerIsGone) {
  peer_.reset();
  // The first send may still be taken before the peer's reset arrives; a
  // later one must fail, and must not end the process with a signal.
  const std::string text(1000, 'x');
  bool failed = false;
  for (int i = 0; i < 50 && !failed; ++i)
    failed = !client_->Send({text.data(), 1000}, {nullptr, 0}, {nullptr, 0});
  EXPECT_TRUE(failed);
}

TEST_F(ConnectedPair, ReceiveFillsBothBuffersUntilTheStreamEnds) {
  SendText(peer_.get(), "abcdef");
  peer_.reset();
  char first[4] = {}, second[10] = {};
  EXPECT_EQ(client_->Receive({first, sizeof first}, {second, sizeof second}, false), 6u);
  EXPECT_EQ(std::string(first, 4), "abcd");
  EXPECT_EQ(std::string(second, 2), "ef");
}

// In the two cases below a receive that went on would wait for the peer's
// late text instead of returning what had arrived.
TEST_F(ConnectedPair, ReceiveStopsWhenTheBuffersAreFull) {
  SendText(peer_.get(), "ab");
  SendText(peer_.get(), "cde");
  const std::jthread late_peer = SendLaterAndClose("fgh");
  char first[3] = {}, second[2] = {};
  EXPECT_EQ(client_->Receive({first, sizeof first}, {second, sizeof second}, false), 5u);
  EXPECT_EQ(std::string(first, 3) + std::string(second, 2), "abcde");
}

TEST_F(ConnectedPair, ReceiveOnceStopsAfterTheFirstChunk) {
  SendText(peer_.get(), "abc");
  const std::jthread late_peer = SendLaterAndClose("def");
  char buffer[16] = {};
  EXPECT_EQ(client_->Receive({buffer, sizeof buffer}, {nullptr, 0}, true), 3u);
  EXPECT_EQ(std::string(buffer), "abc");
}

TEST_F(ConnectedPair, OptionsCanBeSet) {
  EXPECT_TRUE(client_->SetNoDelay(true));
  EXPECT_TRUE(client_->SetNoDelay(false));
  EXPECT_TRUE(client_->EnableKeepAlive());
}

TEST_F(ConnectedPair, CloseEndsTheStreamForThePeer) {
  client_->Close();
  EXPECT_EQ(client_->Handle(), Network::kInvalidSocket);
  EXPECT_EQ(Testing::ReadToEnd(peer_.get()), "");
}

TEST_F(ConnectedPair, DetachHandsTheOpenHandleOver) {
  const Network::SocketHandle handle = client_->Handle();
  std::vector<std::uint8_t> state = {7, 7, 7};
  std::unique_ptr<Network::SocketDescriptor> descriptor;
  client_->Detach(state, descriptor);
  EXPECT_EQ(state, std::vector<std::uint8_t>{0});
  EXPECT_EQ(client_->Handle(), Network::kInvalidSocket);
  ASSERT_NE(descriptor, nullptr);
  EXPECT_TRUE(descriptor->IsValid());
  EXPECT_EQ(descriptor->Handle(), handle);
  EXPECT_EQ(descriptor->Get(), handle);

  // The socket object no longer owns the connection: it stays open.
  client_.reset();
  SendText(descriptor->Handle(), "still open");
  descriptor.reset();  // closes it
  EXPECT_EQ(Testing::ReadToEnd(peer_.get()), "still open");
}

TEST_F(ConnectedPair, ReleasedDescriptorClosesNothing) {
  std::vector<std::uint8_t> state;
  std::unique_ptr<Network::SocketDescriptor> descriptor;
  client_->Detach(state, descriptor);
  OwnedSocket released(descriptor->Release());
  EXPECT_FALSE(descriptor->IsValid());
  EXPECT_EQ(descriptor->Handle(), Network::kInvalidSocket);
  descriptor.reset();
  SendText(released.get(), "x");
  released.reset();
  EXPECT_EQ(Testing::ReadToEnd(peer_.get()), "x");
}

TEST(TCPSocket, StreamOperationsOnAFailedSocketDoNothing) {
  Network::TCPSocket socket(Network::SocketAddress{}, kTimeoutMs);
  char buffer[4] = {};
  EXPECT_FALSE(socket.SetNoDelay(true));
  EXPECT_FALSE(socket.EnableKeepAlive());
  EXPECT_FALSE(socket.Send({"abcd", 4}, {nullptr, 0}, {nullptr, 0}));
  EXPECT_EQ(socket.Receive({buffer, sizeof buffer}, {nullptr, 0}, true), 0u);
  EXPECT_FALSE(socket.SetNonBlocking(true));
}

}  // namespace
