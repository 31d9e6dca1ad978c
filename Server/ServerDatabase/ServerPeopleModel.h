// The server's model: the people-and-records answers to the projects-and-tasks
// half, over the real account, right, log, detail and template classes, and
// the projects-and-tasks answers to the people half. Installed once before the
// master storage opens (its upgrades and a new database's content need it).
#pragma once

void installServerModel();
