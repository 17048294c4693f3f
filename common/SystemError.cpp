// SPDX-License-Identifier: Apache-2.0
#include "common/SystemError.h"

#include <cerrno>

#include "messages/Messages.h"

namespace Common {

namespace {

namespace Msg = TextFormat::Msg;

struct Mapping {
  int system_code;
  std::uint32_t code;
  const TextFormat::WideMessage& text;
};

// The file-system layer's codes for the errno values that have one. Values
// missing here keep the raise site's own code and text.
const Mapping kMappings[] = {
    {ENOTSUP, 0x4000e, Msg::kNotSupported},
    {EOPNOTSUPP, 0x4000e, Msg::kNotSupported},
    {ENOSYS, 0x4000e, Msg::kNotSupported},
    // Only a missing last component; ENOTDIR (a component before the last is
    // no directory) keeps the site's code, as a path that is not found does.
    {ENOENT, 0x40011, Msg::kFileNotFound},
    {EACCES, 0x40014, Msg::kAccessDenied},
    {EPERM, 0x40014, Msg::kAccessDenied},
    // A file in use, and a directory opened as a file.
    {ETXTBSY, 0x40014, Msg::kAccessDenied},
    {EBUSY, 0x40014, Msg::kAccessDenied},
    {EISDIR, 0x40014, Msg::kAccessDenied},
    {ENOMEM, 0x40006, Msg::kOutOfMemory},
    {EROFS, 0x4000c, Msg::kReadOnly},
    {ENOMEDIUM, 0x4000b, Msg::kDriveNotReady},
    {ENOLCK, 0x40017, Msg::kLockFailed},
    {ENOSPC, 0x40004, Msg::kDiskFull},
    {EDQUOT, 0x40004, Msg::kDiskFull},
    {ENETDOWN, 0x40015, Msg::kNetworkDisconnected},
    {ENETUNREACH, 0x40015, Msg::kNetworkDisconnected},
    {EHOSTUNREACH, 0x40015, Msg::kNetworkDisconnected},
    {EEXIST, 0x40013, Msg::kAlreadyExists},
    {ECANCELED, 0x4000f, Msg::kCanceled},
};

void map_system_code(int system_code, std::uint32_t& code, const char16_t*& text) {
  for (const Mapping& mapping : kMappings) {
    if (mapping.system_code == system_code) {
      code = mapping.code;
      text = mapping.text.text();
      return;
    }
  }
}

}  // namespace

Error from_last_error(std::uint64_t site_tag, const char* function, std::uint32_t default_code,
                      const char16_t* default_text) noexcept {
  return from_last_error(site_tag, function, nullptr, default_code, default_text);
}

Error from_last_error(std::uint64_t site_tag, const char* function, const char16_t* filename,
                      std::uint32_t default_code, const char16_t* default_text) noexcept {
  return from_system_error(site_tag, errno, function, filename, default_code, default_text);
}

Error with_last_error(std::uint64_t site_tag, const char* function, const char16_t* filename, std::uint32_t code,
                      const char16_t* text) noexcept {
  return with_system_error(site_tag, errno, function, filename, code, text);
}

Error from_system_error(std::uint64_t site_tag, int system_code, const char* function, const char16_t* filename,
                        std::uint32_t default_code, const char16_t* default_text) noexcept {
  std::uint32_t code = default_code;
  const char16_t* text = default_text;
  map_system_code(system_code, code, text);
  return with_system_error(site_tag, system_code, function, filename, code, text);
}

Error with_system_error(std::uint64_t site_tag, int system_code, const char* function, const char16_t* filename,
                        std::uint32_t code, const char16_t* text) noexcept {
  Error error = filename ? Error::function_file_text(site_tag, code, text, function, filename)
                         : Error::function_text(site_tag, code, text, function);
  error.attach_system_code(static_cast<std::uint32_t>(system_code));
  return error;
}

}  // namespace Common
