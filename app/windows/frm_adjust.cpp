// The OPM adjust window. Only its info setter exists so far: the window is never
// shown, so every text is dropped.
#include "app/windows/frm_adjust_setinfo.h"

int FrmAdjustSetInfo(char *pInfo)
{
    (void)pInfo;
    return 0;
}
