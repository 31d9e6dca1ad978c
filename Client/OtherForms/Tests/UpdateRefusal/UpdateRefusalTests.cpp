// Updates the client must not take: with no release key the offer is refused
// before anything is asked for or read, and a signed set whose manifest does
// not name a build newer than this one (an older release replayed) is refused
// after the download, leaving nothing listed.
#include "../Connection/UpdateFixture.h"

namespace ConnectionTest {
namespace {

using ClientUpdate::Outcome;

class UpdateRefusal : public UpdateFixture {};

TEST_F(UpdateRefusal, WithoutAReleaseKeyTheOfferIsRefusedBeforeAnyByte) {
  ASSERT_TRUE(ClientUpdate::releaseKey().empty());
  ReplyChannel c = reply(signedSet({{"tolmclnt", std::string(9000, 'x')}}, key));
  std::vector<std::string> said;
  ClientUpdate::Progress progress;
  progress.log = [&](const std::string& line) { said.push_back(line); };
  progress.piece = [&](std::uint32_t k) { pieces.push_back(k); };
  EXPECT_EQ(ClientUpdate::download(c, folders, progress, ClientUpdate::releaseKey()), Outcome::Refused);
  EXPECT_TRUE(c.written.empty());  // not even request 11
  EXPECT_EQ(c.at, 0u);
  EXPECT_TRUE(pieces.empty());
  EXPECT_FALSE(std::filesystem::exists(folders.updateFolder()));
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("no release key"), std::string::npos) << said[0];
}

// The manifest's build line decides whether a set may be applied: only a
// build newer than this client's.
TEST_F(UpdateRefusal, TheManifestMustNameANewerBuild) {
  const auto withHeader = [&](const std::string& header) {
    const std::string content = "new";
    std::string manifest = header + sha256(content) + " 3 tolmclnt\n";
    manifest += "signature " + sign(key, manifest) + "\n";
    return std::vector<SentFile>{{"tolmclnt", content}, {ClientUpdate::kManifestName, manifest}};
  };
  const std::string newer = "build " + std::to_string(ClientUpdate::kBuild + 1) + "\n";
  const struct {
    const char* what;
    std::vector<SentFile> set;
    bool accepted;
  } cases[] = {
      {"an older build", signedSet({{"tolmclnt", "new"}}, key, ClientUpdate::kBuild - 1), false},
      {"this build", signedSet({{"tolmclnt", "new"}}, key, ClientUpdate::kBuild), false},
      {"no build", withHeader(""), false},
      {"two builds", withHeader(newer + newer), false},
      {"a build that is no number", withHeader("build 16x\n"), false},
      {"a negative build", withHeader("build -1\n"), false},
      {"a newer build", withHeader(newer), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ReplyChannel channel = reply(c.set);
    if (c.accepted) {
      EXPECT_EQ(download(channel), Outcome::Downloaded);
      EXPECT_EQ(ClientUpdate::pendingCount(folders.listFile()), 2);
    } else {
      EXPECT_THROW(download(channel), Vexil::Exceptions::ExceptionBase);
      EXPECT_EQ(ClientUpdate::pendingCount(folders.listFile()), 0);
      EXPECT_FALSE(std::filesystem::exists(folders.updateFolder() + "/tolmclnt"));
    }
  }
}

}  // namespace
}  // namespace ConnectionTest
