// The projects' side of filing in organisation-structure folders: a folder
// sets the project's folder reference and, when a project is deleted,
// removes its links first.
#pragma once

class ProjectFilingHooks;

// The one instance; installProjectFilingHooks makes it the current hooks.
ProjectFilingHooks& projectFilingHooks();
void installProjectFilingHooks();
