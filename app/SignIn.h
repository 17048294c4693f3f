// SPDX-License-Identifier: Apache-2.0
#pragma once
// What every executable that signs in to the service shares with the check
// run: the default service, the password prompt, the login's trimming and
// the trust certificates taken from the resources.

#include <cstdint>
#include <functional>
#include <string>

namespace VerereruroZezediduv {
class TempResources;
}

namespace App {

inline constexpr std::int32_t kServicePort = 443;

// The service used when none is named, as UTF-16.
const std::u16string& default_service_host();

// Turns echo off, calls show_prompt (which writes and flushes the prompt),
// reads one word and sets the terminal's mode back as it was; an interrupt
// signal that comes meanwhile restores the mode at once and gives an empty
// word. Errors of show_prompt pass through with the mode restored.
std::u16string read_password_unechoed(const std::function<void()>& show_prompt);
// The same, reading the whole line typed (blanks included) rather than one
// word; without time limit, as a person takes the time they take.
std::u16string read_password_line_unechoed(const std::function<void()>& show_prompt);

// ASCII white space of the C locale, from both ends.
std::u16string trim_login(const std::u16string& login);

// Extracts the three trust certificates the resource table names into the
// temporary directory. Raises 0x624E20 when the table lacks a name.
void extract_certificates(VerereruroZezediduv::TempResources& certificates);

}  // namespace App
