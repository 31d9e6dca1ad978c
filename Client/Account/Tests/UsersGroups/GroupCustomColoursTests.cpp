// The groups' colours as the colour dialog's custom colours when a user is
// given a colour of his own.
#include <QApplication>

#include "../../../AppLogic/Tests/ProjectOperations/OperationsFixture.h"
#include "DbAccounts.h"
#include "GroupCustomColours.h"
#include "NewUserAddForm.h"
#include "Ui/Application.h"
#include "Ui/ButtonControls.h"
#include "Ui/PanelControls.h"
#include "Ui/QtConvert.h"
#include "Ui/ScriptedPrompts.h"
#include "Ui/TextControls.h"

namespace {

class GroupCustomColours : public ProjectOperationsTest::OperationsFixture {
protected:
  // A directory of its own with these group colours, in this order (the
  // directory keeps its groups by name).
  Accounts* directoryWith(const std::vector<std::uint32_t>& colours) {
    Accounts* d = nullptr;
    inBlock([&] {
      d = new (storage.get()) Accounts(directory()->groupId());
      for (std::size_t i = 0; i < colours.size(); ++i) {
        auto* g = new (storage.get()) AccountGroup(d, (std::string("Group ") + char('A' + i)).c_str());
        EXPECT_TRUE(d->addGroup(g));
        g->setColour(colours[i]);
      }
    });
    return d;
  }
};

TEST_F(GroupCustomColours, GroupsGiveTheirRgbValuesInGroupOrder) {
  const Accounts* three = directoryWith({0x0000FF, Ui::Colors::clBtnFace, 0x123456});
  EXPECT_EQ(UserAccounts::groupCustomColours(*three),
            (std::vector<Ui::Color>{0x0000FF, Ui::resolveColor(Ui::Colors::clBtnFace), 0x123456}));
  EXPECT_EQ(UserAccounts::groupCustomColours(*directoryWith({})), std::vector<Ui::Color>{});
}

TEST_F(GroupCustomColours, MoreThanSixteenGroupsGiveTheFirstSixteen) {
  std::vector<std::uint32_t> twenty;
  for (std::uint32_t i = 0; i < 20; ++i) twenty.push_back(0x010101 * (i + 1));
  const std::vector<Ui::Color> custom = UserAccounts::groupCustomColours(*directoryWith(twenty));
  EXPECT_EQ(custom, std::vector<Ui::Color>(twenty.begin(), twenty.begin() + 16));
}

TEST_F(GroupCustomColours, TheDialogOffersThemAndTheChosenColourReachesThePanel) {
  Ui::ensureApplication();
  Ui::ScriptedPrompts prompts;
  Ui::ScopedPrompts scoped{prompts};
  TNewUserAddForm form;
  form.fAccount = nullptr;
  form.show();
  QApplication::processEvents();
  form.UseSpecColorCHB->setChecked(true);
  prompts.answerColor(0x4080C0);
  form.ColorBtn->click();
  ASSERT_EQ(prompts.asked().size(), 1u);
  // The built-in directory's groups, in its order.
  EXPECT_EQ(prompts.asked()[0].customColours, (std::vector<Ui::Color>{0x0000FF, 0x00C8FF, 0x00C8FF, 0x00FF00}));
  EXPECT_EQ(form.ColorPanel->palette().color(QPalette::Window), Ui::toQColor(0x4080C0));

  // Cancelled: the panel keeps its colour.
  prompts.answerColor(std::nullopt);
  form.ColorBtn->click();
  EXPECT_EQ(form.ColorPanel->palette().color(QPalette::Window), Ui::toQColor(0x4080C0));
  EXPECT_TRUE(prompts.allAnswersUsed());
}

}  // namespace
