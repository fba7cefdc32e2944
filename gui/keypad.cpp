/*
 * Turns 32-bit words from the keypad device into events on the current event object. CreateKeypad
 * opens the device and stores the thread function without starting it. DefaultKeypadThread gets
 * the keypad as its argument and has CustomKeypadFunc read and post one word per pass until the
 * exit flag is set.
 */
#include "gui/keypad.h"

#include "gui/resource.h"
#include "gui/event.h"
#include "gui/input_device.h"
#include "gui/scheduler.h"
#include "platform/platform.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
CurrentResource<GUIKEYPAD> g_CurrKeypad;
}

GUIKEYPAD *CreateKeypad(const char *strDevName, int iDevType, THREADFUNC fnKeypadThread)
{
    if (strDevName == nullptr || fnKeypadThread == nullptr)
        return nullptr;
    auto *pKeypad = static_cast<GUIKEYPAD *>(malloc(sizeof(GUIKEYPAD)));
    if (pKeypad == nullptr)
        return nullptr;
    pKeypad->iDevFd = OpenInputDevice(strDevName);
    if (pKeypad->iDevFd < 0) {
        free(pKeypad);
        return nullptr;
    }
    pKeypad->iDevType = iDevType;
    pKeypad->fnKeypadThread = fnKeypadThread;
    return pKeypad;
}

int DestroyKeypad(GUIKEYPAD **ppKeypadObj)
{
    if (ppKeypadObj == nullptr)
        return -1;
    if (*ppKeypadObj == nullptr)
        return -2;
    // A failed close still frees the object and clears the caller's pointer; -3 only reports it.
    const int iClosed = plat_close((*ppKeypadObj)->iDevFd);
    free(*ppKeypadObj);
    *ppKeypadObj = nullptr;
    return iClosed != 0 ? -3 : 0;
}

GUIKEYPAD *GetCurrKeypad()
{
    return g_CurrKeypad.Get();
}

int SetCurrKeypad(GUIKEYPAD *pKeypadObj)
{
    return g_CurrKeypad.Set(pKeypadObj);
}

unsigned int KeypadEventCode(unsigned int uiWord)
{
    // Bits 16 to 19 all clear mean the knob, with bits 24 to 27 giving the direction; otherwise
    // bits 8 to 11 tell key up from key down. 0x00010105 is thus a key up, and its low byte, 5, is
    // posted with the event.
    if ((uiWord & 0x000F0000u) == 0)
        return (uiWord & 0x0F000000u) != 0 ? GUIEVENT_KNOB_ANTI : GUIEVENT_KNOB_CLOCK;
    return (uiWord & 0x00000F00u) != 0 ? GUIEVENT_KEY_UP : GUIEVENT_KEY_DOWN;
}

int CustomKeypadFunc(GUIKEYPAD *pKeypadObj)
{
    uint32_t uiWord = 0;
    if (pKeypadObj == nullptr || plat_read(pKeypadObj->iDevFd, &uiWord, sizeof uiWord) !=
                                     static_cast<ssize_t>(sizeof uiWord))
        return -1;
    return PostEvent(KeypadEventCode(uiWord), uiWord & 0xFFu, GetCurrEvent());
}

void *DefaultKeypadThread(void *pThreadArg)
{
    auto *pKeypad = static_cast<GUIKEYPAD *>(pThreadArg);
    // Start-up starts the reader even when the keypad, which is optional,
    // could not be opened.
    if (pKeypad == nullptr) {
        puts("DefaultKeypadThread: no keypad, thread ends");
        return nullptr;
    }
    while (GetExitFlag() != 1) {
        if (WaitInputReadable(pKeypad->iDevFd))
            CustomKeypadFunc(pKeypad);
        // Also reached when the wait returns 0, so a descriptor that can never be read does not
        // make this loop spin.
        MsecSleep(50);
    }
    return nullptr;
}
