/*
 * Checks AppendLine on real files in a temporary folder: exact bytes, a reason for each failure,
 * and a header that stays first when several processes start one file together. The last test
 * holds its forked children at a pipe, releases them at once and reads the file after all have
 * exited.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/host.h"
#include "util/fileio.h"

namespace rv {
namespace {

class AppendLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/rv_append_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Contents(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir_;
  std::unique_ptr<Files> files_ = MakeHostFiles();
};

TEST_F(AppendLineTest, CreatesThenAppendsExactBytes) {
  const std::string name = dir_ + "/BAD.TXT";
  // A successful call must also clear an error left by an earlier one.
  Text error = "stale";
  ASSERT_TRUE(files_->AppendLine(name, "555-1234\r\n", {}, error));
  EXPECT_EQ(error, "");
  // The explicit length of 5 keeps the NUL inside the line; a plain literal would end at it. With
  // the first line's 10 bytes the file holds 15.
  ASSERT_TRUE(files_->AppendLine(name, std::string("9\0x\r\n", 5), {}, error));
  EXPECT_EQ(Contents(name), std::string("555-1234\r\n9\0x\r\n", 15));
}

TEST_F(AppendLineTest, UnwritablePlacesReportAReason) {
  Text error;
  EXPECT_FALSE(files_->AppendLine(dir_ + "/missing/BAD.TXT", "1\r\n", {}, error));
  EXPECT_NE(error, "");
  error.clear();
  EXPECT_FALSE(files_->AppendLine(dir_, "1\r\n", {}, error));  // a directory
  EXPECT_NE(error, "");
  error.clear();
  EXPECT_FALSE(files_->AppendLine("", "1\r\n", {}, error));
  EXPECT_NE(error, "");
}

// Nodes that start the same file at the same moment: whoever creates it writes the header, and
// no other node's line may come before it, however the processes are scheduled.
TEST_F(AppendLineTest, NodesStartingOneFileTogetherLeaveTheHeaderFirst) {
  constexpr int kNodes = 8, kRounds = 60;
  for (int round = 0; round < kRounds; ++round) {
    const std::string name = dir_ + "/rv" + std::to_string(round) + ".log";
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> nodes;
    for (int n = 0; n < kNodes; ++n) {
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::close(go[1]);
        char c;
        // The pipe is a starting gate: read blocks while a write end is open anywhere and returns
        // 0 once the last is closed. That is why the child gives up its own copy first; a negative
        // result, such as an interrupted call, is tried again.
        while (::read(go[0], &c, 1) < 0) {
        }
        Text error;
        const bool ok =
            files_->AppendLine(name, "entry " + std::to_string(n) + "\r\n", "HEAD\r\n", error);
        ::_exit(ok ? 0 : 1);
      }
      nodes.push_back(pid);
    }
    ::close(go[0]);
    ::close(go[1]);  // every node starts now
    for (const pid_t pid : nodes) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string log = Contents(name);
    // Searching backwards from position 0 can only match at the start, so this checks the first
    // bytes; the next search, from 1, finds a second header anywhere later.
    ASSERT_EQ(log.rfind("HEAD\r\n", 0), 0u) << "round " << round << ": " << log;
    EXPECT_EQ(log.find("HEAD", 1), std::string::npos) << log;
    // The header has 6 bytes and each entry 9, giving 78 for eight nodes. This holds only while
    // node numbers have one digit.
    EXPECT_EQ(log.size(), 6 + kNodes * 9u) << log;
  }
}

}  // namespace
}  // namespace rv
