#pragma once
// Registers the makers of the program's standing windows (drop zone, menu, links, settings) and of the
// text and files publishing windows, the tutorial and the update window with the logic's form table.
void InstallShellForms();
