/*
 * The devices wired to the bus lines of the FPGA's control-output register
 * (register 1): the module EEPROM's bus (SDA bit 3, SCL bit 4, write
 * protection bit 5) and the temperature sensor's bus (SDA bit 7, SCL bit 6).
 * The FPGA register window calls these on every access of register 1.
 * Plain C, integer only, so that the same file can run inside a kernel.
 */
#ifndef SIM_HW_BUS_LINES_H
#define SIM_HW_BUS_LINES_H

#ifdef __KERNEL__
#include <linux/types.h>
#else
#include <stdint.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

struct bus_lines;

/* Register 1 was written: the master's drive of every line takes these levels. */
void bus_lines_write(struct bus_lines *lines, uint16_t ctrlout);

/* Register 1 as read back: each SDA bit is the AND of the master's drive
 * (from `ctrlout`, the value last written) and the devices' drive. */
uint16_t bus_lines_read(const struct bus_lines *lines, uint16_t ctrlout);

#ifdef __cplusplus
}
#endif

#endif
