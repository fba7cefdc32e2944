// The USB host and the SD card, seen through the file system.
#pragma once

// 0 when "/proc/scsi/usb-storage/" holds exactly one mass-storage host
// (three entries with "." and ".."), -1 otherwise or when it cannot be
// read.
// 0 with exactly one USB mass-storage host, else -1; the hosts found go to
// *piHosts when it is given (-1: the list cannot be read).
int UsbCheck(int *piHosts = nullptr);

// -1 without "/mnt/sdcard", -2 when "/mnt/sdcard/sdcardtest" cannot be
// opened for writing (created if missing), else the descriptor number the
// test file had (it stays on the card).
int SDcardCheck();
