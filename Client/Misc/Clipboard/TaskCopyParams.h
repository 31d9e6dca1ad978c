// The parameter blocks of the three copies of a task subtree the client
// makes: a paste, a task saved as a template and a template inserted under a
// task. They share which classes are never copied (revisions, to-dos,
// access-right lists) and which are referred to, not copied (accounts and
// custom-detail descriptors).
#pragma once

#include <cstdint>
#include <vector>

#include "_OdbObjectSet.h"

struct DuplicateOptions;

struct TaskCopyClasses {
  std::vector<std::uint16_t> notCopied;
  std::vector<std::uint16_t> kept;
  std::uint16_t document = 0;
  std::uint16_t content = 0;
  std::uint16_t link = 0;
};

// The process-wide class sets; tests add the classes of their stand-ins.
TaskCopyClasses& taskCopyClasses();

// Clears the options and fills the class sets; documents (with their
// contents) and links are left out unless asked for.
void fillTaskCopyParams(Vexil::Odb::OdbObject::DuplicateParams& params, bool withDocuments, bool withLinks);

// The option record behind the block's context.
DuplicateOptions& copyOptions(Vexil::Odb::OdbObject::DuplicateParams& params);
