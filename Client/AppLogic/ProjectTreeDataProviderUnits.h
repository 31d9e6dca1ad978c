// The duration words and working lengths of a project, for the model's
// duration texts (efforts, estimates) in the task-tree cells.
#pragma once

#include "DurationText.h"
#include "ProjectModel.h"

inline DurationTextUnits durationUnitsOf(const Project* p) {
  DurationTextUnits units;
  if (const ProjectOptions* o = p ? p->options() : nullptr) {
    units.minuteWord = o->minuteUnit();
    units.hourWord = o->hourUnit();
    units.dayWord = o->dayUnit();
    units.weekWord = o->weekUnit();
    units.workingDay = o->workingDayDuration();
    units.workingWeek = o->workingWeekDuration();
  }
  return units;
}
