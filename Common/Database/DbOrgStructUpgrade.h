// The build-specific upgrade steps of the organisation structure reach the
// node's folder references through here.
#pragma once

#include <cstdint>

#include "DbOrgStruct.h"

struct OrgStructUpgrade {
  static Vexil::Odb::OdbObjPtr<ProjectFolder, 1>& projectFolder(OrgStructNode* n) { return n->fProjectFolder; }
  static Vexil::Odb::OdbObjPtr<SyncObjectFolder, 1>& projectTemplates(OrgStructNode* n) { return n->fProjectTemplates; }
  static Vexil::Odb::OdbObjPtr<SyncObjectFolder, 1>& taskTemplates(OrgStructNode* n) { return n->fTaskTemplates; }
  static Vexil::Odb::OdbObjPtr<SyncObjectFolder, 1>& documentTemplates(OrgStructNode* n) {
    return n->fDocumentTemplates;
  }
};
