/*
 * Sends a window back to the optical menu by passing that menu's handlers to NavigateToWindow.
 */
#include "app/windows/optical_window.h"

#include "app/shell/window_pattern.h"
#include "app/windows/frm_optical_main.h"

int NavigateToOpticalMenu(GUIWINDOW *pFrom)
{
    return NavigateToWindow(pFrom, FrmOpticalMainInit, FrmOpticalMainExit, FrmOpticalMainPaint,
                            FrmOpticalMainLoop);
}
