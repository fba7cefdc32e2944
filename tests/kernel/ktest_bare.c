/*
 * The real build of mod_lightio on a machine with nothing behind its
 * register window (the machine has less memory than the window's
 * address): it loads, reports the missing EEPROM, and its device answers
 * what needs no EEPROM.
 */
#include "ktest.h"

#include <stdio.h>
#include <unistd.h>

void bare_phase(const char *real_module)
{
    int millicelsius = 0;
    char byte = 0;
    int fd = driver_load(real_module);
    const char *failed = kmsg_find("optic_init: get valid module info failed with err ");
    int code = 0;

    /* the code depends on what the empty window reads: no acknowledge, or
     * zeros that never verify */
    CHECK(failed != NULL, "the failed layout read is reported");
    if (failed)
        sscanf(failed, "optic_init: get valid module info failed with err %d.", &code);
    CHECK(code == -998 || code == -999, "the layout read fails for want of an EEPROM (%d)", code);
    CHECK(kmsg_has(4, "optic_init: optic eeprom maybe not found!"),
          "the missing EEPROM is reported");
    CHECK(kmsg_find("optic device installed") == NULL, "no storage is installed");
    requests_phase(fd, 0);
    /* the sensor's answer, too, is whatever the empty window reads */
    printf("bare: the temperature request gives %ld (%d)\n", temperature_request(fd, &millicelsius),
           millicelsius);
    seek_phase(fd);
    /* no layout: the parameter area is empty */
    CHECK_EQ(sysres(pread(fd, &byte, 1, 0)), 0, "read without an EEPROM");
    CHECK_EQ(sysres(pwrite(fd, &byte, 1, 0)), 0, "write without an EEPROM");
    driver_unload(fd);
}
