#pragma once
// Registers the makers of the program's standing windows (drop zone, menu, links) with the
// logic's form table, so start-up and the upload completion can make them.
void InstallShellForms();
