// The OPM adjust window. Only its text setters exist so far: the window is
// never shown, so every text is dropped.
#include "app/windows/frm_adjust_setinfo.h"

int FrmAdjustSetInfo(char *pInfo)
{
    (void)pInfo;
    return 0;
}

int FrmAdjustSetDataInfo(char *pInfo, int BtnNo)
{
    (void)pInfo;
    (void)BtnNo;
    return 0;
}
