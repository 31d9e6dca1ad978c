/*
 * Holds one pointer to the people model without owning it; install replaces it, and null
 * uninstalls it.
 */
#include "PeopleSeam.h"

#include "_assert.h"

namespace {
PeopleModel* gPeople = nullptr;
}

PeopleModel& PeopleModel::current() {
  VEXIL_ASSERT(gPeople != nullptr, "people model installed");
  return *gPeople;
}

bool PeopleModel::installed() { return gPeople != nullptr; }

void PeopleModel::install(PeopleModel* model) { gPeople = model; }
