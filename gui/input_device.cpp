#include "gui/input_device.h"

#include "gui/scheduler.h"
#include "platform/platform.h"

#include <fcntl.h>

int OpenInputDevice(const char *strDevName)
{
    return plat_open(strDevName, O_RDWR);
}

int WaitInputReadable(int iDevFd)
{
    while (GetExitFlag() != 1) {
        fd_set Readable;
        FD_ZERO(&Readable);
        FD_SET(iDevFd, &Readable);
        struct timeval Slice = {0, 100000};
        if (plat_select(iDevFd + 1, &Readable, nullptr, nullptr, &Slice) > 0)
            return 1;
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
        const ssize_t n = plat_read(iDevFd, pBytes + got, len - got);
        if (n > 0)
            got += static_cast<unsigned long>(n);
        if (got < len)
            MsecSleep(50);
    }
    return 0;
}
