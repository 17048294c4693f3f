// SPDX-License-Identifier: Apache-2.0
#pragma once
// A copy of a real executable installed in a directory of its own, as a user
// would have it: bin/ holds the program (with an archive appended when asked)
// and start/ is the directory it is started from. Removed with the object.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace ResourceTest {

using Files = std::map<std::string, std::string>;

void write(const std::filesystem::path& path, const std::string& bytes);
std::string read(const std::filesystem::path& path);

class installation {
 public:
  // program: the executable to copy.
  explicit installation(std::string program);
  ~installation();
  installation(const installation&) = delete;
  installation& operator=(const installation&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path executable() const { return root_ / "bin" / "tool"; }
  // The executable's side file: its path with ".dat" appended.
  std::filesystem::path side_file() const;

  // Writes the files under root()/directory.
  void add(const std::string& directory, const Files& files);
  // An archive of the files, made by the zip command with the options given.
  std::string zip(const Files& files, const std::string& options = "");
  // Copies the program, with an archive of the files appended when given.
  void install(const std::optional<Files>& appended);
  // Runs the program from start/ with the arguments (shell words) and an
  // optional environment prefix ("TMPDIR=..."); its standard output and
  // error, and its exit status into status when asked.
  std::string run(const std::string& arguments, const std::string& environment = "", int* status = nullptr);

 private:
  std::string program_;
  std::filesystem::path root_;
};

}  // namespace ResourceTest
