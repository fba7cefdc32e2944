// The OPM FCT window. Only its info setter exists so far: the window is never
// shown, so every text is dropped.
#include "app/windows/frm_opm_setinfo.h"

int FrmOPMSetInfo(char *pInfo)
{
    (void)pInfo;
    return 0;
}
