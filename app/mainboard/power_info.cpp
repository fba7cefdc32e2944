/*
 * Reads the power controller's record and turns it into the battery text. Pwr_GetInfo hands out a
 * heap record and BatteryText takes a reference, so the caller has to sort out a null result in
 * between.
 */
#include "app/mainboard/power_info.h"

#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>

namespace
{

// The voltage ranges of the levels, and from which level each one starts
// for either charger type: type 0 counts down from full, the other types
// up.
struct LevelRange {
    const char *strRange;
    int iType0From;   // L >= this
    int iOtherTypeTo; // L <= this
};

// The first matching row wins, so the order matters: the type 0 limits must fall and the others
// rise. Level 50 gives "[7.2V-7.55V]" for type 0 (50 >= 50) but "[7.8V-8.4V]" for the other types
// (50 <= 60).
const LevelRange kRanges[] = {
    {"[8.3V-8.6V]", 90, 46},   {"[7.8V-8.4V]", 80, 60},   {"[7.55V-8.0V]", 70, 75},
    {"[7.35V-7.75V]", 60, 90}, {"[7.2V-7.55V]", 50, 101}, {"[7.0V-7.45V]", 40, 112},
    {"[6.85V-7.3V]", 30, 123}, {"[6.6V-7.1V]", 20, 134},  {"[6.4V-6.7V]", 10, 148},
    {"[6.0V-6.4V]", 0, 255},
};

const char *RangeOf(unsigned int uiType, int iLevel)
{
    for (const LevelRange &Range : kRanges)
        if (uiType == 0 ? iLevel >= Range.iType0From : iLevel <= Range.iOtherTypeTo)
            return Range.strRange;
    // A level from the record's byte does not get here, since the last row takes 0 to 255 for
    // either kind.
    return kRanges[sizeof kRanges / sizeof kRanges[0] - 1].strRange;
}

} // namespace

PWRINFO *Pwr_GetInfo(int iPwrFd)
{
    auto *pInfo = static_cast<PWRINFO *>(malloc(sizeof(PWRINFO)));
    if (pInfo == nullptr)
        return nullptr;
    // A short read counts as a failure, because the rest of the malloc'ed record would be
    // uninitialised.
    if (plat_read(iPwrFd, pInfo, sizeof(PWRINFO)) != static_cast<ssize_t>(sizeof(PWRINFO))) {
        free(pInfo);
        return nullptr;
    }
    printf("ucStateDc = %d, ucStateBat = %d, ucStateFull = %d,ucStateType = %d, ucPowerLevel = "
           "%d\n",
           pInfo->ucStateDc, pInfo->ucStateBat, pInfo->ucStateFull, pInfo->ucStateType,
           pInfo->ucPowerLevel);
    return pInfo;
}

void BatteryText(const PWRINFO &Info, char *strText, size_t len)
{
    if (Info.ucStateBat == 0) {
        snprintf(strText, len, "No PowerDev in K750");
        return;
    }
    const int iLevel = Info.ucPowerLevel;
    snprintf(strText, len, "battery level = %d%% %s", iLevel, RangeOf(Info.ucStateType, iLevel));
}
