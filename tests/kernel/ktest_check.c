/* Counting checks and reporting the failing ones. */
#include "ktest.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>

static long passed;
static long failed;

/* Counts a check; a failing one is reported up to its message, and 0 returned. */
static int count(int ok, const char *file, int line, const char *fmt, va_list ap)
{
    if (ok) {
        passed++;
        return 1;
    }
    failed++;
    printf("FAIL %s:%d: ", file, line);
    vprintf(fmt, ap);
    return 0;
}

void check_at(int ok, const char *file, int line, const char *fmt, ...)
{
    va_list ap;

    va_start(ap, fmt);
    if (!count(ok, file, line, fmt, ap))
        printf("\n");
    va_end(ap);
}

void check_eq_at(long long got, long long want, const char *file, int line, const char *fmt, ...)
{
    va_list ap;

    va_start(ap, fmt);
    if (!count(got == want, file, line, fmt, ap))
        printf(": got %lld, want %lld\n", got, want);
    va_end(ap);
}

long checks_passed(void)
{
    return passed;
}

long checks_failed(void)
{
    return failed;
}

long sysres(long ret)
{
    return ret < 0 ? -(long)errno : ret;
}
