// The APD adjust window. Only its setters exist so far: the window is never
// shown, so every call does nothing.
#include "app/windows/frm_apdadj_setinfo.h"

int FrmApdAdjSetInfo1(char *pInfo)
{
    (void)pInfo;
    return 0;
}

int FrmApdAdjSetInfo2(char *pInfo)
{
    (void)pInfo;
    return 0;
}

int initTraceArea(void)
{
    return 0;
}

int SetBtnF3Able(void)
{
    return 0;
}
