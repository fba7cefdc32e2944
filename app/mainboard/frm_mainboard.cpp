// The main-board FCT window. Only its info setter exists so far: the window is never
// shown, so every text is dropped.
#include "app/mainboard/frm_mainboard_setinfo.h"

int FrmMainBoardSetInfo(char *pInfo)
{
    (void)pInfo;
    return 0;
}
