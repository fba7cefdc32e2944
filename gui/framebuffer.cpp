/*
 * Maps a Linux framebuffer device into memory and gives drawing a buffer to write to, either the
 * device memory itself or a shadow of it. CreateFbmap opens the device, checks its format and
 * size, and hands the half-built map to Abandon when a step fails. For a shadow map,
 * CustomFbmapFunc copies the buffer to the device under the map's mutex when iSyncFlag is 1, and
 * DefaultFbThread repeats that step until the exit flag is set. The thread holds a plain pointer
 * to the map, so it must have ended before DestroyFbmap frees it.
 */
#include "gui/framebuffer.h"

#include "gui/bitmap_cache.h"
#include "gui/resource.h"
#include "gui/scheduler.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{

CurrentResource<GUIFBMAP> g_CurrFbmap;

// True for 5-6-5 pixels with red in the top bits: full red is 0xF800, full green 0x07E0 and full
// blue 0x001F.
bool IsPanelLayout(const fb_var_screeninfo &var)
{
    return var.red.length == 5 && var.red.offset == 11 && var.green.length == 6 &&
           var.green.offset == 5 && var.blue.length == 5 && var.blue.offset == 0;
}

bool IsAcceptedFormat(const fb_var_screeninfo &var)
{
    // Only 16-bit modes have their channel layout checked, so a 5-5-5 mode is refused; the other
    // depths pass on their depth alone.
    switch (var.bits_per_pixel) {
    case 8:
    case 24:
    case 32:
        return true;
    case 16:
        return IsPanelLayout(var);
    default:
        return false;
    }
}

// Undoes whatever CreateFbmap has made so far.
GUIFBMAP *Abandon(GUIFBMAP *pFbmap, const char *strStep, const char *strDevName)
{
    printf("CreateFbmap: %s failed for %s\n", strStep, strDevName);
    // A direct map's pMapBuff points into the mapping and must not reach free; only the shadow
    // buffer is a heap block.
    if (pFbmap->iDevType == GUIFB_SHADOW && pFbmap->pMapBuff != nullptr)
        free(pFbmap->pMapBuff);
    // Still NULL from calloc unless the mapping succeeded, so an earlier failure skips the
    // unmapping.
    if (pFbmap->pFbEntry != nullptr)
        plat_munmap(pFbmap->pFbEntry, pFbmap->uiMapLength);
    if (pFbmap->iDevFd >= 0)
        plat_close(pFbmap->iDevFd);
    free(pFbmap);
    return nullptr;
}

void StoreFormat(GUIFBMAP *pFbmap, const fb_fix_screeninfo &fix, const fb_var_screeninfo &var)
{
    pFbmap->uiBufSize = fix.smem_len;
    pFbmap->uiPixelBits = var.bits_per_pixel;
    pFbmap->uiRedBits = var.red.length;
    pFbmap->uiRedShift = var.red.offset;
    pFbmap->uiGreenBits = var.green.length;
    pFbmap->uiGreenShift = var.green.offset;
    pFbmap->uiBlueBits = var.blue.length;
    pFbmap->uiBlueShift = var.blue.offset;
    pFbmap->uiHorRes = var.xres;
    pFbmap->uiVerRes = var.yres;
    // The subtraction is unsigned and relies on the resolution check made before this call. A
    // screen 800 pixels wide with 640 asked for gives (800 - 640) / 2 = 80.
    pFbmap->uiHorOff = (var.xres - pFbmap->uiHorDisp) / 2;
    pFbmap->uiVerOff = (var.yres - pFbmap->uiVerDisp) / 2;
    pFbmap->iSyncFlag = 0;
}

} // namespace

GUIFBMAP *CreateFbmap(const char *strDevName, int iDevType, unsigned int uiHorDisp,
                      unsigned int uiVerDisp, THREADFUNC fnFbThread)
{
    if (strDevName == nullptr || fnFbThread == nullptr)
        return nullptr;
    // Zeroed memory matters here: Abandon tells from the NULL pointers which steps have not been
    // reached.
    auto *pFbmap = static_cast<GUIFBMAP *>(calloc(1, sizeof(GUIFBMAP)));
    if (pFbmap == nullptr)
        return nullptr;
    pFbmap->iDevType = iDevType;
    pFbmap->uiHorDisp = uiHorDisp;
    pFbmap->uiVerDisp = uiVerDisp;
    pFbmap->iDevFd = plat_open(strDevName, O_RDWR);
    if (pFbmap->iDevFd < 0)
        return Abandon(pFbmap, "opening the device", strDevName);

    fb_fix_screeninfo fix;
    fb_var_screeninfo var;
    memset(&fix, 0, sizeof(fix));
    memset(&var, 0, sizeof(var));
    if (plat_ioctl(pFbmap->iDevFd, FBIOGET_FSCREENINFO, &fix) != 0 ||
        plat_ioctl(pFbmap->iDevFd, FBIOGET_VSCREENINFO, &var) != 0)
        return Abandon(pFbmap, "reading the screen information", strDevName);

    // The device memory need not start on a page: the mapping starts at
    // the page that holds it and drawing starts uiMapOffset bytes in.
    const unsigned long ulPageMask = static_cast<unsigned long>(sysconf(_SC_PAGESIZE)) - 1;
    // With 4096-byte pages and device memory at 0x1200, the offset is 0x200 and the mapping is 512
    // bytes longer than the device memory.
    pFbmap->uiMapOffset = static_cast<unsigned int>(fix.smem_start & ulPageMask);
    pFbmap->uiMapLength = pFbmap->uiMapOffset + fix.smem_len;
    void *pMapped = plat_mmap(nullptr, pFbmap->uiMapLength, PROT_READ | PROT_WRITE, MAP_SHARED,
                              pFbmap->iDevFd, 0);
    if (pMapped == MAP_FAILED)
        return Abandon(pFbmap, "mapping the device memory", strDevName);
    pFbmap->pFbEntry = pMapped;

    if (!IsAcceptedFormat(var))
        return Abandon(pFbmap, "accepting the pixel format", strDevName);
    if (var.xres < uiHorDisp || var.yres < uiVerDisp)
        return Abandon(pFbmap, "accepting the resolution", strDevName);
    // Drawing addresses rows of xres pixels: a device whose memory cannot
    // hold every visible row would be written past its end.
    const unsigned long long ullVisibleBytes =
        1ULL * var.xres * var.yres * (var.bits_per_pixel / 8);
    // For example, 640 x 480 at 16 bits needs 614400 bytes. The product is taken in 64 bits so
    // that a large resolution cannot wrap and pass.
    if (ullVisibleBytes > fix.smem_len)
        return Abandon(pFbmap, "fitting the visible area into the device memory", strDevName);
    StoreFormat(pFbmap, fix, var);

    void *pDeviceMemory = static_cast<unsigned char *>(pMapped) + pFbmap->uiMapOffset;
    if (iDevType == GUIFB_SHADOW) {
        // As large as the whole device memory, because each synchronisation copies uiBufSize bytes
        // out of it.
        pFbmap->pMapBuff = calloc(1, pFbmap->uiBufSize);
        if (pFbmap->pMapBuff == nullptr)
            return Abandon(pFbmap, "allocating the shadow buffer", strDevName);
    } else if (iDevType == GUIFB_DIRECT || iDevType == GUIFB_DIRECT_ALT) {
        pFbmap->pMapBuff = pDeviceMemory;
    } else {
        return Abandon(pFbmap, "accepting the map type", strDevName);
    }
    pFbmap->fnFbThread = fnFbThread;
    // Made last, so that Abandon never has a mutex to destroy.
    if (InitMutex(&pFbmap->Mutex) != 0)
        return Abandon(pFbmap, "creating the mutex", strDevName);
    return pFbmap;
}

int DestroyFbmap(GUIFBMAP **ppFbmapObj)
{
    if (ppFbmapObj == nullptr)
        return -1;
    GUIFBMAP *pFbmap = *ppFbmapObj;
    if (pFbmap == nullptr)
        return -2;
    if (pFbmap->iDevType == GUIFB_SHADOW)
        free(pFbmap->pMapBuff);
    // The pictures kept for the screen go with it.
    ClearBitmapCache();
    // Both results are kept and the teardown carries on: a failed unmapping stops neither the
    // close nor the release of the record.
    const int iUnmapped = plat_munmap(pFbmap->pFbEntry, pFbmap->uiMapLength);
    const int iClosed = plat_close(pFbmap->iDevFd);
    pthread_mutex_destroy(&pFbmap->Mutex);
    free(pFbmap);
    *ppFbmapObj = nullptr;
    // When both calls failed, the close error is the one reported. With -3 or -4 the map is gone
    // all the same and the caller's pointer is NULL.
    if (iClosed != 0)
        return -4;
    return iUnmapped != 0 ? -3 : 0;
}

GUIFBMAP *GetCurrFbmap()
{
    return g_CurrFbmap.Get();
}
int SetCurrFbmap(GUIFBMAP *pFbmapObj)
{
    return g_CurrFbmap.Set(pFbmapObj);
}

int CustomFbmapFunc(GUIFBMAP *pFbmapObj)
{
    if (pFbmapObj == nullptr)
        return -1;
    MutexLock(&pFbmapObj->Mutex);
    // On a direct map a request only has its flag cleared, since drawing already went to the
    // device memory.
    if (pFbmapObj->iSyncFlag == 1) {
        if (pFbmapObj->iDevType == GUIFB_SHADOW)
            memcpy(static_cast<unsigned char *>(pFbmapObj->pFbEntry) + pFbmapObj->uiMapOffset,
                   pFbmapObj->pMapBuff, pFbmapObj->uiBufSize);
        // Cleared before the mutex is released, so a request made under the mutex after this copy
        // stays set for the next step.
        pFbmapObj->iSyncFlag = 0;
    }
    MutexUnlock(&pFbmapObj->Mutex);
    return 0;
}

void *DefaultFbThread(void *pThreadArg)
{
    auto *pFbmap = static_cast<GUIFBMAP *>(pThreadArg);
    // The program starts this thread whatever became of the environment:
    // without a map there is nothing to synchronise.
    if (pFbmap == nullptr) {
        puts("DefaultFbThread: no framebuffer map, thread ends");
        return nullptr;
    }
    while (GetExitFlag() != 1) {
        // The exit flag is tested only between steps, so ending can take one more copy and one
        // sleep.
        CustomFbmapFunc(pFbmap);
        MsecSleep(50);
    }
    return nullptr;
}
