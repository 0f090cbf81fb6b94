// A folder of the test's own under the temporary folder, with small file helpers.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "util/fileio.h"
#include "util/text.h"

namespace rv {

// The host's files, for tests of the file routines on real files.
inline Files& TestFiles() {
  static const std::unique_ptr<Files> files = MakeHostFiles();
  return *files;
}

class FileFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("rv_files_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  Text Path(const char* name) const { return (dir_ / name).string(); }
  static Text Contents(const Text& path) {
    std::ifstream in(path, std::ios::binary);
    return Text(std::istreambuf_iterator<char>(in), {});
  }
  static void Write(const Text& path, const Text& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  std::filesystem::path dir_;
};

// Runs node(0) ... node(n - 1) in n processes at once, as the nodes of a board that share its
// files, and gives back what each one returned as its exit status (-1 for a process that could
// not be started or did not exit).
template <typename Node>
std::vector<int> RunAsNodes(int n, Node node) {
  std::vector<pid_t> pids;
  for (int i = 0; i < n; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(node(i));
    pids.push_back(pid);
  }
  std::vector<int> codes;
  for (const pid_t pid : pids) {
    int status = 0;
    const bool exited = pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status);
    codes.push_back(exited ? WEXITSTATUS(status) : -1);
  }
  return codes;
}

}  // namespace rv
