// The OPM FCT window's check of the module EEPROM without the driver's
// storage layer: the application drives the EEPROM's bus lines itself
// through register 1 (bit 3 SDA, bit 4 SCL, bit 5 write protection), each
// line change a read and a write of the register, as fast as the register
// requests go. Nothing on this path samples an acknowledge: a missing
// EEPROM shows only as a page that reads back wrong. It must not overlap
// with the driver's own use of the bus.
#pragma once

#include "app/optical/opm_types.h"

enum {
    I2C_ACTION_ADDRESS = 0, // sets the device address bytes
    I2C_ACTION_SDA_LOW = 1,
    I2C_ACTION_SDA_HIGH = 2,
    I2C_ACTION_SCL_LOW = 3,
    I2C_ACTION_SCL_HIGH = 4,
    I2C_ACTION_READ_SDA = 5, // 0 or 8
    I2C_ACTION_READ_SCL = 6, // 0 or 0x10
};

enum { EEPROM_PAGE_BYTES = 128 };

// The line-action function in use and the EEPROM's address bytes.
extern U08 (*I2C_Action)(U08 action);
extern U08 i2c_device_w;
extern U08 i2c_device_r;

U08 AT24C512_I2C_Action(U08 action);
// Installs AT24C512_I2C_Action and lifts the write protection.
void AT24C512_Startup(void);

void I2C_Start(void);
void I2C_Stop(void);
void I2C_WriteCycle(U08 byte);
// One transfer with `width` address bytes (2: high byte first, 1: low
// byte only, anything else none). Return 0.
int I2C_WriteREG(int width, U32 address, U08 *data, U32 len);
int I2C_ReadREG(int width, U32 address, U08 *data, U32 len);

int eeprom_write_page(U16 page, U08 *data);
int eeprom_read_page(U16 page, U08 *data);
// The EEPROM's write cycle: 100 ms. Returns 0.
int check_eeprom_status(void);
// Writes the page and reads it back: 0 when equal, else -999. The write
// protection stays lifted.
int eeprom_write_check(U16 page, U08 *data);

// The page the OPM FCT window's check writes: one the storage format never
// uses, so the check never touches the calibration's own pages.
enum { OPM_EEPROM_TEST_PAGE = 4 };
// The OPM FCT window's check: the pattern 0 to 127 written to the test
// page and read back, then a fresh FPGA and 0x7f8 (write protection back
// on) in register 1. The result of eeprom_write_check.
int OpmEepromCheck(void);
