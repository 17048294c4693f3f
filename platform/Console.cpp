// SPDX-License-Identifier: Apache-2.0
#include "platform/Console.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>

#include "platform/Waits.h"

namespace Platform {

namespace {

bool is_space(unsigned char byte) {
  return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

// One byte of standard input; false at the end, on an error, on an
// interrupt or when timeout_ms has passed. The wait also watches for
// interrupt signals, so one that arrives just before the read is not missed.
bool read_byte(unsigned char& byte, std::int64_t timeout_ms = kNoTimeLimit) {
  for (;;) {
    if (wait_until_ready(STDIN_FILENO, Direction::kRead, timeout_ms) != Readiness::kReady) return false;
    const ssize_t n = read(STDIN_FILENO, &byte, 1);
    if (n == 1) return true;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return false;
  }
}

}  // namespace

std::string read_input_word() {
  std::string word;
  unsigned char byte = 0;
  bool have = read_byte(byte);
  while (have && is_space(byte)) have = read_byte(byte);
  // Unbuffered byte reads leave the rest of the input unread for whoever
  // reads standard input next.
  while (have && !is_space(byte)) {
    if (word.size() < kMaxWordBytes) word.push_back(static_cast<char>(byte));
    have = read_byte(byte);
  }
  return word;
}

bool input_is_terminal() { return isatty(STDIN_FILENO) == 1; }

std::string read_input_line(std::int64_t timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  const auto left = [&] {
    return std::max<std::int64_t>(std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count(), 0);
  };
  std::string line;
  unsigned char byte = 0;
  while (read_byte(byte, left()) && byte != '\n') {
    if (line.size() < kMaxWordBytes) line.push_back(static_cast<char>(byte));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return left() > 0 ? line : std::string();
}

}  // namespace Platform
