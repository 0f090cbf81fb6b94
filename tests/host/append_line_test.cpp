#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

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
};

TEST_F(AppendLineTest, CreatesThenAppendsExactBytes) {
  const std::string name = dir_ + "/BAD.TXT";
  Text error = "stale";
  ASSERT_TRUE(AppendLine(name, "555-1234\r\n", error));
  EXPECT_EQ(error, "");
  ASSERT_TRUE(AppendLine(name, std::string("9\0x\r\n", 5), error));
  EXPECT_EQ(Contents(name), std::string("555-1234\r\n9\0x\r\n", 15));
}

TEST_F(AppendLineTest, UnwritablePlacesReportAReason) {
  Text error;
  EXPECT_FALSE(AppendLine(dir_ + "/missing/BAD.TXT", "1\r\n", error));
  EXPECT_NE(error, "");
  error.clear();
  EXPECT_FALSE(AppendLine(dir_, "1\r\n", error));  // a directory
  EXPECT_NE(error, "");
  error.clear();
  EXPECT_FALSE(AppendLine("", "1\r\n", error));
  EXPECT_NE(error, "");
}

}  // namespace
}  // namespace rv
