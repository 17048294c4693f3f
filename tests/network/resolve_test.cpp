// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>

#include "network/SocketAddress.h"

namespace {

// Both IPv4 and IPv6 socket addresses keep the port in network byte order
// right after the two bytes of the family.
int PortOf(const Network::SocketAddress& address) {
  // The high byte comes first: port 443 is stored as 1 and 187, and 1 << 8 | 187 gives 443 again.
  return address.address[2] << 8 | address.address[3];
}

std::string NumericText(const Network::SocketAddress& address) {
  // The marker shows up in a failed comparison if ToText reports success without having written
  // anything.
  char text[64] = "unwritten";
  if (!Network::ToText(address, text, sizeof text, false)) return "<failed>";
  return text;
}

// A list that already holds two entries. Starting from it shows whether Resolve replaces the old
// contents or merely adds to them.
Network::AddressList Prefilled() {
  Network::AddressList list(2);
  list.front().length = 16;
  return list;
}

TEST(Resolve, NumericTextsGiveOneAddressWithThePort) {
  const struct {
    int line;
    const char* name;
    int port;
  } cases[] = {
      {__LINE__, "127.0.0.1", 443},
      {__LINE__, "127.0.0.1", 65535},
      {__LINE__, "::1", 443},
      {__LINE__, "127.0.0.1", 0},  // no service: the port stays 0
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.line);
    Network::AddressList list = Prefilled();
    ASSERT_TRUE(Network::Resolve(list, row.name, row.port));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(NumericText(list.front()), row.name);
    EXPECT_EQ(PortOf(list.front()), row.port);
  }
}

TEST(Resolve, FailuresLeaveTheListEmpty) {
  const struct {
    int line;
    const char* name;
    int port;
  } cases[] = {
      {__LINE__, nullptr, 443},
      {__LINE__, "", 443},
      {__LINE__, "no-such-host.invalid", 443},
      // Ports the resolver would wrap around to another port.
      {__LINE__, "127.0.0.1", 65536},
      {__LINE__, "127.0.0.1", 65537},
      {__LINE__, "127.0.0.1", -1},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.line);
    Network::AddressList list = Prefilled();
    EXPECT_FALSE(Network::Resolve(list, row.name, row.port));
    EXPECT_TRUE(list.empty());
  }
}

// Without the stream type as a hint the resolver would answer once per
// socket type.
TEST(Resolve, OnlyStreamAddressesAreGiven) {
  Network::AddressList list;
  ASSERT_TRUE(Network::Resolve(list, "127.0.0.1", 80));
  EXPECT_EQ(list.size(), 1u);
}

TEST(ToText, WritesTheNumericFormOrFails) {
  Network::AddressList list;
  ASSERT_TRUE(Network::Resolve(list, "127.0.0.1", 0));
  const Network::SocketAddress ipv4 = list.front();

  char exact[10] = "unwritten";  // "127.0.0.1" and its NUL
  EXPECT_TRUE(Network::ToText(ipv4, exact, sizeof exact, false));
  EXPECT_STREQ(exact, "127.0.0.1");

  char small[9] = "";
  EXPECT_FALSE(Network::ToText(ipv4, small, sizeof small, false));

  char text[64] = "";
  EXPECT_FALSE(Network::ToText(Network::SocketAddress{}, text, sizeof text, false));
  Network::SocketAddress too_long = ipv4;
  too_long.length = Network::SocketAddress::kCapacity + 1;
  EXPECT_FALSE(Network::ToText(too_long, text, sizeof text, false));
}

TEST(ToText, ResolvingTheNameGivesSomeText) {
  Network::AddressList list;
  ASSERT_TRUE(Network::Resolve(list, "127.0.0.1", 0));
  char text[500] = "";
  EXPECT_TRUE(Network::ToText(list.front(), text, sizeof text, true));
  EXPECT_STRNE(text, "");
}

}  // namespace
