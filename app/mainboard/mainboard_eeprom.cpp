/*
 * Moves whole pages between memory and the EEPROM as I2C_RDWR transfers and builds the write check
 * on them: poll, write, poll again, read back, compare. Every transfer goes through the descriptor
 * iE2prom and the message array in EepromData, so the open has to come first and only one transfer
 * can be prepared at a time. The page calls make a single attempt each; the retries sit in
 * E2prom_write_check.
 */
#include "app/mainboard/mainboard_eeprom.h"

#include "crc32c.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <vector>

int iE2prom = -1;
struct i2c_rdwr_ioctl_data EepromData = {nullptr, 0};

namespace
{

constexpr uint16_t kEepromAddress = 0x50;
// The highest page accepted, so 85 pages or 10880 bytes are within reach.
constexpr unsigned short kLastPage = 84;
constexpr unsigned int kPageBytes = 128;
constexpr int kPolls = 21;
constexpr int kAttempts = 10;
constexpr uint32_t kTestMarker = 13;
// The bus driver's own request around a page write; its result is not
// the check's business.
constexpr unsigned long kBusHoldRequest = 0x0709;

void *IoctlValue(unsigned long ulValue)
{
    return reinterpret_cast<void *>(static_cast<uintptr_t>(ulValue));
}

// The checks a page transfer starts with: 0 to go on, -1 refused.
int CheckPageRequest(unsigned short pagenum, const unsigned char *buff)
{
    if (buff == nullptr || pagenum > kLastPage) {
        puts("FUN:write page--para err");
        return -1;
    }
    if (iE2prom == -1) {
        puts("EEPROM DEV not opened");
        return -1;
    }
    printf("uspagenum = %d\n", pagenum);
    return 0;
}

void WordAddress(unsigned short pagenum, unsigned char *pAddress)
{
    // The EEPROM takes a byte address, high byte first: page 3 gives 3 * 128 = 384 = 0x0180, sent
    // as 0x01, 0x80.
    const unsigned int uiAddress = pagenum * kPageBytes;
    pAddress[0] = static_cast<unsigned char>(uiAddress >> 8);
    pAddress[1] = static_cast<unsigned char>(uiAddress & 0xFF);
}

int Transfer(unsigned int uiMessages)
{
    // The caller has already filled this many entries of msgs, and the buffers they point to must
    // stay alive until the ioctl returns.
    EepromData.nmsgs = uiMessages;
    return plat_ioctl(iE2prom, I2C_RDWR, &EepromData);
}

} // namespace

int E2prom_open()
{
    if (iE2prom != -1) {
        puts("Eeprom busy..");
        return -1;
    }
    iE2prom = plat_open("/dev/i2c-1", O_RDWR);
    if (iE2prom < 0) {
        puts("FUN:open--can't open eeprom dev");
        // The caller gets the failed value, while iE2prom goes back to -1, the one value the other
        // functions take for closed.
        const int iFailed = iE2prom;
        iE2prom = -1;
        return iFailed;
    }
    EepromData.nmsgs = 2;
    EepromData.msgs = static_cast<struct i2c_msg *>(calloc(2, sizeof(struct i2c_msg)));
    if (EepromData.msgs == nullptr) {
        puts("GuiMemAlloc err");
        // The close resets iE2prom, so the return below gives -1 in this case.
        E2prom_close();
    }
    return iE2prom;
}

int E2prom_close()
{
    const int iResult = plat_close(iE2prom);
    iE2prom = -1;
    // The array lives as long as the descriptor. With the pointer nulled, page calls and polls
    // refuse instead of using freed memory.
    free(EepromData.msgs);
    EepromData.msgs = nullptr;
    return iResult;
}

int E2prom_read_page(unsigned short pagenum, unsigned char *buff)
{
    if (CheckPageRequest(pagenum, buff) != 0 || EepromData.msgs == nullptr)
        return -1;
    unsigned char ucAddress[2];
    WordAddress(pagenum, ucAddress);
    // The address write and the page read form one combined transfer, so no other bus user can
    // move the EEPROM's address between them.
    EepromData.msgs[0] = {kEepromAddress, 0, 2, ucAddress};
    EepromData.msgs[1] = {kEepromAddress, I2C_M_RD, kPageBytes, buff};
    const int iResult = Transfer(2);
    if (iResult < 0)
        puts("E2prom page read failed");
    return iResult;
}

int E2prom_write_page(unsigned short pagenum, unsigned char *buff)
{
    if (CheckPageRequest(pagenum, buff) != 0 || EepromData.msgs == nullptr)
        return -1;
    // Address and data must arrive in one message, so the page is copied behind the two address
    // bytes, 130 bytes in all.
    std::vector<unsigned char> Frame(2 + kPageBytes);
    WordAddress(pagenum, Frame.data());
    memcpy(Frame.data() + 2, buff, kPageBytes);
    plat_ioctl(iE2prom, I2C_SLAVE, IoctlValue(kEepromAddress));
    plat_ioctl(iE2prom, kBusHoldRequest, IoctlValue(0));
    EepromData.msgs[0] = {kEepromAddress, 0, static_cast<__u16>(Frame.size()), Frame.data()};
    const int iResult = Transfer(1);
    if (iResult < 0)
        puts("E2prom page write failed");
    // Sent after a failed transfer too, so that the request made with 0 above does not stay
    // without its counterpart.
    plat_ioctl(iE2prom, kBusHoldRequest, IoctlValue(1));
    return iResult;
}

int E2prom_polling()
{
    if (iE2prom == -1 || EepromData.msgs == nullptr) {
        puts("EEPROM DEV not opened");
        return -1;
    }
    unsigned char ucByte = 0;
    plat_ioctl(iE2prom, I2C_SLAVE, IoctlValue(kEepromAddress));
    // The byte read is dropped; only whether the transfer succeeds matters.
    EepromData.msgs[0] = {kEepromAddress, I2C_M_RD, 1, &ucByte};
    return Transfer(1);
}

int Poll_E2prom()
{
    for (int i = 0; i < kPolls; i++)
        if (E2prom_polling() >= 0)
            return 0;
    puts("Eeprom poll no response, failed");
    return -1;
}

int E2prom_write_check(unsigned short pagenum, unsigned char *buff)
{
    if (Poll_E2prom() != 0)
        return -1;
    int iAttempt = 0;
    // Stops at the first write that does not fail. A success on the tenth attempt leaves the
    // counter at 9, so 10 means that all ten failed.
    while (iAttempt < kAttempts && E2prom_write_page(pagenum, buff) < 0)
        iAttempt++;
    if (iAttempt == kAttempts) {
        printf("1.write check failed, Write PageNum:%d\n", pagenum);
        return -1;
    }
    // The transfer only hands the data over; the EEPROM has to answer again before the page can be
    // read back.
    if (Poll_E2prom() != 0)
        return -1;
    unsigned char ucReadBack[kPageBytes];
    iAttempt = 0;
    while (iAttempt < kAttempts && E2prom_read_page(pagenum, ucReadBack) < 0)
        iAttempt++;
    if (iAttempt == kAttempts) {
        printf("3. write check failed, read back PageNum:%d\n", pagenum);
        return -1;
    }
    return memcmp(ucReadBack, buff, kPageBytes) != 0 ? -2 : 0;
}

int CheckMainBoardEeprom(uint32_t *puiMarker)
{
    MAINEEPROM Record;
    memset(&Record, 0, sizeof Record);
    Record.iIfSelectFlag = kTestMarker;
    // The offset is 124, so the checksum leaves itself out. The marker must be set before this
    // line to be covered.
    Record.ulCrc32 = crc32c(&Record, offsetof(MAINEEPROM, ulCrc32));
    // The result is not needed: an already open device stays usable, and after a failed open the
    // calls below refuse by themselves.
    E2prom_open();
    const int iWritten = E2prom_write_check(0, reinterpret_cast<unsigned char *>(&Record));
    // Cleared so that the 13 still in memory cannot pass for one read from the page.
    Record.iIfSelectFlag = 0;
    E2prom_read_page(0, reinterpret_cast<unsigned char *>(&Record));
    printf("eeprom iIfSelectFlag = %d\n", static_cast<int>(Record.iIfSelectFlag));
    *puiMarker = Record.iIfSelectFlag;
    return iWritten;
}
