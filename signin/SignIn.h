// SPDX-License-Identifier: Apache-2.0
#pragma once
// The sign-in both programs make: the trust certificates the resources
// carry extracted into a temporary directory, the service's client signed in
// with the account's login and password, and the account's hosts asked for.
//
//   SignIn::Session session(account, settings);  // throws Common::Error
//   std::vector<Quil::Host> hosts = session.hosts();
//
// The session holds the certificates' directory and the client (and with it
// libcurl) until it is destroyed; both go in the reverse of the order they
// were made.

#include <cstdint>
#include <string>
#include <vector>

#include "common/NonCopyable.h"
#include "http/Endpoint.h"
#include "http/QuilApi.h"
#include "resources/TempResources.h"

namespace SignIn {

inline constexpr std::int32_t kServicePort = 443;

// The service used when none is named, as UTF-16.
const std::u16string& default_service_host();

// ASCII white space of the C locale, from both ends.
std::u16string trim_login(const std::u16string& login);

struct Account {
  Http::Endpoint service;
  std::u16string login;  // as given; signed in trimmed
  std::u16string password;
};

class Session : private Common::NonCopyable {
 public:
  // Makes the temporary directory and extracts the three trust certificates
  // the resource table names into it, unless settings name a bundle of their
  // own; then makes the client. Raises the temporary directory's errors,
  // 0x624E20 when the table lacks a name or the archive an entry, and the
  // client's.
  Session(const Account& account, const Quil::TransferSettings& settings = {});

  // The hosts request (Quil::QuilApi::GetHosts).
  std::vector<Quil::Host> hosts(Quil::PortNumbers ports = Quil::PortNumbers::kUnsigned32);

 private:
  VerereruroZezediduv::TempResources certificates_;
  Quil::QuilApi client_;
};

}  // namespace SignIn
