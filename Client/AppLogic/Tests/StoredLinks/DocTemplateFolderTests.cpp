// Save Document as Template into an organisation unit's document-template
// folder that another profile made: a project manager, a task writer who
// manages projects, and the administrator on a fresh profile each save one,
// and a new profile reads it there with the document's content. (Profiles
// other than the folder's maker once failed the client's group-chain check:
// the template's block was allocated before its content argument was
// fetched, and the fetch took the template's id.)
#include <gtest/gtest.h>

#include "../Support/TrustFixture.h"

using ServerTest::answerField;

namespace doc_template_folder_tests {

struct Saver {
  const char* name;
  const char* login;
  // The manage-projects setting given first (the others' own rights stay).
  bool managesProjects;
};

void PrintTo(const Saver& s, std::ostream* out) { *out << s.name; }

class DocTemplateFolder : public TrustFixture, public ::testing::WithParamInterface<Saver> {
protected:
  DocTemplateFolder() : TrustFixture("doctemplates") {}
};

TEST_P(DocTemplateFolder, ASaveFromAnotherProfileIsFiledWithItsContent) {
  const Saver& saver = GetParam();
  const std::string document = must(*admin, "add-document " + in + " Minutes", "document");
  const std::string folder = must(*admin, "add-org-unit Unit", "templates");
  ASSERT_FALSE(folder.empty());
  ClientProcess* client = nullptr;
  std::unique_ptr<ClientProcess> fresh;
  if (std::string(saver.login) == "Admin") {
    // One session per account: the folder's maker logs out first.
    quit(*admin);
    admin.reset();
    fresh = open("admin-fresh", "Admin", "");
    client = fresh.get();
  } else {
    if (saver.managesProjects) must(*admin, "set-account " + ids[saver.login] + " 1 0");
    client = &as(saver.login);
    must(*client, "refresh");
  }
  const std::string answer = client->ask("add-template " + document + " " + folder);
  ASSERT_EQ(answer.rfind("OK template=", 0), 0u) << answer;
  const std::string made = answerField(answer, "template");
  if (fresh) quit(*fresh);
  if (admin) {
    quit(*admin);
    admin.reset();
  }

  // Read on a new profile of its own.
  ClientProcess reader;
  ASSERT_EQ(start(reader, "reader", "Admin", "").rfind("OK account=", 0), 0u);
  ASSERT_EQ(reader.ask("fetch"), "OK first=1");
  EXPECT_NE(reader.ask("show " + folder).find("entries=[ " + made + "]"), std::string::npos)
      << reader.ask("show " + folder);
  EXPECT_EQ(reader.ask("show " + made), "OK name=Minutes content=Minutes");
  quit(reader);
}

INSTANTIATE_TEST_SUITE_P(
    Savers, DocTemplateFolder,
    ::testing::Values(Saver{"AProjectManager", "mgr", false}, Saver{"ATaskWriterWhoManagesProjects", "mem", true},
                      Saver{"TheAdministratorOnAFreshProfile", "Admin", false}),
    [](const ::testing::TestParamInfo<Saver>& info) { return std::string(info.param.name); });

}  // namespace doc_template_folder_tests
