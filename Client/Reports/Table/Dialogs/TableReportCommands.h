// The main window's table report commands: a Reports menu item runs the
// design at its position through the run dialog and the report run; the
// custom table report designs the user's own design first.
#pragma once

class ClientDatabaseRoot;
class IterReportDesign;
class TableReportViewer;

// The design at the menu item's tag (null when the list has no such entry).
IterReportDesign* tableReportDesignAt(int tag);
// The run dialog for the design, then, on OK, the run with its parameters
// shown by the viewer. Answers whether the report ran.
bool prepareAndRunTableReport(IterReportDesign* design, TableReportViewer& viewer);
// The profile's own design, made (in the table design list's storage and
// group, not listed) when it has none yet.
IterReportDesign* customTableReportDesign(ClientDatabaseRoot& root);
