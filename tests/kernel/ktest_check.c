/* Counting checks and reporting the failing ones. */
#include "ktest.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>

static long passed;
static long failed;

static void report(const char *file, int line, const char *fmt, va_list ap)
{
    printf("FAIL %s:%d: ", file, line);
    vprintf(fmt, ap);
}

void check_at(int ok, const char *file, int line, const char *fmt, ...)
{
    va_list ap;

    if (ok) {
        passed++;
        return;
    }
    failed++;
    va_start(ap, fmt);
    report(file, line, fmt, ap);
    va_end(ap);
    printf("\n");
    fflush(stdout);
}

void check_eq_at(long long got, long long want, const char *file, int line, const char *fmt, ...)
{
    va_list ap;

    if (got == want) {
        passed++;
        return;
    }
    failed++;
    va_start(ap, fmt);
    report(file, line, fmt, ap);
    va_end(ap);
    printf(": got %lld, want %lld\n", got, want);
    fflush(stdout);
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
