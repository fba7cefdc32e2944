// The real-time clock "/dev/rtc0" and the text the RTC check shows.
#pragma once

#include <linux/rtc.h>

#include <cstddef>

typedef struct rtc_time RTCVAL;

// A new record (the caller frees it), or NULL for a negative descriptor, no
// memory or a failing RTC_RD_TIME.
RTCVAL *Rtc_GetTime(int iRtcFd);

// "RTC  hh:mm:ss  yyyy/mm/dd", the seconds padded with a blank.
void RtcText(const RTCVAL &Time, char *strText, size_t len);
