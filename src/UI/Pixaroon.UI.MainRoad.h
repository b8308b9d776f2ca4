#pragma once
// Registers the makers of the capture overlay and the image editor window with the logic.

void InstallMainRoadForms();
