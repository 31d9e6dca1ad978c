// The task documents dialog's changes, without widgets: the list it edits
// (a task's own documents, or the documents attached to one to-do element),
// the check-out gate every change of the set passes, and adding from files,
// from a template or as a copy, each in client transaction blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class DocTemplate;
class InProjCheckoutable;
class TaskDocument;
class TaskTreeNode;
class TodoElem;
namespace Vexil::Sync {
class SyncObject;
}

namespace TaskDocuments {

// "report.v2.txt" -> name "report.v2", extension ".txt"; no dot: no extension.
struct FileNameParts {
  std::string name;
  std::string extension;
};
FileNameParts splitFileName(std::string_view path);

// A file's type text: the desktop's description of its content; nullopt
// (with the reason in `error`) when the file cannot be read.
std::optional<std::string> fileTypeText(const std::string& path, std::string& error);

struct Services {
  // Takes the object for the current account; throws
  // SynchroLogic::AlreadyCheckoutError when another account holds it.
  std::function<void(Vexil::Sync::SyncObject*)> checkout;
  std::function<void(Vexil::Sync::SyncObject*)> refreshObject;
  // The checked-out notice for a task (holder, task name).
  std::function<void(const std::string& holder, const std::string& taskName)> showHolder;
  std::function<std::optional<std::string>(const std::string& path, std::string& error)> typeText = &fileTypeText;

  // The client's own (SynchroLogic, the checked-out notice form when made).
  static Services standard();
};

class DocumentList {
public:
  DocumentList(TaskTreeNode* task, TodoElem* element) : fTask(task), fElement(element) {}
  bool todoMode() const { return fElement != nullptr; }
  TaskTreeNode* task() const { return fTask; }
  std::vector<TaskDocument*> documents() const;
  // Attached to the element, or appended to the task's documents.
  void add(TaskDocument* document);
  // Detached from the element (the object stays), or removed from its task
  // and deleted.
  void remove(TaskDocument* document);

private:
  TaskTreeNode* fTask;
  TodoElem* fElement;
};

// True when the current account holds the task, possibly after asking
// (message 3) and checking it out; otherwise the notice or nothing.
bool ensureTaskCheckedOut(TaskTreeNode* task, const Services& services);

// One document per file, each in a block of its own, in the given order.
// A file whose type cannot be told stops the rest with an error box; the
// ones before stay. Answers the id of the last document added (0: none).
std::uint32_t addFiles(DocumentList& list, const std::vector<std::string>& paths, const Services& services);
TaskDocument* addFromTemplate(DocumentList& list, const DocTemplate& source, const std::string& name);
// A copy of the document's texts and content under the new name; nothing
// else is created or left behind.
TaskDocument* duplicate(DocumentList& list, TaskDocument& source, const std::string& name);

}  // namespace TaskDocuments
