// The program of the instrument, from switching on to the exit flag: the
// optical module's start-up, the GUI environment, the device threads and
// the main menu, then, once the exit flag is set, the shutdown. The
// instrument's own main() and the simulator's both run it.
#pragma once

// 0 after a clean shutdown; 1, with one line on stderr naming what is
// missing, when the GUI environment cannot be built without it.
int FctbenchMain(int argc, char **argv);
