// SPDX-License-Identifier: Apache-2.0
#pragma once
// Named references to the catalog slots the program uses. Each refers to its
// slot, not to a copy of the pointer, so it reads the text at the moment of
// use, after the catalog is loaded.

#include "messages/Catalog.h"

namespace TextFormat {

// Gives catalog slots typed names that can be set up before any text is loaded. Each message
// object binds a reference to one element of catalog_slots, and the pointer stored there is read
// again on each text() call or implicit conversion. WideMessage and NarrowMessage differ only in
// the character type they cast the slot to, so the class chosen must match what the slot holds.
// Until the slot is filled, both hand out a null pointer.
class WideMessage {
 public:
  // Pass an lvalue of type const void*, such as a table element: any other pointer type would
  // convert to a temporary and leave slot_ dangling.
  explicit constexpr WideMessage(const void* const& slot) : slot_(slot) {}
  const char16_t* text() const noexcept { return static_cast<const char16_t*>(slot_); }
  operator const char16_t*() const noexcept { return text(); }

 private:
  // A reference rather than a pointer value: a copy made at construction would stay null after the
  // catalog is loaded.
  const void* const& slot_;
};

class NarrowMessage {
 public:
  explicit constexpr NarrowMessage(const void* const& slot) : slot_(slot) {}
  const char* text() const noexcept { return static_cast<const char*>(slot_); }
  operator const char*() const noexcept { return text(); }

 private:
  const void* const& slot_;
};

namespace Msg {
// Binding needs only the element's address, which is a constant, so constexpr works though the
// slot's content is unknown at compile time. kError, for instance, refers to catalog_slots[36]; a
// slot number must stay below kCatalogSlotCount.
#define TARVIX_WIDE_MESSAGE(name, slot) inline constexpr WideMessage name{catalog_slots[slot]};
TARVIX_WIDE_MESSAGE(kFailedToParseCommandLine, 34)
TARVIX_WIDE_MESSAGE(kError, 36)
TARVIX_WIDE_MESSAGE(kLineInfo, 37)
TARVIX_WIDE_MESSAGE(kErrorLower, 38)
TARVIX_WIDE_MESSAGE(kSuccess, 39)
TARVIX_WIDE_MESSAGE(kNoDataAvailable, 42)
TARVIX_WIDE_MESSAGE(kSizeBytes, 74)
TARVIX_WIDE_MESSAGE(kSizeGB, 75)
TARVIX_WIDE_MESSAGE(kSizeKB, 76)
TARVIX_WIDE_MESSAGE(kSizeMB, 77)
TARVIX_WIDE_MESSAGE(kSizeTB, 78)
TARVIX_WIDE_MESSAGE(kInternalError, 264)
TARVIX_WIDE_MESSAGE(kHttpTransferError, 829)
TARVIX_WIDE_MESSAGE(kEmptyTokensNotAllowed, 858)
TARVIX_WIDE_MESSAGE(kEmptyTokenList, 859)
TARVIX_WIDE_MESSAGE(kAccessDenied, 861)
TARVIX_WIDE_MESSAGE(kAlreadyExists, 862)
TARVIX_WIDE_MESSAGE(kStreamsNotSupported, 863)
TARVIX_WIDE_MESSAGE(kCanceled, 867)
TARVIX_WIDE_MESSAGE(kFileChanged, 868)
TARVIX_WIDE_MESSAGE(kFileCorrupted, 869)
TARVIX_WIDE_MESSAGE(kCreateFailed, 870)
TARVIX_WIDE_MESSAGE(kDiskFull, 873)
TARVIX_WIDE_MESSAGE(kEndOfFile, 876)
TARVIX_WIDE_MESSAGE(kLockFailed, 882)
TARVIX_WIDE_MESSAGE(kNetworkDisconnected, 884)
TARVIX_WIDE_MESSAGE(kFileNotFound, 886)
TARVIX_WIDE_MESSAGE(kDriveNotReady, 888)
TARVIX_WIDE_MESSAGE(kNoErrors, 889)
TARVIX_WIDE_MESSAGE(kOpenFailed, 890)
TARVIX_WIDE_MESSAGE(kOutOfMemory, 891)
TARVIX_WIDE_MESSAGE(kReadOnly, 892)
TARVIX_WIDE_MESSAGE(kReadFailed, 893)
TARVIX_WIDE_MESSAGE(kDeleteFailed, 894)
TARVIX_WIDE_MESSAGE(kRenameFailed, 895)
TARVIX_WIDE_MESSAGE(kRecoverFailed, 896)
TARVIX_WIDE_MESSAGE(kWriteSecurityError, 897)
TARVIX_WIDE_MESSAGE(kSeekFailed, 898)
TARVIX_WIDE_MESSAGE(kNotSupported, 901)
TARVIX_WIDE_MESSAGE(kWriteFailed, 906)
TARVIX_WIDE_MESSAGE(kUnexpectedHttpStatus, 908)
TARVIX_WIDE_MESSAGE(kBackupAccountCredentials, 909)
TARVIX_WIDE_MESSAGE(kServiceUnavailable, 910)
TARVIX_WIDE_MESSAGE(kCredentialsIncorrect, 911)
#undef TARVIX_WIDE_MESSAGE

// The language's plural rule ("1" or "2"), an 8-bit text.
inline constexpr NarrowMessage kPluralRule{catalog_slots[kPluralRuleSlot]};
}  // namespace Msg

}  // namespace TextFormat
