#pragma once

/// What the program sets on its application object before any window is
/// made: its name and the icon theme of the ribbon.
void setUpApplication();
