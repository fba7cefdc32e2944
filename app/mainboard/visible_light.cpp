#include "app/mainboard/visible_light.h"

#include "app/optical/ctrlout_register.h"

#include <cstdio>

GUITHREAD threadVisible;
std::atomic<int> VisibleOpen{0};
std::atomic<int> VisibleOn{0};
int iThreadCreatedFlag = 0;

namespace
{

constexpr unsigned int kLightBit = 0x0001;
// The light is refreshed at this pace rather than the register rewritten
// without pause, which would starve the other users of the driver.
constexpr unsigned long kRefreshMsec = 10;

// The worker's last value of the register.
unsigned int reg = 0;

} // namespace

void *OpenVLS(void *)
{
    while (VisibleOpen.load() != 0) {
        // Bit 0 only, on the register as it is now: the optical module's
        // bus lines share it.
        UpdateCtrlOutReg(0, kLightBit, 0, &reg);
        VisibleOn.store(1);
        MsecSleep(kRefreshMsec);
    }
    VisibleOn.store(0);
    UpdateCtrlOutReg(kLightBit, 0, 0, &reg);
    printf("--------close FPGA_CTRLOUT_REG: 0x%04x--------\n", reg);
    return nullptr;
}

int StopVisibleLight()
{
    if (VisibleOpen.load() == 0)
        return 0;
    VisibleOpen.store(0);
    if (ThreadJoin(threadVisible, nullptr) != 0) {
        puts("-----cancel thread failure!!---");
        return -1;
    }
    iThreadCreatedFlag = 0;
    puts("-----cancel thread success!!---");
    return 0;
}

int VisibleOnOff()
{
    if (VisibleOpen.load() != 0) {
        StopVisibleLight();
        return 0;
    }
    VisibleOpen.store(1);
    if (ThreadCreate(&threadVisible, OpenVLS, nullptr) != 0) {
        VisibleOpen.store(0);
        puts("-----create thread failure!!---");
        return 0;
    }
    iThreadCreatedFlag = 1;
    puts("-----create thread success!!---");
    // The worker reports after its first refresh, whatever the register
    // access gave; waiting for it keeps what the window shows next from
    // depending on which thread runs first.
    while (VisibleOn.load() == 0)
        MsecSleep(1);
    return 0;
}
