// SPDX-License-Identifier: Apache-2.0
// The pure rules of the exporter: account names, settings files, the words
// of OPTIONS, the listen address, a scrape's time and the web configuration.

#include <gtest/gtest.h>

#include "exporter/Accounts.h"
#include "exporter/ScrapeRules.h"
#include "exporter/WebConfig.h"
#include "platform/PasswordHash.h"
#include "platform/Sockets.h"

namespace {

using std::chrono::milliseconds;

// "scrape-pa55" at bcrypt cost 4, as htpasswd -B writes it.
constexpr const char* kHash = "$2y$04$ni5vSxpENX7SuNWj7FLDuulEaHVhUSI1GOf.Lz4f9qoIDh3BL6zVG";

// The accepted rows use ASCII letters, digits, '-', '_' and '.'. The names "." and ".." are
// refused because they mean directories, while "..." is an ordinary file name and passes. Slashes,
// spaces, '%' and bytes above 0x7F make a name invalid wherever they stand.
TEST(AccountNameTest, OnlyNamesThatCannotLeaveTheDirectory) {
  struct Row {
    int line;
    const char* name;
    bool valid;
  };
  const Row rows[] = {
      {__LINE__, "alice", true},      {__LINE__, "eu-west_1.prod", true}, {__LINE__, "A9", true},
      {__LINE__, "...", true},        {__LINE__, "", false},              {__LINE__, ".", false},
      {__LINE__, "..", false},        {__LINE__, "../x", false},          {__LINE__, "a/b", false},
      {__LINE__, "a b", false},       {__LINE__, "caf\xc3\xa9", false},   {__LINE__, "a%2fb", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(Exporter::valid_account_name(row.name), row.valid);
  }
}

// No value means that the text is unusable, whereas an empty list is a usable text without words.
// Quotes join with the text around them, so a'b c'd is the single word "ab cd", and '' gives one
// empty word. An unquoted $ or backquote, or a $ in double quotes, makes the text unusable instead
// of being passed on literally; in single quotes $HOME is plain text.
TEST(SplitWordsTest, ShellQuotingWithoutExpansion) {
  struct Row {
    int line;
    const char* text;
    std::vector<std::string> words;
    bool usable;
  };
  const Row rows[] = {
      {__LINE__, "", {}, true},
      {__LINE__, "  --timeout=60 \t --critical=2 ", {"--timeout=60", "--critical=2"}, true},
      {__LINE__, "'--empty=ok' \"-w\" 3", {"--empty=ok", "-w", "3"}, true},
      {__LINE__, "a'b c'd", {"ab cd"}, true},
      {__LINE__, "a\\ b", {"a b"}, true},
      {__LINE__, "''", {""}, true},
      {__LINE__, "'$HOME'", {"$HOME"}, true},
      {__LINE__, "$HOME", {}, false},
      {__LINE__, "--timeout=`id`", {}, false},
      {__LINE__, "\"$(id)\"", {}, false},
      {__LINE__, "'open", {}, false},
      {__LINE__, "\"open", {}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    std::string problem;
    const auto words = Exporter::split_words(row.text, problem);
    ASSERT_EQ(words.has_value(), row.usable) << problem;
    if (words) EXPECT_EQ(*words, row.words);
    else EXPECT_FALSE(problem.empty());
  }
}

TEST(AccountSettingsTest, TimerUnitFilesAndTheirFaults) {
  struct Row {
    int line;
    const char* text;
    // A null pointer also means refused, but then only the start of the message, "OPTIONS: ", is
    // compared.
    const char* problem;  // empty: usable
  };
  const Row rows[] = {
      {__LINE__, "LOGIN=alice\nURL=https://api.example\nOPTIONS=--timeout=60 --critical=2\n", ""},
      {__LINE__, "# an account\n; another comment\n\n  LOGIN = \"alice\"  \r\nOPTIONS='-w 1'\n", ""},
      {__LINE__, "LOGIN=alice\nOTHER=kept for other readers\n", ""},
      {__LINE__, "URL=https://api.example\n", "LOGIN is missing"},
      {__LINE__, "LOGIN=\n", "LOGIN is missing"},
      {__LINE__, "LOGIN=alice\njust words\n", "line 2 is not NAME=VALUE"},
      {__LINE__, "LOGIN=alice\nOPTIONS=--format=json -o /dev/null\n",
       "OPTIONS: option '--format' is not one of a check's own options"},
      {__LINE__, "LOGIN=alice\nOPTIONS=--password-file=/etc/shadow\n",
       "OPTIONS: option '--password-file' is not one of a check's own options"},
      {__LINE__, "LOGIN=alice\nOPTIONS=--timeout=0\n",
       "OPTIONS: option '--timeout' needs a number of seconds above 0, then maybe ':' and ok, warning, critical or "
       "unknown, not '0'"},
      {__LINE__, "LOGIN=alice\nOPTIONS=--timeout=1 stray\n", nullptr},
      {__LINE__, "LOGIN=alice\nOPTIONS=--timeout=$T\n", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    // Preset so that a refusal that writes no message fails the comparisons below.
    std::string problem = "unset";
    const auto options = Exporter::parse_account_settings(row.text, problem);
    // The null test has to come first, since the second half reads the character the pointer
    // points to.
    if (row.problem != nullptr && *row.problem == '\0') {
      ASSERT_TRUE(options.has_value()) << problem;
      EXPECT_EQ(options->login, "alice");
    } else {
      EXPECT_FALSE(options.has_value());
      if (row.problem != nullptr) EXPECT_EQ(problem, row.problem);
      else EXPECT_EQ(problem.rfind("OPTIONS: ", 0), 0u) << problem;
    }
  }
}

TEST(AccountSettingsTest, ValuesReachTheCheck) {
  std::string problem;
  // The double quotes around OPTIONS belong to the settings file and come off before the value is
  // split into words; otherwise all five options would arrive as a single word.
  const auto options = Exporter::parse_account_settings(
      "LOGIN=alice\nURL=https://api.example\nOPTIONS=\"--timeout=2.5 --connect-timeout=1 -w 1 -c 3 --empty=ok\"\n",
      problem);
  ASSERT_TRUE(options.has_value()) << problem;
  EXPECT_EQ(options->url, "https://api.example");
  // Fractions of a second are kept: 2.5 becomes 2500 ms.
  EXPECT_EQ(options->timeout, milliseconds(2500));
  EXPECT_EQ(options->connect_timeout, milliseconds(1000));
  // The warning threshold is optional and the critical one is not, so its presence is asserted
  // before it is read.
  ASSERT_TRUE(options->thresholds.warning.has_value());
  EXPECT_EQ(options->thresholds.warning->text(), "1");
  EXPECT_EQ(options->thresholds.critical.text(), "3");
  EXPECT_EQ(options->thresholds.empty, Monitor::Status::kOk);
}

TEST(ListenAddressTest, ParsedWithDefaults) {
  struct Row {
    int line;
    const char* text;
    const char* host;  // nullptr: refused
    int port;
  };
  const Row rows[] = {
      {__LINE__, "", "127.0.0.1", Exporter::kDefaultPort},
      {__LINE__, ":", "127.0.0.1", Exporter::kDefaultPort},
      {__LINE__, ":9000", "127.0.0.1", 9000},
      {__LINE__, "0.0.0.0:80", "0.0.0.0", 80},
      {__LINE__, "127.0.0.2:", "127.0.0.2", Exporter::kDefaultPort},
      {__LINE__, "[::1]:9100", "::1", 9100},
      {__LINE__, "[::]:", "::", Exporter::kDefaultPort},
      {__LINE__, "[::1]", "::1", Exporter::kDefaultPort},
      {__LINE__, "::1:9100", nullptr, 0},
      {__LINE__, "127.0.0.1", nullptr, 0},
      {__LINE__, ":0", nullptr, 0},
      {__LINE__, ":65536", nullptr, 0},
      {__LINE__, ":9x", nullptr, 0},
      {__LINE__, "[::1]x9100", nullptr, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    std::string problem;
    const auto address = Exporter::parse_listen_address(row.text, problem);
    ASSERT_EQ(address.has_value(), row.host != nullptr) << problem;
    // A refused row has no address to compare. The assertion above has already settled that the
    // refusal was expected, so row.host is not null below this point.
    if (!address) continue;
    EXPECT_EQ(address->host, row.host);
    EXPECT_EQ(address->port, row.port);
  }
}

TEST(ListenAddressTest, LoopbackTexts) {
  struct Row {
    int line;
    const char* host;
    bool loopback;
  };
  const Row rows[] = {
      {__LINE__, "127.0.0.1", true},  {__LINE__, "127.255.0.9", true},     {__LINE__, "::1", true},
      {__LINE__, "::ffff:127.0.0.1", true}, {__LINE__, "0.0.0.0", false}, {__LINE__, "::", false},
      {__LINE__, "128.0.0.1", false}, {__LINE__, "192.0.2.1", false},       {__LINE__, "localhost", false},
      {__LINE__, "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(Platform::is_loopback_text(row.host), row.loopback);
  }
}

// The header holds seconds as text. "10" gives 10000 - 500 = 9500 ms, and "60" would give 59500
// but is capped at the timeout of 30000. For "0.6" the result is 300, half of the header's time,
// and not the 100 that subtracting half a second would leave. A header that is missing, zero,
// negative, infinite or not entirely a number leaves the timeout as it is. "1e300" is far beyond
// the range of integer milliseconds, so the cap has to apply before the conversion.
TEST(ScrapeTimeTest, HeaderLessHalfASecondCappedByTheTimeout) {
  struct Row {
    int line;
    std::optional<std::string> header;
    milliseconds timeout;
    milliseconds expected;
  };
  const Row rows[] = {
      {__LINE__, std::nullopt, milliseconds(30000), milliseconds(30000)},
      {__LINE__, "10", milliseconds(30000), milliseconds(9500)},
      {__LINE__, "9.75", milliseconds(30000), milliseconds(9250)},
      {__LINE__, "60", milliseconds(30000), milliseconds(30000)},
      {__LINE__, "0.6", milliseconds(30000), milliseconds(300)},
      {__LINE__, "0", milliseconds(30000), milliseconds(30000)},
      {__LINE__, "-5", milliseconds(30000), milliseconds(30000)},
      {__LINE__, "ten", milliseconds(30000), milliseconds(30000)},
      {__LINE__, "10s", milliseconds(30000), milliseconds(30000)},
      {__LINE__, "inf", milliseconds(30000), milliseconds(30000)},
      {__LINE__, "1e300", milliseconds(30000), milliseconds(30000)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(Exporter::scrape_time(row.header, row.timeout), row.expected);
  }
}

// Both sections are optional, so even an empty text is usable. Unlike the account settings, an
// unknown key is a fault here, at the top level as well as inside tls_server_config. The row with
// cost 13 is kHash with only its cost changed; each step in bcrypt's cost doubles the work of
// checking a password, and 12 is the highest cost accepted.
TEST(WebSettingsTest, TheExportersFormatAndItsFaults) {
  const std::string hash = kHash;
  struct Row {
    int line;
    std::string text;
    const char* problem;  // nullptr: usable
  };
  const Row rows[] = {
      {__LINE__, "", nullptr},
      {__LINE__, "tls_server_config:\n  cert_file: a.pem\n  key_file: a.key\n", nullptr},
      {__LINE__, "basic_auth_users:\n  prometheus: " + hash + "\n", nullptr},
      {__LINE__, "tls_server_config:\n  cert_file: a.pem\n", "tls_server_config needs both cert_file and key_file"},
      {__LINE__, "tls_server_config:\n  cert_file: a.pem\n  key_file: a.key\n  client_auth_type: RequireAndVerifyClientCert\n",
       "tls_server_config: client_auth_type is not supported (only cert_file and key_file)"},
      {__LINE__, "http_server_config:\n  http2: false\n",
       "http_server_config is not supported (only tls_server_config and basic_auth_users)"},
      {__LINE__, "basic_auth_users:\n  prometheus: plain-password\n",
       "basic_auth_users: the hash of prometheus is not a bcrypt hash ($2y$...) that crypt accepts"},
      {__LINE__, "basic_auth_users:\n  prometheus: $2y$04$short\n",
       "basic_auth_users: the hash of prometheus is not a bcrypt hash ($2y$...) that crypt accepts"},
      {__LINE__, "basic_auth_users:\n  prometheus: $2y$13$ni5vSxpENX7SuNWj7FLDuulEaHVhUSI1GOf.Lz4f9qoIDh3BL6zVG\n",
       "basic_auth_users: the hash of prometheus has the cost 13, more than every request can pay (at most 12)"},
      {__LINE__, "basic_auth_users:\n  prometheus: $1$salt$hashhashhash\n",
       "basic_auth_users: the hash of prometheus is not a bcrypt hash ($2y$...) that crypt accepts"},
      {__LINE__, "basic_auth_users:\n  \"a:b\": " + hash + "\n",
       "basic_auth_users: a user name must be non-empty and without ':'"},
      {__LINE__, "basic_auth_users: [a, b]\n", "basic_auth_users must be a map of user names to bcrypt hashes"},
      {__LINE__, "- a list\n", "the file must hold a map"},
      {__LINE__, "tls_server_config: {cert_file: [x], key_file: k}\n", "tls_server_config: cert_file must be a non-empty text"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    std::string problem;
    const auto settings = Exporter::parse_web_settings(row.text, problem);
    // If a text that should be refused is accepted, "usable" is compared in place of the message,
    // so the failure output says what happened.
    if (row.problem == nullptr) EXPECT_TRUE(settings.has_value()) << problem;
    else EXPECT_EQ(settings.has_value() ? "usable" : problem, row.problem);
  }
}

TEST(WebSettingsTest, YamlThatDoesNotParseNamesItsLine) {
  std::string problem;
  EXPECT_FALSE(Exporter::parse_web_settings("basic_auth_users:\n  a: [\n", problem).has_value());
  // Only the prefix and the presence of a line number are checked, which leaves the wording
  // between them free to change.
  EXPECT_EQ(problem.rfind("not YAML: ", 0), 0u) << problem;
  EXPECT_NE(problem.find("(line "), std::string::npos) << problem;
}

TEST(PasswordHashTest, BcryptHashesOfTheSystemsCrypt) {
  EXPECT_TRUE(Platform::password_matches_hash("scrape-pa55", kHash));
  // The same hash under the $2b$ name of the method.
  std::string other_name = kHash;
  // Index 2 is the letter after "$2", so "$2y$" becomes "$2b$" and the rest of the hash stays the
  // same.
  other_name[2] = 'b';
  EXPECT_TRUE(Platform::password_matches_hash("scrape-pa55", other_name));
  for (const char* wrong : {"", "scrape-pa5", "scrape-pa55 ", "Scrape-pa55"}) {
    SCOPED_TRACE(wrong);
    EXPECT_FALSE(Platform::password_matches_hash(wrong, kHash));
  }
  // The view is 12 long and so includes a NUL after the 11 characters of the right password. crypt
  // reads a C string and would stop at that NUL, so without a check of its own the function would
  // accept this password.
  EXPECT_FALSE(Platform::password_matches_hash(std::string_view("scrape-pa55\0", 12), kHash));
  std::string damaged = kHash;
  // Changes only the last character, whatever it is: a G becomes H, anything else becomes G. The
  // comparison has to cover the hash to its very end to notice.
  damaged.back() = damaged.back() == 'G' ? 'H' : 'G';
  EXPECT_FALSE(Platform::password_matches_hash("scrape-pa55", damaged));
  EXPECT_FALSE(Platform::password_matches_hash("scrape-pa55", ""));
  // This check needs no password; it only tells whether a text can serve as a hash at all.
  EXPECT_TRUE(Platform::hash_is_usable(kHash));
  EXPECT_FALSE(Platform::hash_is_usable("$2y$04$short"));
  EXPECT_FALSE(Platform::hash_is_usable("*"));
}

}  // namespace
