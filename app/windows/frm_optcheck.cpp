// The optical check window. Only its result-area setter exists so far: the
// window is never shown, so every text is dropped.
#include "app/windows/frm_optcheck_setinfo.h"

int FrmOptcheckSetDataInfo(char *pInfo, int BtnNo)
{
    (void)pInfo;
    (void)BtnNo;
    return 0;
}
