// Choosing the FPGA bitstream from the board's strapping pins, and
// downloading it through the download driver "/dev/fpga0".
#pragma once

#include <linux/ioctl.h>

#define FPGA_DEVICE_PATH "/dev/fpga0"
#define FPGA_IOC_SET_LENGTH 0x40046600u // argument: pointer to the 32-bit length in bytes
#define FPGA_IOC_CONFIGURE 0x00006601u  // no argument

static_assert(_IOW('f', 0, int) == FPGA_IOC_SET_LENGTH, "SET_LENGTH encoding");
static_assert(_IO('f', 1) == FPGA_IOC_CONFIGURE, "CONFIGURE encoding");

#define FPGA_FILE_LATTICE_45F "/app/fct/k750fpga_LAT_LFE5U-45F.bit"
#define FPGA_FILE_XILINX_LX16 "/app/fct/k750fpga_XIN_LX16.bin"
#define FPGA_FILE_XILINX_LX25 "/app/fct/k750fpga_XIN_LX25.bin"

enum { FPGA_FILE_NAME_SIZE = 512 };

// The bitstream chosen at start-up; empty until chosen.
extern char cFpgaFileName[FPGA_FILE_NAME_SIZE];

// Reads PB8, PB9 and PB27 through sysfs and stores the matching bitstream's
// path; a combination outside the table (or a read command that cannot be
// started) leaves the name as it was.
void GetFpgaVersion(void);

// Downloads a bitstream: 0, or -1 stat failed, -2 "/dev/fpga0" not opened,
// -3 length refused, -4 bitstream not opened, -5 copy failed, -6 configure
// refused.
int fpga_init(const char *file);
