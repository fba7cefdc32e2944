// The front-panel keypad and rotary knob: one 32-bit word per key or knob
// event from the keypad module's device.
#pragma once

#include "gui/thread.h"

// Key codes as the front panel labels them.
enum {
    GUIKEY_MENU = 1,
    GUIKEY_F1 = 2,
    GUIKEY_F2 = 3,
    GUIKEY_F3 = 4,
    GUIKEY_F4 = 5,
    GUIKEY_F5 = 6,
    GUIKEY_ESC = 7,
    GUIKEY_FILE = 8,
    GUIKEY_SCALE = 9,
    GUIKEY_SETUP = 10,
    GUIKEY_UP = 11,
    GUIKEY_LEFT = 12,
    GUIKEY_ENTER = 13,
    GUIKEY_RIGHT = 14,
    GUIKEY_DOWN = 15,
    GUIKEY_REALT = 16,
    GUIKEY_KNOB = 17,
    GUIKEY_AVG = 18,
};

struct GUIKEYPAD {
    int iDevFd;
    int iDevType;
    THREADFUNC fnKeypadThread;
};

GUIKEYPAD *CreateKeypad(const char *strDevName, int iDevType, THREADFUNC fnKeypadThread);
int DestroyKeypad(GUIKEYPAD **ppKeypadObj);
GUIKEYPAD *GetCurrKeypad();
int SetCurrKeypad(GUIKEYPAD *pKeypadObj);

// The event code a raw word stands for (key down or up, knob either way).
unsigned int KeypadEventCode(unsigned int uiWord);

// Reads one word and posts its event on the current event object: 0, -1
// short read (or no keypad), -2 allocation failure, -3 queue refused.
int CustomKeypadFunc(GUIKEYPAD *pKeypadObj);
void *DefaultKeypadThread(void *pThreadArg);
