// The optical module's FPGA registers and acquisition data, reached through
// the driver device "/dev/optic0". A register is named by its bus address
// 0x30000000 + 2 x index; the driver takes the index.
#pragma once

#include "app/optical/opm_types.h"

#define OPTIC_DEVICE_PATH "/dev/optic0"

#define FPGA_CTRLOUT_REG 0x30000002u
#define OPM_AMP_CTRL_REG 0x3000000au   // front-amplifier and transimpedance codes
#define OPM_LASER_CTRL_REG 0x3000000cu // laser and wavelength bits
#define OPM_ATT0_REG 0x3000000eu
#define OPM_ATT1_REG 0x30000010u
#define OPM_VDD_REG 0x30000012u
#define OPM_APD_REG 0x30000014u
#define OPM_APD_BIAS_REG 0x30000016u
#define OPM_ACQ_SETUP_19_REG 0x30000032u
#define OPM_PHASE_TABLE_REG 0x30000034u

// The DACs are 12 bits wide.
#define OPM_DAC_MASK 0xfffu

// Descriptor of "/dev/optic0"; -1 until start-up opens it.
extern S32 opticFD;

// Each returns the driver's result: 0, or -1 with errno set.
// `*rd_val` receives the register (zero-extended) on success.
int read_opt_reg(int fd, unsigned int addr, unsigned int *rd_val);
// Writes the low 16 bits of `*wr_val`; on success `*wr_val` holds the value
// the driver wrote.
int write_opt_reg(int fd, unsigned int addr, unsigned int *wr_val);
// Fills `cnt` samples from the acquisition data port.
int opt_read_data(int fd, unsigned short *data, unsigned short cnt);

// write_opt_reg of a whole value on opticFD.
int OPMWriteReg(unsigned int addr, unsigned int value);
