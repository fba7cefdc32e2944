// The test log on the SD card: append-only, one line per entry.
#pragma once

#define FCT_LOG_PATH "/mnt/sdcard/fct_log.txt"

// Appends `log` and a line feed. Without a text, or when the card is absent
// or read-only, the entry is dropped silently: a missing card must never
// stop a calibration.
void FCT_LOG(const char *log);
