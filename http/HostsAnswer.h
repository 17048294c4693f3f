// SPDX-License-Identifier: Apache-2.0
#pragma once
// Reading the service's answer to the hosts request: a JSON array of objects
// with "host" and "name" (strings) and "port" (an unsigned 32-bit integer,
// its text kept as written). A missing or null member reads as empty or 0,
// a boolean as jsoncpp converts it; a document that is null, a number, a
// string or a boolean holds no hosts.
//
// A body that is not JSON raises 0x640004 "Failed to parse json: " followed
// by the reader's messages. JSON of another shape (an object as root, an
// element that is not an object, a "host" or "name" that is not a string, a
// "port" that is not a number from 0 to 4294967295, or with
// PortNumbers::kAny not a number) raises 0x640004 too, with a text that
// says which element and member was wrong.
//
// Reading keeps far less than the values of a whole answer in memory: an
// answer of more than kMaxHosts hosts, or with an entry longer than
// kMaxHostEntryBytes, raises 0x640004 before anything is read.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "http/QuilHost.h"

namespace Quil {

inline constexpr std::uint32_t kJsonParseError = 0x640004;
inline constexpr std::size_t kMaxHosts = 1000000;
inline constexpr std::size_t kMaxHostEntryBytes = std::size_t{1} << 20;

enum class PortNumbers {
  kUnsigned32,  // from 0 to 4294967295, a real one truncated
  kAny,         // any number; one outside that range reads as port 0
};

// The hosts in the order of the array.
std::vector<Host> ReadHostsAnswer(std::string_view body, PortNumbers ports = PortNumbers::kUnsigned32);

}  // namespace Quil
