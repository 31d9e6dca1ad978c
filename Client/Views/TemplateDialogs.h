// The dialogs the template commands show: the template dialog
// (TTemplatePrejectForm, task templates) and the assignment instantiation
// dialog (TInsertTemplateAssignmentForm). The frame implements them over the
// real forms; tests script fakes.
#pragma once

#include <string>
#include <vector>

class SyncObjectFolder;
class TaskTreeNode;
namespace Vexil::Sync {
class SyncObject;
}

namespace Views {

// What the template dialog hands back, by its controls.
struct TemplateChoice {
  std::string name;                            // NameEdit
  bool includeDocuments = false;               // IncDocCB
  bool includeLinks = false;                   // IncLinkCB
  bool includeAssignments = false;             // IncAssCB
  bool asIndividuals = false;                  // IndivRB
  bool groupsOnly = true;                      // GroupRB
  SyncObjectFolder* folder = nullptr;          // the chosen folder's task-template list (saving)
  TaskTreeNode* selectedTemplate = nullptr;    // the chosen template (inserting); null: none
  // Saving: same-named templates of the folder the user agreed to replace;
  // the caller deletes them in the block that stores the new one.
  std::vector<Vexil::Sync::SyncObject*> replaced;
};

class TemplateDialogs {
public:
  virtual ~TemplateDialogs();

  // Saving (kind 0, executeSave): the name comes preset; true for OK.
  virtual bool executeSave(TemplateChoice& choice) = 0;
  // Inserting (setMode with kind 0, modal): true for OK.
  virtual bool executeInsert(TemplateChoice& choice) = 0;
  // "Instantiate Assignment" over the template's tree: true for OK.
  virtual bool executeAssignments(TaskTreeNode* templateTop) = 0;
  // The account the user chose for a template assignment, else its own
  // live account, else null. The client's answer to the model's account
  // question (event 4208) while the copy runs after the dialog closed.
  virtual Vexil::Sync::SyncObject* accountFor(Vexil::Sync::SyncObject* templateAssignment) = 0;
};

// The dialogs when the program has installed none: each answers Cancel.
class UnattendedTemplateDialogs final : public TemplateDialogs {
public:
  bool executeSave(TemplateChoice&) override { return false; }
  bool executeInsert(TemplateChoice&) override { return false; }
  bool executeAssignments(TaskTreeNode*) override { return false; }
  Vexil::Sync::SyncObject* accountFor(Vexil::Sync::SyncObject*) override { return nullptr; }
};

}  // namespace Views
