// The thirteen report levels: organisation nodes, accounts, projects (with
// their folders), tasks, to-do entries, assignments and documents, each
// walking the objects below the object of the level above. One instance of
// each is entered into the iterator table at its stored number by
// registerReportLevels(), called once before the first report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ReportIterator.h"

class Account;
class Project;

namespace Vexil::Odb {
class OdbStorage;
}

// The database the root levels walk (the organisation tree, the account
// list); each run sets the storage of its design.
Vexil::Odb::OdbStorage*& reportStorage();

// Enters the thirteen levels into the iterator table (again is harmless).
void registerReportLevels();

// A level with the catalogue's fixed name, kind, icon, fields and sub-levels.
class CatalogueLevel : public BaseRepIter {
public:
  std::string getName() const override;
  void getSubIterClasses(std::vector<RepIterClass*>& out) const override;
  bool isRootIterator() const override;
  void drawIcon(QImage& bitmap) const override;
  std::int32_t getObjectKind() const override;
  void getAvailableFields(std::set<IterRepAttrib>& fields) const override;
  void getImage(Object* object, TblCellValue& cell) override;

protected:
  // The level's own number in the iterator table.
  explicit CatalogueLevel(std::uint16_t index) : fIndex(index) {}

private:
  std::uint16_t fIndex;
};

class OrgStructIter final : public CatalogueLevel {
public:
  OrgStructIter();
  IterPos* createIterPos(Object* context, std::int32_t level) override;
  bool nextNatural(Object*& out, IterPos* pos, std::int32_t& level) override;
  bool getFieldValue(Object* object, const ValueDescr& descr, PrintableValue& value) override;
  std::int32_t getIndent(IterPos* pos) override;

  // The first level below is the accounts level: nodes are chosen by their
  // member accounts and totalled over them.
  std::uint8_t fAccountsBelow = 0;
};

class AccountIter final : public CatalogueLevel {
public:
  AccountIter();
  IterPos* createIterPos(Object* context, std::int32_t level) override;
  bool nextNatural(Object*& out, IterPos* pos, std::int32_t& level) override;
  bool getFieldValue(Object* object, const ValueDescr& descr, PrintableValue& value) override;
  void getImage(Object* object, TblCellValue& cell) override;
};

class ProjectsByOrgStructIter final : public CatalogueLevel {
public:
  ProjectsByOrgStructIter();
  IterPos* createIterPos(Object* context, std::int32_t level) override;
  bool nextNatural(Object*& out, IterPos* pos, std::int32_t& level) override;
  bool getFieldValue(Object* object, const ValueDescr& descr, PrintableValue& value) override;
  void getImage(Object* object, TblCellValue& cell) override;
  std::int32_t getIndent(IterPos* pos) override;
};

class TaskIter final : public CatalogueLevel {
public:
  TaskIter();
  IterPos* createIterPos(Object* context, std::int32_t level) override;
  bool nextNatural(Object*& out, IterPos* pos, std::int32_t& level) override;
  bool getFieldValue(Object* object, const ValueDescr& descr, PrintableValue& value) override;
  std::int32_t getIndent(IterPos* pos) override;
};

class TodosByAccountIter final : public CatalogueLevel {
public:
  TodosByAccountIter();
  IterPos* createIterPos(Object* context, std::int32_t level) override;
  bool nextNatural(Object*& out, IterPos* pos, std::int32_t& level) override;
  bool getFieldValue(Object* object, const ValueDescr& descr, PrintableValue& value) override;
};

class AssignmentIter final : public CatalogueLevel {
public:
  AssignmentIter();
  IterPos* createIterPos(Object* context, std::int32_t level) override;
  bool nextNatural(Object*& out, IterPos* pos, std::int32_t& level) override;
  bool getFieldValue(Object* object, const ValueDescr& descr, PrintableValue& value) override;
  void getImage(Object* object, TblCellValue& cell) override;
};

class DocumentIter final : public CatalogueLevel {
public:
  DocumentIter();
  IterPos* createIterPos(Object* context, std::int32_t level) override;
  bool nextNatural(Object*& out, IterPos* pos, std::int32_t& level) override;
  bool getFieldValue(Object* object, const ValueDescr& descr, PrintableValue& value) override;
};

class TodosByTaskIter final : public CatalogueLevel {
public:
  TodosByTaskIter();
  IterPos* createIterPos(Object* context, std::int32_t level) override;
  bool nextNatural(Object*& out, IterPos* pos, std::int32_t& level) override;
  bool getFieldValue(Object* object, const ValueDescr& descr, PrintableValue& value) override;
  void getImage(Object* object, TblCellValue& cell) override;
};

// The projects of an account's to-do entries. Its rows are the projects
// themselves (a project is also the key a project selection matches); the
// account is kept here for the entries and totals of the row's group.
class ProjectsOfAccountTodosIter final : public CatalogueLevel {
public:
  ProjectsOfAccountTodosIter();
  IterPos* createIterPos(Object* context, std::int32_t level) override;
  bool nextNatural(Object*& out, IterPos* pos, std::int32_t& level) override;
  bool getFieldValue(Object* object, const ValueDescr& descr, PrintableValue& value) override;

  // The account given to the latest createIterPos.
  Account* fCurrentAccount = nullptr;
};

// The entries of one per-project group: the row of the level above (its
// project) with that level's account.
class TodosGrouppedByProjectsIter final : public CatalogueLevel {
public:
  TodosGrouppedByProjectsIter();
  IterPos* createIterPos(Object* context, std::int32_t level) override;
  bool nextNatural(Object*& out, IterPos* pos, std::int32_t& level) override;
  bool getFieldValue(Object* object, const ValueDescr& descr, PrintableValue& value) override;
};

class AllProjectIter final : public CatalogueLevel {
public:
  AllProjectIter();
  IterPos* createIterPos(Object* context, std::int32_t level) override;
  bool nextNatural(Object*& out, IterPos* pos, std::int32_t& level) override;
  bool getFieldValue(Object* object, const ValueDescr& descr, PrintableValue& value) override;

  // Rebuilt by each createIterPos: every node's projects by object id, the
  // nodes in tree order.
  std::vector<Project*> fProjects;
};

class AccountsByProjectIter final : public CatalogueLevel {
public:
  AccountsByProjectIter();
  IterPos* createIterPos(Object* context, std::int32_t level) override;
  bool nextNatural(Object*& out, IterPos* pos, std::int32_t& level) override;
  bool getFieldValue(Object* object, const ValueDescr& descr, PrintableValue& value) override;
  void getImage(Object* object, TblCellValue& cell) override;

  // The project given to the latest createIterPos (null for a folder).
  Project* fCurrentProject = nullptr;
};

class TodosOfAccountByProjectIter final : public CatalogueLevel {
public:
  TodosOfAccountByProjectIter();
  IterPos* createIterPos(Object* context, std::int32_t level) override;
  bool nextNatural(Object*& out, IterPos* pos, std::int32_t& level) override;
  bool getFieldValue(Object* object, const ValueDescr& descr, PrintableValue& value) override;
};

// The registered instances, for the levels that read each other's state.
OrgStructIter& orgStructLevel();
AccountsByProjectIter& accountsByProjectLevel();
ProjectsOfAccountTodosIter& projectsOfAccountTodosLevel();
AllProjectIter& allProjectLevel();
