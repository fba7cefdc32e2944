#include "app/optical/opm_eeprom_bus.h"

#include "app/optical/ctrlout_register.h"
#include "app/optical/fpga_load.h"
#include "app/optical/opm_registers.h"
#include "gui/thread.h"

#include <cstring>

U08 (*I2C_Action)(U08 action);
U08 i2c_device_w;
U08 i2c_device_r;

namespace
{

constexpr unsigned int kSda = 0x08;
constexpr unsigned int kScl = 0x10;
constexpr unsigned int kWriteProtect = 0x20;
constexpr U08 kDeviceWrite = 0xA2;
constexpr U08 kDeviceRead = 0xA3;
constexpr unsigned long kWriteCycleMs = 100;
constexpr int kMismatch = -999;
constexpr unsigned int kCtrlOutIdle = 0x7f8;

unsigned int ReadLines()
{
    unsigned int uiValue = 0;
    read_opt_reg(opticFD, FPGA_CTRLOUT_REG, &uiValue);
    return uiValue;
}

// One read-modify-write of register 1; every other bit keeps its level.
// It is one of the register's writers: the visible light's worker changes
// bit 0 every 10 ms, and without the shared lock its write-back of a value
// read a moment before would undo a bus line changed in between.
void ChangeLines(unsigned int uiSet, unsigned int uiClear)
{
    UpdateCtrlOutReg(uiClear, uiSet, 0, nullptr);
}

void Sda(bool bHigh)
{
    I2C_Action(bHigh ? I2C_ACTION_SDA_HIGH : I2C_ACTION_SDA_LOW);
}

void Scl(bool bHigh)
{
    I2C_Action(bHigh ? I2C_ACTION_SCL_HIGH : I2C_ACTION_SCL_LOW);
}

void SendAddress(int width, U32 address)
{
    if (width == 2)
        I2C_WriteCycle(static_cast<U08>(address >> 8));
    if (width == 1 || width == 2)
        I2C_WriteCycle(static_cast<U08>(address));
}

// The master's answer after a byte read: acknowledge (SDA low) to ask for
// more, not-acknowledge (SDA high) after the last.
void Answer(bool bMore)
{
    Scl(false);
    Sda(!bMore);
    Scl(true);
    Scl(false);
}

U08 ReadByte()
{
    U08 byte = 0;
    Sda(true);
    for (int iBit = 7; iBit >= 0; iBit--) {
        Scl(false);
        Sda(true);
        Scl(true);
        if (I2C_Action(I2C_ACTION_READ_SDA) != 0)
            byte = static_cast<U08>(byte | (1u << iBit));
    }
    Scl(false);
    return byte;
}

} // namespace

U08 AT24C512_I2C_Action(U08 action)
{
    switch (action) {
    case I2C_ACTION_ADDRESS:
        i2c_device_w = kDeviceWrite;
        i2c_device_r = kDeviceRead;
        return 0;
    case I2C_ACTION_SDA_LOW:
        ChangeLines(0, kSda);
        return 0;
    case I2C_ACTION_SDA_HIGH:
        ChangeLines(kSda, 0);
        return 0;
    case I2C_ACTION_SCL_LOW:
        ChangeLines(0, kScl);
        return 0;
    case I2C_ACTION_SCL_HIGH:
        ChangeLines(kScl, 0);
        return 0;
    case I2C_ACTION_READ_SDA:
        return static_cast<U08>(ReadLines() & kSda);
    case I2C_ACTION_READ_SCL:
        return static_cast<U08>(ReadLines() & kScl);
    default:
        return 0;
    }
}

void AT24C512_Startup(void)
{
    I2C_Action = AT24C512_I2C_Action;
    ChangeLines(0, kWriteProtect);
}

void I2C_Start(void)
{
    Scl(false);
    Sda(true);
    Scl(true);
    Sda(false);
}

void I2C_Stop(void)
{
    Scl(false);
    Sda(false);
    Scl(true);
    Sda(true);
}

void I2C_WriteCycle(U08 byte)
{
    Scl(false);
    for (int iBit = 7; iBit >= 0; iBit--) {
        Sda(((byte >> iBit) & 1) != 0);
        Scl(true);
        Scl(false);
    }
    // The acknowledge clock; nobody looks at the acknowledge.
    Sda(true);
    Scl(true);
}

int I2C_WriteREG(int width, U32 address, U08 *data, U32 len)
{
    I2C_Action(I2C_ACTION_ADDRESS);
    I2C_Start();
    I2C_WriteCycle(i2c_device_w);
    SendAddress(width, address);
    for (U32 i = 0; i < len; i++)
        I2C_WriteCycle(data[i]);
    I2C_Stop();
    return 0;
}

int I2C_ReadREG(int width, U32 address, U08 *data, U32 len)
{
    I2C_Action(I2C_ACTION_ADDRESS);
    I2C_Start();
    I2C_WriteCycle(i2c_device_w);
    SendAddress(width, address);
    I2C_Start();
    I2C_WriteCycle(i2c_device_r);
    for (U32 i = 0; i < len; i++) {
        data[i] = ReadByte();
        Answer(i + 1 < len);
    }
    I2C_Stop();
    return 0;
}

int eeprom_write_page(U16 page, U08 *data)
{
    return I2C_WriteREG(2, static_cast<U32>(page) * EEPROM_PAGE_BYTES, data, EEPROM_PAGE_BYTES);
}

int eeprom_read_page(U16 page, U08 *data)
{
    return I2C_ReadREG(2, static_cast<U32>(page) * EEPROM_PAGE_BYTES, data, EEPROM_PAGE_BYTES);
}

int check_eeprom_status(void)
{
    MsecSleep(kWriteCycleMs);
    return 0;
}

int eeprom_write_check(U16 page, U08 *data)
{
    AT24C512_Startup();
    check_eeprom_status();
    // This transport never reports a failed write or read, so one attempt
    // of each is all the retries would ever make.
    eeprom_write_page(page, data);
    check_eeprom_status();
    U08 readBack[EEPROM_PAGE_BYTES];
    memset(readBack, 0, sizeof(readBack));
    eeprom_read_page(page, readBack);
    return memcmp(readBack, data, EEPROM_PAGE_BYTES) == 0 ? 0 : kMismatch;
}

int OpmEepromCheck(void)
{
    U08 page[EEPROM_PAGE_BYTES];
    for (int i = 0; i < EEPROM_PAGE_BYTES; i++)
        page[i] = static_cast<U08>(i);
    const int iResult = eeprom_write_check(OPM_EEPROM_TEST_PAGE, page);
    fpga_init(cFpgaFileName);
    OPMWriteReg(FPGA_CTRLOUT_REG, kCtrlOutIdle);
    return iResult;
}
