/* The device's requests and its seek table, as a program sees them. */
#include "ktest.h"

#include "optic_ioctl.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#define REG_SCRATCH 0x20
#define REG_LAST 0x42
#define SAMPLES_MAX 65536

/* Passes the result through sysres so that a refusal can be compared with a negative errno. */
static long request(int fd, unsigned long code, void *arg)
{
    return sysres(ioctl(fd, code, arg));
}

static void foreign_codes(int fd)
{
    static const unsigned long codes[] = {
        0xC004F100UL,                       /* another type */
        _IOWR('x', 0, int),                 /* another type, a direction */
        _IO(0x0F, 0xF0),                    /* type and number swapped */
        0xC004F005UL,                       /* number 5 of the type */
        _IO(OPT_IOC_MAGIC, 0),              /* number 0 without its direction and size */
        _IOWR(OPT_IOC_MAGIC, 0, long long), /* number 0 with another size */
        _IOR(OPT_IOC_MAGIC, 3, int),        /* number 3 with another direction */
    };
    /* A valid argument, so that -ENOTTY can only be the answer to the code and not to a bad
       pointer. */
    OPTARGUMENT arg = {0, 0};
    size_t i;

    for (i = 0; i < sizeof(codes) / sizeof(codes[0]); i++)
        CHECK_EQ(request(fd, codes[i], &arg), -ENOTTY, "request 0x%lx", codes[i]);
}

static void bad_arguments(int fd, const struct bad_pointers *bad)
{
    static const unsigned long codes[] = {OPT_IOC_READ_REG, OPT_IOC_WRITE_REG, OPT_IOC_READ_DATA,
                                          OPT_IOC_GET_TEMP};
    size_t i;
    int b;

    /* the read-only page is bad too: every request copies its answer back */
    for (i = 0; i < sizeof(codes) / sizeof(codes[0]); i++) {
        /* The read-only page, last in the list, holds zeros and can be copied in. The write
           request therefore stores 0 in register 0 before its copy back fails, so this loop
           changes a register even though every answer is -EFAULT. */
        for (b = 0; b < bad->count; b++)
            CHECK_EQ(request(fd, codes[i], bad->list[b]), -EFAULT, "request 0x%lx at %p", codes[i],
                     bad->list[b]);
    }
    /* The same pointers must succeed here, which shows that NOP doesn't touch its argument. */
    for (b = 0; b < bad->count; b++)
        CHECK_EQ(request(fd, OPT_IOC_NOP, bad->list[b]), 0, "NOP at %p", bad->list[b]);
    CHECK_EQ(request(fd, OPT_IOC_NOP, NULL), 0, "NOP with no argument");
}

/* Without the models only the answers to the requests and the write's echo are checked, not the
   value a register gives back. */
static void registers(int fd, int with_models)
{
    OPTARGUMENT arg = {REG_SCRATCH, 0xBEEF};

    CHECK_EQ(request(fd, OPT_IOC_WRITE_REG, &arg), 0, "write a register");
    CHECK_EQ(arg.usRegValue, 0xBEEF, "the write returns the value written");
    CHECK_EQ(arg.usRegIndex, REG_SCRATCH, "the write keeps the index");
    /* Cleared so that the 0xBEEF left by the write can't pass for a value read back. */
    arg.usRegValue = 0;
    CHECK_EQ(request(fd, OPT_IOC_READ_REG, &arg), 0, "read a register");
    if (with_models)
        CHECK_EQ(arg.usRegValue, 0xBEEF, "the register holds what was written");
    arg.usRegIndex = REG_LAST;
    CHECK_EQ(request(fd, OPT_IOC_READ_REG, &arg), 0, "read the last register");
    /* One past the last index, 0x43, must be refused both ways; the write below reuses the record
       left by the refused read. */
    arg.usRegIndex = REG_LAST + 1;
    CHECK_EQ(request(fd, OPT_IOC_READ_REG, &arg), -EINVAL, "read past the last register");
    CHECK_EQ(request(fd, OPT_IOC_WRITE_REG, &arg), -EINVAL, "write past the last register");
}

/* With the models, the data port counts up by one a sample. */
static void samples(int fd, int with_models, const struct bad_pointers *bad)
{
    /* Takes in the empty request, both sides of 64 and the largest accepted count. The refusals
       further down use the nearest values outside the range, -1 and 65537. */
    static const int32_t counts[] = {0, 1, 63, 64, 65, 1000, SAMPLES_MAX};
    uint16_t *buffer = calloc(SAMPLES_MAX, sizeof(uint16_t));
    OPTARG_DAT arg;
    size_t i;
    int32_t k;
    int steady;

    for (i = 0; i < sizeof(counts) / sizeof(counts[0]); i++) {
        arg.iDataCnt = counts[i];
        arg.pDataBuf = buffer;
        CHECK_EQ(request(fd, OPT_IOC_READ_DATA, &arg), 0, "read %d samples", counts[i]);
        CHECK(arg.iDataCnt == counts[i] && arg.pDataBuf == buffer, "the record comes back as is");
        steady = 1;
        /* Starts at the second sample, so counts 0 and 1 pass with nothing to compare, as does
           every count without the models. The cast lets the count wrap: 0xFFFF must be followed by
           0, where the plain int sum would be 65536. */
        for (k = 1; k < counts[i] && with_models; k++)
            steady &= buffer[k] == (uint16_t)(buffer[k - 1] + 1);
        CHECK(steady, "%d samples follow each other", counts[i]);
    }
    arg.iDataCnt = -1;
    CHECK_EQ(request(fd, OPT_IOC_READ_DATA, &arg), -EINVAL, "a negative count");
    arg.iDataCnt = SAMPLES_MAX + 1;
    CHECK_EQ(request(fd, OPT_IOC_READ_DATA, &arg), -EINVAL, "a count past the limit");
    /* A valid count again, so that the refusal comes from the buffer and not from the count of the
       check before. */
    arg.iDataCnt = 10;
    arg.pDataBuf = bad->list[2];
    CHECK_EQ(request(fd, OPT_IOC_READ_DATA, &arg), -EFAULT, "samples to a page with no access");
    free(buffer);
}

void requests_phase(int fd, int with_models)
{
    struct bad_pointers bad;

    bad_pointers_init(&bad);
    foreign_codes(fd);
    bad_arguments(fd, &bad);
    registers(fd, with_models);
    samples(fd, with_models, &bad);
}

/* Hands back the answer unchecked, leaving the caller to decide what it should be. */
long temperature_request(int fd, int *millicelsius)
{
    return request(fd, OPT_IOC_GET_TEMP, millicelsius);
}

struct seek_case {
    off_t start; /* set with SEEK_SET first (within the area) or reached with SEEK_CUR */
    off_t offset;
    int whence;
    long long want; /* new position, or -errno with the position unchanged */
};

void seek_phase(int fd)
{
    /* SEEK_SET clamps to the area, so 40000 gives AREA_SIZE and -5 gives 0. SEEK_CUR and SEEK_END
       may go past the end but refuse a negative or overflowing result: from 100, -100 gives 0 and
       -101 gives -EINVAL. */
    static const struct seek_case cases[] = {
        {0, 40000, SEEK_SET, AREA_SIZE},
        {100, -5, SEEK_SET, 0},
        {0, 96, SEEK_SET, 96},
        {0, AREA_SIZE, SEEK_SET, AREA_SIZE},
        {0, -5, SEEK_CUR, -EINVAL},
        {100, -100, SEEK_CUR, 0},
        {100, -101, SEEK_CUR, -EINVAL},
        {AREA_SIZE, 1000, SEEK_CUR, AREA_SIZE + 1000},
        {AREA_SIZE, 0x7fffffffffffffffLL, SEEK_CUR, -EINVAL},
        {0, 0, SEEK_END, AREA_SIZE},
        {0, -AREA_SIZE, SEEK_END, 0},
        {0, -AREA_SIZE - 1, SEEK_END, -EINVAL},
        {0, 10, SEEK_END, AREA_SIZE + 10},
        {0, 0x7fffffffffffffffLL, SEEK_END, -EINVAL},
        {50, 0, SEEK_DATA, -EINVAL},
        {50, 0, SEEK_HOLE, -EINVAL},
    };
    size_t i;

    for (i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
        const struct seek_case *c = &cases[i];
        /* Setting the start makes each case independent of the one before. A start outside 0 to
           AREA_SIZE would be clamped here and fail its own check. */
        long long start = sysres(lseek(fd, c->start, SEEK_SET));
        long long got = sysres(lseek(fd, c->offset, c->whence));

        CHECK_EQ(start, c->start, "seek case %zu: the start", i);
        CHECK_EQ(got, c->want, "seek case %zu: %lld from %d", i, (long long)c->offset, c->whence);
        /* A relative seek of 0 reports the position without moving it. After a refused seek it
           must still be the start: 100 for the case of -101 from 100. */
        CHECK_EQ(sysres(lseek(fd, 0, SEEK_CUR)), c->want < 0 ? start : c->want,
                 "seek case %zu: the position after it", i);
    }
    /* The last cases are refused and leave the position at 50; whatever uses the descriptor next
       starts from 0. */
    lseek(fd, 0, SEEK_SET);
}
