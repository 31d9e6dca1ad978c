// The people-and-records answers to the projects-and-tasks half
// (PeopleModel) over the account, access-right and custom-detail classes.
#pragma once

class PeopleModel;

// The one instance; installRecordsPeopleModel makes it the current model.
PeopleModel& recordsPeopleModel();
void installRecordsPeopleModel();
