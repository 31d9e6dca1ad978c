// Tasks and documents of a local project seeded between two runs of the
// client (inside editProfile's transaction).
#pragma once

#include <string>

#include "DbTaskDocument.h"
#include "DocumentContent.h"
#include "ProjectModel.h"

namespace ClientTest {

inline TaskTreeNode* addTopTask(Project* project, const char* name) {
  auto* task = new (project->storage()) TaskTreeNode();
  project->taskTreeRoot()->addSubNode(task);
  task->setName(name);
  return task;
}

// A document holding the file at `source`: a file document (edited in its
// program) when `fileName` names the file, else one kept in the database
// and shown in the document window.
inline TaskDocument* addDocument(TaskTreeNode* task, const char* name, const char* fileName, const std::string& source) {
  const bool file = fileName[0] != '\0';
  auto* document = new (task->storage()) TaskDocument(task, name, "Text", fileName, file ? 1 : 0);
  task->addDocument(document);
  DocumentContent::storeFileContent(&document->getContentBlob(), source);
  return document;
}

// Script lines: the project opened from the Reopen menu (its first entry)
// and the row of its first task's first document (the root, the task, the
// document).
inline std::string reopenToFirstDocument(const std::string& project) {
  return "menu Project|Reopen|0 " + project + "\n"
         "wait-for ProjectForm 30\n"
         "key ProjectForm.Grid Down\n"
         "key ProjectForm.Grid +\n"
         "key ProjectForm.Grid Down\n";
}

}  // namespace ClientTest
