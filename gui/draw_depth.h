// The depth-specific drawing workers. Each takes the colour already encoded
// for the screen, trusts its coordinates (the public primitives check them)
// and returns 0. Runs and blocks take their ends in ascending order.
#pragma once

#include "gui/framebuffer.h"

#define GUI_DECLARE_DEPTH_WORKERS(N)                                                               \
    int _DrawPixel##N(unsigned int uiValue, unsigned int uiPixelX, unsigned int uiPixelY,          \
                      GUIFBMAP *pFbmap);                                                           \
    int _DrawHor##N(unsigned int uiValue, unsigned int uiStartX, unsigned int uiEndX,              \
                    unsigned int uiPixelY, GUIFBMAP *pFbmap);                                      \
    int _DrawVer##N(unsigned int uiValue, unsigned int uiPixelX, unsigned int uiStartY,            \
                    unsigned int uiEndY, GUIFBMAP *pFbmap);                                        \
    int _DrawBias##N(unsigned int uiValue, unsigned int uiStartX, unsigned int uiStartY,           \
                     unsigned int uiEndX, unsigned int uiEndY, GUIFBMAP *pFbmap);                  \
    int _DrawCircle##N(unsigned int uiValue, unsigned int uiPointX, unsigned int uiPointY,         \
                       unsigned int uiCircleR, GUIFBMAP *pFbmap);                                  \
    int _DrawBlock##N(unsigned int uiValue, unsigned int uiStartX, unsigned int uiStartY,          \
                      unsigned int uiEndX, unsigned int uiEndY, GUIFBMAP *pFbmap);

GUI_DECLARE_DEPTH_WORKERS(8)
GUI_DECLARE_DEPTH_WORKERS(16)
GUI_DECLARE_DEPTH_WORKERS(24)
GUI_DECLARE_DEPTH_WORKERS(32)

// The workers of one depth, so that a primitive picks its depth once.
struct GUIDEPTH_WORKERS {
    int (*fnPixel)(unsigned int, unsigned int, unsigned int, GUIFBMAP *);
    int (*fnHor)(unsigned int, unsigned int, unsigned int, unsigned int, GUIFBMAP *);
    int (*fnVer)(unsigned int, unsigned int, unsigned int, unsigned int, GUIFBMAP *);
    int (*fnBias)(unsigned int, unsigned int, unsigned int, unsigned int, unsigned int, GUIFBMAP *);
    int (*fnCircle)(unsigned int, unsigned int, unsigned int, unsigned int, GUIFBMAP *);
    int (*fnBlock)(unsigned int, unsigned int, unsigned int, unsigned int, unsigned int,
                   GUIFBMAP *);
};

// NULL for a depth other than 8, 16, 24 or 32.
const GUIDEPTH_WORKERS *GetDepthWorkers(unsigned int uiPixelBits);
