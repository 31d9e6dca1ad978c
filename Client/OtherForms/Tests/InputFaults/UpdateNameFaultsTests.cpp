// A file name the server chose for an update reaches neither the trace log
// nor the refusal message before it is checked, and is shown escaped.
#include "../Connection/UpdateFixture.h"

namespace views_reports_print_faults_input {

using ConnectionTest::ReplyChannel;

class InputFaults : public ConnectionTest::UpdateFixture {};

TEST_F(InputFaults, Item23_UpdateNameCheckedBeforeItIsLoggedOrShown) {
  const std::string name = "tolmclnt\nAUP: update applied\x1b[2J\\";
  ReplyChannel c = reply(signedSet({{name, "x"}}, key));
  std::vector<std::string> said;
  ClientUpdate::Progress progress;
  progress.log = [&](const std::string& line) { said.push_back(line); };
  std::string refusal;
  try {
    ClientUpdate::download(c, folders, progress, publicOf(key));
  } catch (const Vexil::Exceptions::ExceptionBase& e) {
    refusal = e.what();
  }
  EXPECT_EQ(refusal,
            "The server sent the file name \"tolmclnt\\x0aAUP: update applied\\x1b[2J\\x5c\", which is not a plain "
            "name.");
  for (const std::string& line : said) EXPECT_EQ(line.find("tolmclnt"), std::string::npos) << line;
}

TEST(InputFaultsNames, Item23_ShownNamesEscapeControlCharacters) {
  const struct {
    std::string name, shown;
  } cases[] = {
      {"tolmclnt.eng", "tolmclnt.eng"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"tab\there\r", "tab\\x09here\\x0d"},
      {"del\x7f", "del\\x7f"},
      {"back\\slash", "back\\x5cslash"},
  };
  for (const auto& c : cases) EXPECT_EQ(ClientUpdate::shownName(c.name), c.shown) << c.shown;
}

}  // namespace views_reports_print_faults_input
