// The database the report tests, the end-to-end runs and the benchmark read:
//
//   Organization Structure   folder: "Org Plan" (Kick-off)
//     Sales                  folder: "Alpha", "Beta"; Archive ("Gamma"); Empty
//       East                 no projects; member dan
//     Support                no projects; member cat
//
//   amy (Sales, Designers)  bob (Sales)  cat (Support, Designers)  dan (East)
//
//   Alpha  1 Design [In Progress]   1.1 Sketch [Complete]   1.2 Review [Planning]
//          2 Build [Not Started]
//   Beta   1 Survey [In Progress]   2 Report [Cancelled]
//   Gamma  1 Archive [Complete]     1.1 Boxes [Complete]    1.2 Labels [Complete]
//
// Projects have 8-hour days; to-dos of several accounts carry efforts, and
// timesheet values of every kind (Standard Hours, Overtime, Km, Cost, Place
// (a pop-up list), Night) lie in the weeks of 4 and 11 March 2024. Custom
// details of accounts, projects and tasks are set, one of them on a detail
// removed since. Three table report designs are listed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "_datetime.h"

class Account;
class AccountGroup;
class ClientDatabaseRoot;
class IterReportDesign;
class OrgStructNode;
class Project;
class ProjectFolder;
class SyncObjectFolder;
class TaskDocument;
class TaskTreeNode;
class TodoElem;

namespace ReportFixture {

// 4 March 2024, a Monday, plus `days`.
Vexil::DateTime::GDateTime day(int days);

struct Fixture {
  OrgStructNode* orgRoot = nullptr;
  OrgStructNode* sales = nullptr;
  OrgStructNode* east = nullptr;
  OrgStructNode* support = nullptr;
  ProjectFolder* archive = nullptr;  // F1, holding Gamma
  ProjectFolder* empty = nullptr;    // F2

  Account* amy = nullptr;
  Account* bob = nullptr;
  Account* cat = nullptr;
  Account* dan = nullptr;
  AccountGroup* designers = nullptr;

  Project* orgPlan = nullptr;  // P0, in the root's own folder
  Project* alpha = nullptr;    // P1
  Project* beta = nullptr;     // P2
  Project* gamma = nullptr;    // P3

  TaskTreeNode* kickOff = nullptr;
  TaskTreeNode* design = nullptr;
  TaskTreeNode* sketch = nullptr;
  TaskTreeNode* review = nullptr;
  TaskTreeNode* build = nullptr;
  TaskTreeNode* survey = nullptr;
  TaskTreeNode* report = nullptr;
  TaskTreeNode* archiveTask = nullptr;
  TaskTreeNode* boxes = nullptr;
  TaskTreeNode* labels = nullptr;

  // Named by account and task; planned hours, Standard Hours booked.
  TodoElem* amyDesign = nullptr;    // 16 h planned, 8 + 6 h on 4 and 5 March
  TodoElem* bobDesign = nullptr;    // 4 h
  TodoElem* amySketch = nullptr;    // 8 h
  TodoElem* bobSurvey = nullptr;    // 6 h
  TodoElem* catSurvey = nullptr;    // 2 h
  TodoElem* danBoxes = nullptr;     // 1 h

  TaskDocument* drawing = nullptr;  // on Design
  TaskDocument* minutes = nullptr;  // on Survey

  // Timesheet value kinds (Standard Hours is the database's own, 1).
  std::uint16_t standardHours = 1;
  std::uint16_t overtime = 0, km = 0, cost = 0, place = 0, night = 0;
  // Custom detail ids.
  std::uint32_t phone = 0, bio = 0, retired = 0;  // accounts; retired is removed
  std::uint32_t budget = 0;                       // projects
  std::uint32_t risk = 0;                         // tasks

  // Projects ▸ Tasks ▸ To-dos: Name, Planned Effort, Left (Planned_Effort -
  // Actual_Effort), weekly Standard Hours with its total.
  IterReportDesign* effortByWeek = nullptr;
  // Organisation nodes ▸ Accounts ▸ To-dos: Name, Full Name, Planned Effort.
  IterReportDesign* teamTodos = nullptr;
  // Projects ▸ Accounts ▸ To-dos: Name, Planned Effort, Standard Hours (all time).
  IterReportDesign* projectTeams = nullptr;

  // What the account that built it holds checked out.
  std::vector<TaskTreeNode*> tasks() const;
};

// Builds the fixture into the profile's database, inside the caller's
// client transaction, logged in as `me` (who manages the projects).
Fixture build(ClientDatabaseRoot& root, Account& me);

// The timesheet values, inside the caller's transaction (a second one, so
// that the to-dos exist when their values are booked).
void bookTimesheetValues(const Fixture& fixture);

// The text a report shows for a date.
std::string dateText(const Vexil::DateTime::GDateTime& date);

}  // namespace ReportFixture
