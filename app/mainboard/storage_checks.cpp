/*
 * Judges USB by counting directory entries and the SD card by opening a file on it for writing;
 * both close what they opened.
 */
#include "app/mainboard/storage_checks.h"

#include "platform/platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// ".", ".." and one host.
constexpr int kOneHostEntries = 3;
} // namespace

int UsbCheck(int *piHosts)
{
    DIR *pDir = plat_opendir("/proc/scsi/usb-storage/");
    // Set before the early return, so an unreadable list differs from an empty one, which gives 2
    // - 2 = 0.
    if (piHosts != nullptr)
        *piHosts = -1;
    if (pDir == nullptr)
        return -1;
    int iEntries = 0;
    while (readdir(pDir) != nullptr)
        iEntries++;
    closedir(pDir);
    if (piHosts != nullptr)
        *piHosts = iEntries - 2;
    return iEntries == kOneHostEntries ? 0 : -1;
}

int SDcardCheck()
{
    if (plat_access("/mnt/sdcard", F_OK) != 0)
        return -1;
    const int iFd = plat_open("/mnt/sdcard/sdcardtest", O_RDWR | O_CREAT, 0644);
    if (iFd < 0)
        return -2;
    plat_close(iFd);
    // Already closed; the number only signals success by not being negative.
    return iFd;
}
