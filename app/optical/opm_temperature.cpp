/*
 * Reads the module's temperature through the driver, converts it and shows either the value or a
 * failure text.
 */
#include "app/optical/opm_temperature.h"

#include "app/optical/frm_apdadj_setinfo.h"
#include "include/optic_ioctl.h"
#include "platform/platform.h"

#include <cstdint>

int GetOpmTemperature(int iOpmFd, float *pTempValue)
{
    char strInfo[64];
    int32_t iMilliDegrees = 0;
    const int iErr = plat_ioctl(iOpmFd, OPT_IOC_GET_TEMP, &iMilliDegrees);
    // A null target is caught here, after the driver call, so the printed iErr can be 0 on this
    // path.
    if (iErr != 0 || pTempValue == nullptr) {
        printf("%s: get opm temperature failed! iErr = %d\n", __func__, iErr);
        snprintf(strInfo, sizeof(strInfo), "get opm temperature failed!");
        FrmApdAdjSetInfo1(strInfo);
        return -1;
    }
    // The driver delivers thousandths of a degree: 25500 becomes 25.5.
    const float fTemp = static_cast<float>(iMilliDegrees / 1000.0);
    printf("%s:temperature=%f\n", __func__, fTemp);
    snprintf(strInfo, sizeof(strInfo), "temperature=%f", fTemp);
    FrmApdAdjSetInfo1(strInfo);
    *pTempValue = fTemp;
    return iErr;
}
