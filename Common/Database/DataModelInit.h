// Joins the halves of the data model at program start: the task model, the
// people-and-records model, the task tree's plan hooks and project filing.
// Every program that opens a model database calls it once before opening.
#pragma once

void initDataModel();
