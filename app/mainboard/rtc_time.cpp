/*
 * Reads the clock into a heap record and formats such a record as text. A null result must be
 * caught before RtcText, which takes a reference.
 */
#include "app/mainboard/rtc_time.h"

#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>

RTCVAL *Rtc_GetTime(int iRtcFd)
{
    if (iRtcFd < 0)
        return nullptr;
    auto *pTime = static_cast<RTCVAL *>(malloc(sizeof(RTCVAL)));
    if (pTime == nullptr)
        return nullptr;
    if (plat_ioctl(iRtcFd, RTC_RD_TIME, pTime) < 0) {
        free(pTime);
        return nullptr;
    }
    return pTime;
}

void RtcText(const RTCVAL &Time, char *strText, size_t len)
{
    printf("time %d, %d, %d", Time.tm_hour, Time.tm_min, Time.tm_sec);
    char strClock[40];
    char strDate[40];
    snprintf(strClock, sizeof strClock, "%02d:%02d:%2d", Time.tm_hour, Time.tm_min, Time.tm_sec);
    // The kernel counts years from 1900 and months from 0, so tm_year 100 with tm_mon 0 prints as
    // 2000/01.
    snprintf(strDate, sizeof strDate, "%4d/%02d/%02d", Time.tm_year + 1900, Time.tm_mon + 1,
             Time.tm_mday);
    snprintf(strText, len, "RTC  %s  %s", strClock, strDate);
}
