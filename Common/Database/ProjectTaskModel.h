// The projects-and-tasks answers to the people-and-records half (TaskModel).
#pragma once

class TaskModel;

// The one instance; installProjectTaskModel makes it the current model.
TaskModel& projectTaskModel();
void installProjectTaskModel();
