// A start of the real server on a disk that has no room left: its first
// write of the database fails, and the server ends as a stop for a failed
// write does (its failure exit, the system's reason, what to do), not as a
// start refused for another reason. Once room is freed it starts and serves.
// Mounting needs root: a machine that does not allow it skips the test,
// saying so.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>

#include "../Process/ServerProcess.h"
#include "MountedFolder.h"
#include "Server.h"

namespace start_on_full_disk_tests {

using namespace ServerTest;

TEST(StartOnFullDisk, EndsWithTheFailedWritesExitAndStartsOnceThereIsRoom) {
  ServerFolder folder;
  MountedFolder mount{folder.root()};
  if (const std::string why = mount.mountTmpfs(16u << 20); !why.empty()) GTEST_SKIP() << "Skipped: " << why;
  {
    ServerProcess first;
    ASSERT_TRUE(folder.start(first));
    ASSERT_TRUE(first.waitReady()) << first.stderrText();
    first.signal(SIGTERM);
    ASSERT_EQ(first.waitExit(), 0) << first.stderrText();
  }
  const std::string filler = folder.path("filler");
  ASSERT_TRUE(mount.fillLeaving(filler, 0));

  ServerProcess full;
  ASSERT_TRUE(folder.start(full));
  EXPECT_FALSE(full.waitReady());
  EXPECT_EQ(full.waitExit(), TolmServer::kExitStorageFailed) << full.stderrText();
  EXPECT_NE(full.stderrText().find("No space left on device"), std::string::npos) << full.stderrText();
  EXPECT_NE(full.stderrText().find("free room on its disk"), std::string::npos) << full.stderrText();

  ASSERT_EQ(::unlink(filler.c_str()), 0);
  ServerProcess again;
  ASSERT_TRUE(folder.start(again));
  ASSERT_TRUE(again.waitReady()) << again.stderrText();
  again.signal(SIGTERM);
  EXPECT_EQ(again.waitExit(), 0) << again.stderrText();
}

}  // namespace start_on_full_disk_tests
