// A task or a project copied as a template keeps its to-dos as template
// assignments, as the template commands save one. For the tests of the
// dialogs that instantiate them; runs inside the caller's transaction.
#pragma once

#include "DbTemplate.h"
#include "TaskCopyParams.h"
#include "_OdbStorage.h"
#include "_SyncObject.h"

namespace TemplateCopyTest {

template <class T>
T* copyAsTemplate(T* source, bool asIndividuals) {
  Vexil::Odb::OdbStorage* storage = source->storage();
  Vexil::Odb::OdbObject::DuplicateParams params;
  fillTaskCopyParams(params, false, false);
  auto* group = new (storage) Vexil::Sync::SyncGroupId();
  DuplicateOptions& options = copyOptions(params);
  options.instantiate = 0;
  options.includeAssignments = 1;
  options.asIndividuals = asIndividuals ? 1 : 0;
  options.targetGroupId = group->getId();
  return dynamic_cast<T*>(source->duplicateObjectSet(params, group, storage));
}

}  // namespace TemplateCopyTest
