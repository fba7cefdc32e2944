// The GUI environment of the instrument: every process-wide object of the
// framework, made with this instrument's device paths, sizes and resources.
#pragma once

// 0, or the first failing stage: -1 exit flag, -2 devices, -3 queues and
// threads, -4 drawing resources. Starts the scheduler and event threads;
// the framebuffer, keypad and touch threads are the caller's to start.
int InitializeGUI();

// After the exit flag is set and the device threads are joined; joins the
// scheduler and event threads before releasing anything they use: 0, -1
// drawing resources, -2 threads, queues or events, -3 devices.
int ReleaseGUI();

// What the last InitializeGUI could not make among what the program cannot
// run without (framebuffer, touch screen, event and message objects, the
// scheduler and event threads, palette, pen, brush, font), named for an
// operator: "the framebuffer /dev/fb0", ...; NULL when nothing is missing.
const char *MissingGUIPart();

// Whether the last InitializeGUI found the keypad, which is optional.
bool HasGUIKeypad();
