/*
 * Runs one acquisition and copies the results it leaves in signalStd and signalMean; on failure
 * the caller's reading stays untouched.
 */
#include "app/optical/dark_level.h"

#include "app/optical/opm_status.h"
#include "app/optical/signal_acquisition.h"

S32 ReadDarkLevel(U32 uiAtt0, DARK_READING *pReading)
{
    const S32 iRet = GetSignalParameter(uiAtt0);
    if (iRet != OPM_OK)
        return iRet;
    pReading->fStd1 = signalStd;
    pReading->fStd2 = signalStd < 1.0f ? 1.0f : signalStd;
    pReading->iMean1 = signalMean;
    return OPM_OK;
}
