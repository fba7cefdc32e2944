/*
 * Creation and destruction of the bus models on the host (the simulator
 * and the tests); the models themselves take caller memory.
 */
#ifndef SIM_HW_BUS_LINES_ALLOC_H
#define SIM_HW_BUS_LINES_ALLOC_H

#include "bus_lines_model.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A powered bus with a blank (all 0xFF) EEPROM and the sensor at 25 degrees; NULL without memory.
 */
struct bus_lines *bus_lines_create(const struct bus_lines_config *config);
void bus_lines_destroy(struct bus_lines *lines);

#ifdef __cplusplus
}
#endif

#endif
