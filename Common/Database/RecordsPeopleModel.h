// The people-and-records answers to the projects-and-tasks half
// (PeopleModel) over the account, access-right, custom-detail, change-log,
// template, organisation-structure and report-design classes.
#pragma once

class PeopleModel;

// The one instance; installRecordsPeopleModel makes it the current model.
PeopleModel& recordsPeopleModel();
void installRecordsPeopleModel();
