// The framebuffer map: the screen device mapped into memory, where every
// primitive, image and glyph is drawn, and the framebuffer thread that
// copies a shadow buffer to the device for maps of type 2.
#pragma once

#include "gui/thread.h"

enum {
    GUIFB_DIRECT = 1,     // draw straight into the mapped device memory
    GUIFB_SHADOW = 2,     // draw into a buffer the framebuffer thread copies
    GUIFB_DIRECT_ALT = 3, // as GUIFB_DIRECT
};

struct GUIFBMAP {
    int iDevFd;
    int iDevType;
    unsigned int uiMapOffset; // start of the device memory within its page
    unsigned int uiMapLength; // uiMapOffset + device memory size
    void *pFbEntry;           // start of the mapping
    unsigned int uiBufSize;   // device memory size in bytes
    unsigned int uiPixelBits;
    unsigned int uiRedBits, uiRedShift;
    unsigned int uiGreenBits, uiGreenShift;
    unsigned int uiBlueBits, uiBlueShift;
    unsigned int uiHorRes, uiVerRes;   // visible resolution; uiHorRes is also the row length
    unsigned int uiHorDisp, uiVerDisp; // the display size asked for
    unsigned int uiHorOff, uiVerOff;   // centring offsets; stored, not applied
    int iSyncFlag;                     // 1: copy the shadow buffer at the next step
    void *pMapBuff;                    // where drawing goes
    THREADFUNC fnFbThread;
    GUIMUTEX Mutex; // guards iSyncFlag and the copy
};

GUIFBMAP *CreateFbmap(const char *strDevName, int iDevType, unsigned int uiHorDisp,
                      unsigned int uiVerDisp, THREADFUNC fnFbThread);
int DestroyFbmap(GUIFBMAP **ppFbmapObj);
GUIFBMAP *GetCurrFbmap();
int SetCurrFbmap(GUIFBMAP *pFbmapObj);

// One synchronisation step; returns 0, or -1 for a NULL map.
int CustomFbmapFunc(GUIFBMAP *pFbmapObj);
// Runs synchronisation steps every 50 ms until the exit flag is set.
// Argument: the GUIFBMAP*; without one the thread ends at once.
void *DefaultFbThread(void *pThreadArg);
