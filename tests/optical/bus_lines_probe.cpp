/*
 * Records each value written and answers reads with the held bits pulled low.
 */
#include "tests/optical/bus_lines_probe.h"

extern "C" {

void bus_lines_write(struct bus_lines *lines, uint16_t ctrlout)
{
    lines->written.push_back(ctrlout);
}

uint16_t bus_lines_read(const struct bus_lines *lines, uint16_t ctrlout)
{
    return static_cast<uint16_t>(ctrlout & ~lines->held_low);
}
}
