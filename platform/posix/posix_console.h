// What the terminal's code shares with the rest of the stand-in platform.
#pragma once

// Puts the terminal's own title back, if the program's is on it. Safe in a signal handler.
void GiveTitleBack();
