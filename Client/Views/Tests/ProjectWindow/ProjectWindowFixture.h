// The project window over the sample project, offscreen: the window's host
// hooks recorded (menu checks, check-ins) and every object writable unless a
// test says otherwise; the scripted frame answers the questions.
#pragma once

#include <QApplication>
#include <memory>

#include "../../../AppLogic/Tests/Support/SampleProject.h"
#include "CalendarGraph.h"
#include "ProjectForm.h"
#include "ProjectFormSplitter.h"
#include "ProjectWindowOpen.h"
#include "ProjectWindowController.h"
#include "ProjectWindowControllerModel.h"
#include "TreeGrid.h"
#include "Ui/Application.h"

namespace ProjectWindowTest {

// Projects made while it is installed get the real change log and the real
// custom-detail value list.
class RealLogPeople : public TaskTest::FakePeople {
public:
  Vexil::Sync::SyncObject* createRawLog(Vexil::Odb::OdbStorage* s, std::uint32_t g) override {
    return new (s) SyncRawLog(g);
  }
  void appendLog(Vexil::Sync::SyncObject* log, std::uint8_t kind, const std::string& text,
                 std::uint32_t accountId) override {
    if (writeLog) static_cast<SyncRawLog*>(log)->append(kind, text, accountId);
  }
  bool writeLog = true;
  Vexil::Sync::SyncObject* createAccountParams(Vexil::Odb::OdbStorage* s, std::uint32_t g) override {
    return new (s) AccountParams(g);
  }
};

class ProjectWindowFixture : public AppLogicTest::SampleProjectTest {
protected:
  void SetUp() override {
    Ui::ensureApplication();
    SampleProjectTest::SetUp();
    Views::ProjectWindowHost& host = Views::projectWindowHost();
    host = {};
    host.accessOf = [this](Vexil::Odb::OdbObject*) { return access; };
    host.setShowMenuChecks = [this](bool d, bool a) { menuChecks = {d, a}; };
    host.checkin = [this](Vexil::Sync::SyncObject* o) { checkedIn.push_back(o->getId()); };
    host.isAdministrator = [this] { return administrator; };
    host.addNodeRights = [](TaskTreeNode*) {};
  }
  // A project made with the real log and value list.
  Project* realProject(const char* name) {
    Project* made = nullptr;
    PeopleModel::install(&realPeople);
    inBlock([&] {
      made = project(name);
      addTask(made->taskTreeRoot(), "T1");
    });
    PeopleModel::install(&people);
    return made;
  }
  void TearDown() override {
    windows.clear();
    Views::projectWindowHost() = {};
    SampleProjectTest::TearDown();
  }
  TProjectForm& open(Project* project = nullptr, ProjectFormDisplayOptions* options = nullptr) {
    windows.push_back(std::make_unique<TProjectForm>(project ? project : p, options));
    TProjectForm& w = *windows.back();
    w.resize(900, 500);
    w.show();
    QApplication::processEvents();
    return w;
  }
  static bool shown(QWidget* w) { return w && !w->isHidden(); }

  RealLogPeople realPeople;
  std::uint32_t access = 2;
  bool administrator = false;
  std::pair<bool, bool> menuChecks{false, false};
  std::vector<std::uint32_t> checkedIn;
  std::vector<std::unique_ptr<TProjectForm>> windows;
};

}  // namespace ProjectWindowTest
