// SPDX-License-Identifier: Apache-2.0
#include "signin/PasswordPrompt.h"

#include <cstdint>

#include "common/Utf8.h"
#include "platform/Console.h"
#include "platform/QuietInput.h"

namespace SignIn {

// Echo stays off only while the password is typed, and the terminal's mode
// comes back however the prompt is left (a failing output among them); the
// typed line end is not echoed either.
std::u16string read_password_unechoed(const std::function<void()>& show_prompt) {
  const Platform::QuietInput quiet;
  show_prompt();
  return Common::decode_utf8(Platform::read_input_word());
}

std::u16string read_password_line_unechoed(const std::function<void()>& show_prompt) {
  // A day: as good as no limit, and far from overflowing the clock.
  constexpr std::int64_t kPatienceMs = 86'400'000;
  const Platform::QuietInput quiet;
  show_prompt();
  return Common::decode_utf8(Platform::read_input_line(kPatienceMs));
}

}  // namespace SignIn
