// SPDX-License-Identifier: Apache-2.0
#include "tests/support/QuilService.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace TestSupport {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Generous: certificate generation and interpreter start-up under a fully
// loaded parallel test run.
constexpr auto kStartLimit = std::chrono::seconds(30);
// Applies to each wait separately: stop may wait this long after TERM and again after KILL, 20
// seconds in all.
constexpr auto kStopLimit = std::chrono::seconds(10);
// The service ends itself after this long, should a crashed test leave it.
constexpr int kLifetimeSeconds = 300;
// The exit status by which the script says it cannot listen. start turns it into a reason to skip
// instead of a test failure.
constexpr int kBindFailedStatus = 4;

// Inside single quotes the shell takes everything literally except the quote itself, which has to
// close the string, appear escaped and open it again: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Only makes up the name; start creates the directory. The random part keeps parallel runs on one
// address apart.
std::string unique_work_dir(const std::string& address) {
  std::random_device random;
  std::ostringstream name;
  name << "tarvix-quil-" << address << '-' << std::hex << random() << random();
  return (fs::temp_directory_path() / name.str()).string();
}

bool wait_for_file(const fs::path& path, Clock::duration limit) {
  const auto deadline = Clock::now() + limit;
  // The file is looked for before the clock, so one that is already there counts even when the
  // limit has passed.
  while (!fs::exists(path)) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::string from_hex(const std::string& hex) {
  std::string bytes;
  // Takes whole pairs only, so an odd last digit is dropped: 4a6 gives the single byte 0x4a.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

}  // namespace

// A file that does not exist reads as an empty string, which start and requests rely on for files
// the service has not written.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

QuilService::QuilService(std::string address) : address_(std::move(address)) {}

QuilService::~QuilService() { stop(); }

std::string QuilService::cert_dir() const { return work_dir_ + "/certs"; }

std::string QuilService::scratch_path(const std::string& name) const {
  return work_dir_ + "/" + name;
}

// Runs the script in the background and learns of its progress only through files in the work
// directory. False comes either with skip_reason_ set or with a test failure already recorded.
bool QuilService::start(const std::vector<std::string>& arguments) {
  // Ends an earlier service while work_dir_ and pid_ still refer to it; both are overwritten
  // below.
  stop();
  skip_reason_.clear();
  work_dir_ = unique_work_dir(address_);
  fs::create_directories(work_dir_);

  std::string command = shell_quoted(TARVIX_PYTHON) + ' ' + shell_quoted(TARVIX_QUIL_SERVICE_SCRIPT);
  for (const std::string& argument :
       {std::string("--address"), address_, std::string("--cert-dir"), cert_dir(),
        std::string("--record"), scratch_path("requests.jsonl"), std::string("--lifetime"),
        std::to_string(kLifetimeSeconds)}) {
    command += ' ' + shell_quoted(argument);
  }
  for (const std::string& argument : arguments) command += ' ' + shell_quoted(argument);
  const std::string log = scratch_path("service.log");
  const std::string status = scratch_path("exit-status");
  // In the background; the exit status is kept so a service that ends at
  // once is told from one that is still starting.
  command = "( " + command + " > " + shell_quoted(log) + " 2>&1; echo $? > " +
            shell_quoted(status) + " ) < /dev/null > /dev/null 2>&1 &";
  // This is only the shell's status for putting the job in the background. A service that fails
  // later shows up in the exit-status file.
  if (std::system(command.c_str()) != 0) {
    ADD_FAILURE() << "cannot run the service: " << command;
    return false;
  }

  const fs::path ready = cert_dir() + "/ready";
  const auto deadline = Clock::now() + kStartLimit;
  while (!fs::exists(ready) && !fs::exists(status) && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  pid_ = read_file(cert_dir() + "/pid");
  while (!pid_.empty() && pid_.back() == '\n') pid_.pop_back();
  // The pid goes unquoted into a kill command, so anything but digits is discarded. With an empty
  // pid stop sends no signal.
  if (pid_.find_first_not_of("0123456789") != std::string::npos) pid_.clear();
  const std::string marker = read_file(ready.string());
  // The file may hold another text, which then becomes part of the message below.
  if (marker == "ready\n") return true;

  // The subshell writes the status only after the service has ended. If none appears in time, the
  // empty text counts as 0 and is reported as a failure.
  wait_for_file(status, kStopLimit);
  const std::string exit_status = read_file(status);
  if (std::atoi(exit_status.c_str()) == kBindFailedStatus) {
    skip_reason_ = "the test service cannot listen on port 443 of " + address_ + ": " + marker;
  } else {
    ADD_FAILURE() << "the test service did not start (exit status " << exit_status
                  << "): " << marker << read_file(log);
  }
  // Comes last because it deletes the directory holding the log and status read above.
  stop();
  return false;
}

void QuilService::stop() {
  // An empty path means that nothing is running, so repeated calls and the destructor's call do
  // nothing.
  if (work_dir_.empty()) return;
  const fs::path status = scratch_path("exit-status");
  // Once the status file exists the service has ended and its pid may belong to another process,
  // so no signal is sent.
  if (!pid_.empty() && !fs::exists(status)) {
    // The subshell that waits for the service writes its exit status. kill
    // fails when the service has just ended by itself: that file decides.
    const auto signal_service = [this](const std::string& name) {
      if (std::system(("kill -" + name + " " + pid_ + " 2>/dev/null").c_str()) != 0) return;
    };
    signal_service("TERM");
    if (!wait_for_file(status, kStopLimit)) {
      signal_service("KILL");
      wait_for_file(status, kStopLimit);
    }
  }
  std::error_code ignored;
  // The form with an error code does not throw on a failed removal, which matters because the
  // destructor runs this.
  fs::remove_all(work_dir_, ignored);
  work_dir_.clear();
  pid_.clear();
}

// Reads the record anew on each call. It must be called before stop, which deletes the file and
// would leave an empty list.
std::vector<RecordedRequest> QuilService::requests() const {
  std::vector<RecordedRequest> requests;
  std::istringstream lines(read_file(scratch_path("requests.jsonl")));
  std::string line;
  while (std::getline(lines, line)) {
    Json::Value entry;
    Json::Reader reader;
    if (!reader.parse(line, entry)) {
      ADD_FAILURE() << "unreadable request record: " << line;
      // One bad line fails the test, but the remaining requests are still returned.
      continue;
    }
    RecordedRequest request;
    request.scheme = entry["scheme"].asString();
    request.method = entry["method"].asString();
    request.path = entry["path"].asString();
    for (const std::string& name : entry["headers"].getMemberNames()) {
      request.headers[name] = entry["headers"][name].asString();
    }
    request.body = from_hex(entry["body_hex"].asString());
    // A key that is absent reads as null too, so the field then keeps its initial value.
    if (!entry["basic_credentials_hex"].isNull()) {
      request.basic_credentials = from_hex(entry["basic_credentials_hex"].asString());
    }
    requests.push_back(std::move(request));
  }
  return requests;
}

}  // namespace TestSupport
