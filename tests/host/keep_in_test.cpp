// The door keeps its secrets in: not dumpable, no core file from a crash, and the core limit
// given back to the F2 shell's child.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "host/host.h"

namespace rv {
namespace {

// What a child that ran KeepSecretsIn found: its dumpable flag and core limits, then the core
// limit RestoreCoreLimit gave back.
struct Kept {
  int dumpable = -1;
  rlim_t soft = 1, hard = 0, restored = 0;
};

TEST(KeepSecretsIn, NotDumpableNoCoreLimitAndTheLimitFoundGivenBack) {
  rlimit start{};
  ASSERT_EQ(::getrlimit(RLIMIT_CORE, &start), 0);
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Started with as much as may be had: the door must lower it.
    rlimit all{start.rlim_max, start.rlim_max};
    ::setrlimit(RLIMIT_CORE, &all);
    KeepSecretsIn();
    Kept k;
    k.dumpable = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
    rlimit now{};
    ::getrlimit(RLIMIT_CORE, &now);
    k.soft = now.rlim_cur;
    k.hard = now.rlim_max;
    RestoreCoreLimit();
    ::getrlimit(RLIMIT_CORE, &now);
    k.restored = now.rlim_cur;
    (void)!::write(out[1], &k, sizeof k);
    ::_exit(0);
  }
  ::close(out[1]);
  Kept k;
  ASSERT_EQ(::read(out[0], &k, sizeof k), static_cast<ssize_t>(sizeof k));
  ::close(out[0]);
  ::waitpid(pid, nullptr, 0);
  EXPECT_EQ(k.dumpable, 0);
  EXPECT_EQ(k.soft, 0u);
  EXPECT_EQ(k.hard, start.rlim_max);
  EXPECT_EQ(k.restored, start.rlim_max);
}

// A crash still ends the process by its signal, as the board expects, only without a core file
// in its folder, whatever core limit it was started with.
TEST(KeepSecretsIn, ACrashEndsByItsSignalWithoutACoreFile) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("rv_core_" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(2);
    rlimit all{};
    ::getrlimit(RLIMIT_CORE, &all);
    all.rlim_cur = all.rlim_max;
    ::setrlimit(RLIMIT_CORE, &all);
    KeepSecretsIn();
    ::signal(SIGSEGV, SIG_DFL);
    ::raise(SIGSEGV);
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  EXPECT_FALSE(WCOREDUMP(status));
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace rv
