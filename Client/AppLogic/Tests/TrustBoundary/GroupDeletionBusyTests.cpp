// A group deletion that meets a member's account held by her own session
// past the server's lock wait: the administrator's client hears busy, runs
// the deletion again, and it completes once the holder is given up.
#include <gtest/gtest.h>

#include <string>

#include "../Support/TrustFixture.h"

namespace {

class GroupDeletionBusy : public TrustFixture {
protected:
  // Past the server's lock wait (20 s), so the first run is answered busy.
  GroupDeletionBusy() : TrustFixture("groupbusy") { folder.set("General", "Idle Lock Time Limit", "25000"); }
};

TEST_F(GroupDeletionBusy, TheDeletionIsRunAgainAndCompletes) {
  const std::string crew = must(*admin, "add-group Crew", "group");
  must(*admin, "join-group " + ids["mem"] + " Crew");
  const std::string directory = must(*admin, "find Accounts", "ids");
  EXPECT_EQ(must(as("mem"), "hold-group " + ids["mem"]), "OK status=0");
  // Busy after the lock wait, then run again: it waits for the holder.
  ASSERT_TRUE(admin->send("detach " + directory + " " + crew));
  EXPECT_EQ(admin->readLine(90000).value_or("(no answer)"), "OK");
  // The holder hears that its transaction was given up, and works on.
  EXPECT_EQ(as("mem").ask("hold-group " + ids["mem"]).rfind("OK status=FFFC", 0), 0u);
  for (ClientProcess* client : {admin.get(), &as("mem")}) {
    const std::string refs = must(*client, "refs " + ids["mem"], "ids");
    EXPECT_EQ(("," + refs).find("," + crew + ":"), std::string::npos) << refs;
  }
}

}  // namespace
