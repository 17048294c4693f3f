// SPDX-License-Identifier: Apache-2.0
#include "platform/Console.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/Interrupts.h"

namespace Platform {

void set_input_echo(bool on) {
  termios mode{};
  if (tcgetattr(STDIN_FILENO, &mode) != 0) return;
  if (on) {
    mode.c_lflag |= ECHO;
  } else {
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  }
  note_echo_disabled(!on);
  tcsetattr(STDIN_FILENO, TCSANOW, &mode);
}

namespace {

bool is_space(unsigned char byte) {
  return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

// One byte of standard input; false at the end, on an error or on an
// interrupt. The wait also watches for interrupt signals, so one that
// arrives just before the read is not missed.
bool read_byte(unsigned char& byte) {
  for (;;) {
    if (wait_until_ready(STDIN_FILENO, Direction::kRead, kNoTimeLimit) != Readiness::kReady) return false;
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

}  // namespace Platform
