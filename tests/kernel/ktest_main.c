/*
 * The kernel test's program: PID 1's child in the virtual machine.
 *   ktest REAL_MODULE MODEL_MODULE MODEL_DRIVER SEED OPERATIONS
 * REAL_MODULE is mod_lightio.ko as built for the instrument; MODEL_DRIVER
 * the same sources built with OPTIC_MODEL=y, which need MODEL_MODULE
 * (optic_model.ko) loaded first. Prints one FAIL line a failing check and
 * a closing line with the counts; exits non-zero if a check failed.
 */
#include "ktest.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/utsname.h>

/* Taint flags a WARN, an oops, a bad page or a lockup leave on the kernel. */
#define TAINT_BAD_PAGE (1UL << 5)
#define TAINT_DIE (1UL << 7)
#define TAINT_WARN (1UL << 9)
#define TAINT_SOFTLOCKUP (1UL << 14)

static unsigned long kernel_taint(void)
{
    FILE *f = fopen("/proc/sys/kernel/tainted", "r");
    unsigned long taint = ~0UL;

    if (f) {
        if (fscanf(f, "%lu", &taint) != 1)
            taint = ~0UL;
        fclose(f);
    }
    return taint;
}

int main(int argc, char **argv)
{
    struct utsname uts;
    unsigned long taint;

    if (argc != 6) {
        fprintf(stderr, "usage: %s REAL_MODULE MODEL_MODULE MODEL_DRIVER SEED OPERATIONS\n",
                argv[0]);
        return 2;
    }
    setvbuf(stdout, NULL, _IOLBF, 0);
    uname(&uts);
    printf("ktest: kernel %s %s\n", uts.release, uts.machine);
    kmsg_open();

    bare_phase(argv[1]);
    storage_phase(argv[2], argv[3], strtoull(argv[4], NULL, 0), strtol(argv[5], NULL, 0));

    taint = kernel_taint();
    CHECK((taint & (TAINT_BAD_PAGE | TAINT_DIE | TAINT_WARN | TAINT_SOFTLOCKUP)) == 0,
          "the kernel is not tainted by a problem (taint 0x%lx)", taint);
    CHECK_EQ(kmsg_problems(), 0, "no oops, warning or BUG in the kernel log");
    CHECK_EQ(kmsg_lost(), 0, "no kernel log record lost before it was read");
    printf("ktest: kernel %s: %ld random operations, %ld reached the EEPROM\n", uts.release,
           strtol(argv[5], NULL, 0), random_transfers());
    printf("ktest: %ld passed, %ld failed\n", checks_passed(), checks_failed());
    return checks_failed() == 0 ? 0 : 1;
}
