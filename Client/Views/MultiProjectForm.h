// TMultiProjectForm: the programme window. Several projects' task trees one
// after another beside their bars, read-only: a project window over the
// project list with a few of its settings changed.
#pragma once

#include <vector>

#include "ProjectForm.h"

class TMultiProjectForm : public TProjectForm {
public:
  // projects: at least one; the first is the window's project (its close
  // check looks at that one only).
  explicit TMultiProjectForm(const std::vector<Project*>& projects);
  ~TMultiProjectForm() override;
};
