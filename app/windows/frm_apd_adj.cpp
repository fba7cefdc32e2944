// The APD adjust window. Only its info setter exists so far: the window is never
// shown, so every text is dropped.
#include "app/windows/frm_apdadj_setinfo.h"

int FrmApdAdjSetInfo1(char *pInfo)
{
    (void)pInfo;
    return 0;
}
