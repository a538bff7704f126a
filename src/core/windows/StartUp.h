#pragma once
// The program's entry steps: the HTML fragments of the spreadsheet export and the login run.
namespace orv {

// Stores the five fragments that open and close the rows and cells of the export.
void InitGlobals();
// Opens LoginWindow modally without owner; returns 0 when its run ends.
int StartUp();

} // namespace orv
