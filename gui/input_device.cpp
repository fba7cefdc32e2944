/*
 * Waits for device data in slices of a tenth of a second, testing the exit flag between slices so
 * that a blocked reader can end at shutdown. ReadInputRecord waits this way before each read and
 * gathers pieces until the record is full.
 */
#include "gui/input_device.h"

#include "gui/scheduler.h"
#include "platform/platform.h"

#include <cerrno>
#include <fcntl.h>

namespace
{
constexpr unsigned long kReadPauseMsec = 50;
}

int OpenInputDevice(const char *strDevName)
{
    return plat_open(strDevName, O_RDWR);
}

int WaitInputReadable(int iDevFd)
{
    // FD_SET beyond the set's size writes past it.
    if (iDevFd < 0 || iDevFd >= FD_SETSIZE)
        return 0;
    while (GetExitFlag() != 1) {
        // Built anew on each pass, because select may change both the set and the timeout.
        fd_set Readable;
        FD_ZERO(&Readable);
        FD_SET(iDevFd, &Readable);
        struct timeval Slice = {0, 100000};
        const int iReady = plat_select(iDevFd + 1, &Readable, nullptr, nullptr, &Slice);
        if (iReady > 0)
            return 1;
        if (iReady < 0) {
            if (errno == EBADF)
                return 0;
            // Whatever else failed may pass; not retried at full speed.
            MsecSleep(kReadPauseMsec);
        }
    }
    return 0;
}

int ReadInputRecord(int iDevFd, void *pRecord, unsigned long len)
{
    auto *pBytes = static_cast<unsigned char *>(pRecord);
    unsigned long got = 0;
    while (got < len) {
        if (!WaitInputReadable(iDevFd))
            return -1;
        // A result of 0 or -1 adds nothing; the loop pauses and waits again.
        const ssize_t n = plat_read(iDevFd, pBytes + got, len - got);
        if (n > 0)
            got += static_cast<unsigned long>(n);
        if (got < len)
            MsecSleep(kReadPauseMsec);
    }
    return 0;
}
