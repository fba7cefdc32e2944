/*
 * A seeded random sequence of requests, seeks, reads and writes with
 * random arguments. Every result is checked against what the device must
 * answer: registers against what was written to them, samples against the
 * data port's count, the temperature against the sensor, positions against
 * the seek table, and reads against a copy of everything written.
 *
 * A transfer that reaches the EEPROM costs tens of milliseconds (bit by
 * bit over the bus, write cycles polled with sleeps), so the mix draws few
 * of them among many cheap operations; the arguments of a read or write
 * are drawn alike whether or not it reaches the EEPROM.
 */
#include "ktest.h"

#include "optic_ioctl.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#define REGS 0x43
#define REG_SPAN 0x48 /* indexes drawn: the registers and a few past them */
#define REG_CTRLOUT 1
#define REG_DATA_PORT 0x13
#define LINE_BITS 0x00F8 /* register 1's bus lines, released between transfers */
#define MAX_SAMPLES 65536
#define HUGE_COUNT 0x7ffff000UL
#define POLL_EVERY 256
#define PROGRESS_EVERY 10000
#define KERNEL_POINTER 3 /* index of the kernel address among the bad pointers */

#define OP_KINDS 10

struct random_run {
    int fd;
    struct area_shadow *shadow;
    uint64_t rng;
    struct bad_pointers bad;
    uint16_t regs[REGS];
    uint8_t known[REGS];
    int samples_known;
    uint16_t next_sample;
    off_t pos;
    int temperature;
    long ops;
    long transfers;
    long kind_count[OP_KINDS];
    double kind_seconds[OP_KINDS];
    uint16_t samples[MAX_SAMPLES];
    uint8_t buffer[1024];
};

static long transfers_done;

long random_transfers(void)
{
    return transfers_done;
}

/* splitmix64 */
static uint64_t next(struct random_run *r)
{
    uint64_t z = (r->rng += 0x9E3779B97F4A7C15ULL);

    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

static long below(struct random_run *r, long n)
{
    return (long)(next(r) % (uint64_t)n);
}

static long between(struct random_run *r, long lo, long hi)
{
    return lo + below(r, hi - lo + 1);
}

static long request(struct random_run *r, unsigned long code, void *arg)
{
    r->ops++;
    return sysres(ioctl(r->fd, code, arg));
}

static void check_sample_run(struct random_run *r, const uint16_t *samples, long count)
{
    long i;

    if (count <= 0)
        return;
    if (r->samples_known)
        CHECK_EQ(samples[0], r->next_sample, "op %ld: the data port's next sample", r->ops);
    for (i = 1; i < count && samples[i] == (uint16_t)(samples[i - 1] + 1); i++)
        ;
    CHECK_EQ(i, count, "op %ld: %ld samples follow each other", r->ops, count);
    r->samples_known = 1;
    r->next_sample = (uint16_t)(samples[count - 1] + 1);
}

static void op_read_reg(struct random_run *r)
{
    OPTARGUMENT arg = {(uint16_t)below(r, REG_SPAN), 0};
    long ret = request(r, OPT_IOC_READ_REG, &arg);

    CHECK_EQ(ret, arg.usRegIndex < REGS ? 0 : -EINVAL, "op %ld: read register 0x%x", r->ops,
             arg.usRegIndex);
    if (ret != 0)
        return;
    if (arg.usRegIndex == REG_DATA_PORT)
        check_sample_run(r, &arg.usRegValue, 1);
    else if (r->known[arg.usRegIndex])
        CHECK_EQ(arg.usRegValue, r->regs[arg.usRegIndex], "op %ld: register 0x%x", r->ops,
                 arg.usRegIndex);
}

static void op_write_reg(struct random_run *r)
{
    OPTARGUMENT arg = {(uint16_t)below(r, REG_SPAN), (uint16_t)next(r)};
    uint16_t value;
    long ret;

    /* as the application does: register 1's bus lines stay as they are */
    if (arg.usRegIndex == REG_CTRLOUT)
        arg.usRegValue |= LINE_BITS;
    value = arg.usRegValue;
    ret = request(r, OPT_IOC_WRITE_REG, &arg);
    CHECK_EQ(ret, arg.usRegIndex < REGS ? 0 : -EINVAL, "op %ld: write register 0x%x", r->ops,
             arg.usRegIndex);
    if (ret != 0)
        return;
    CHECK_EQ(arg.usRegValue, value, "op %ld: the write's echo", r->ops);
    /* a write reads the register first: the data port gives up a sample */
    if (arg.usRegIndex == REG_DATA_PORT)
        r->next_sample++;
    else if (arg.usRegIndex != REG_CTRLOUT) {
        r->regs[arg.usRegIndex] = value;
        r->known[arg.usRegIndex] = 1;
    }
}

static int32_t draw_sample_count(struct random_run *r)
{
    long pick = below(r, 100);

    if (pick < 70)
        return (int32_t)between(r, 0, 300);
    if (pick < 85)
        return (int32_t)between(r, 301, 8192);
    if (pick < 90)
        return MAX_SAMPLES;
    if (pick < 95)
        return (int32_t)between(r, INT_MIN, -1);
    return (int32_t)between(r, MAX_SAMPLES + 1, INT_MAX);
}

static void op_read_data(struct random_run *r)
{
    OPTARG_DAT arg = {draw_sample_count(r), r->samples};
    int bad = arg.iDataCnt > 0 && arg.iDataCnt <= MAX_SAMPLES && below(r, 10) == 0;
    long want = arg.iDataCnt < 0 || arg.iDataCnt > MAX_SAMPLES ? -EINVAL : 0;

    if (bad) {
        arg.pDataBuf = r->bad.list[below(r, r->bad.count)];
        want = -EFAULT;
    }
    CHECK_EQ(request(r, OPT_IOC_READ_DATA, &arg), want, "op %ld: read %d samples to %p", r->ops,
             arg.iDataCnt, (void *)arg.pDataBuf);
    if (bad)
        r->samples_known = 0; /* some were read before the copy failed */
    else if (want == 0)
        check_sample_run(r, r->samples, arg.iDataCnt);
}

static void op_get_temp(struct random_run *r)
{
    int millicelsius = 0;

    CHECK_EQ(request(r, OPT_IOC_GET_TEMP, &millicelsius), 0, "op %ld: read the temperature",
             r->ops);
    CHECK_EQ(millicelsius, r->temperature, "op %ld: the temperature", r->ops);
}

static void op_nop(struct random_run *r)
{
    CHECK_EQ(request(r, OPT_IOC_NOP, (void *)(uintptr_t)next(r)), 0, "op %ld: NOP", r->ops);
}

/* Types the system answers itself for any file, before the device sees the request. */
static int system_type(unsigned type)
{
    return type == 0x00 || type == 0x15 || type == 'T' || type == 'X' || type == 'f' ||
           type == 0x94;
}

static void op_foreign(struct random_run *r)
{
    unsigned type = (unsigned)below(r, 256);
    unsigned nr = (unsigned)below(r, 256);
    unsigned long code;

    if (type == OPT_IOC_MAGIC)
        nr = (unsigned)between(r, 5, 255);
    else if (system_type(type))
        type = 0xF1;
    code = _IOC((unsigned)below(r, 4), type, nr, (unsigned)below(r, sizeof(r->buffer)));
    CHECK_EQ(request(r, code, r->buffer), -ENOTTY, "op %ld: request 0x%lx", r->ops, code);
}

static void op_bad_argument(struct random_run *r)
{
    static const unsigned long codes[] = {OPT_IOC_READ_REG, OPT_IOC_WRITE_REG, OPT_IOC_READ_DATA,
                                          OPT_IOC_GET_TEMP};
    unsigned long code = codes[below(r, 4)];
    void *arg = r->bad.list[below(r, r->bad.count)];

    CHECK_EQ(request(r, code, arg), -EFAULT, "op %ld: request 0x%lx at %p", r->ops, code, arg);
    /* a read-only page of zeros is copied in: only the answer fails, so
     * register 0 has been written with 0 */
    if (arg == r->bad.list[r->bad.count - 1] && code == OPT_IOC_WRITE_REG) {
        r->regs[0] = 0;
        r->known[0] = 1;
    }
}

/* The seek table, overflow included; -errno for a refused seek. */
static off_t expected_seek(off_t pos, off_t offset, int whence)
{
    switch (whence) {
    case SEEK_SET:
        return offset > AREA_SIZE ? AREA_SIZE : offset < 0 ? 0 : offset;
    case SEEK_CUR:
        if (offset > 0 && pos > LLONG_MAX - offset)
            return -EINVAL;
        return pos + offset < 0 ? -EINVAL : pos + offset;
    case SEEK_END:
        if (offset > LLONG_MAX - AREA_SIZE)
            return -EINVAL;
        return AREA_SIZE + offset < 0 ? -EINVAL : AREA_SIZE + offset;
    default:
        return -EINVAL;
    }
}

static off_t draw_offset(struct random_run *r, int whence)
{
    long pick = below(r, 10);

    if (pick < 6)
        return whence == SEEK_SET ? between(r, -100, AREA_SIZE + 5000)
                                  : between(r, -AREA_SIZE - 2000, 2000);
    if (pick < 9)
        return between(r, -2 * AREA_SIZE, 2 * AREA_SIZE);
    return (off_t)next(r); /* anywhere, overflow included */
}

static void seek(struct random_run *r, off_t offset, int whence)
{
    off_t want = expected_seek(r->pos, offset, whence);

    r->ops++;
    CHECK_EQ(sysres(lseek(r->fd, offset, whence)), want, "op %ld: seek %lld from %d at %lld",
             r->ops, (long long)offset, whence, (long long)r->pos);
    if (want >= 0)
        r->pos = want;
}

static void op_seek(struct random_run *r)
{
    static const int whences[] = {SEEK_SET, SEEK_SET,  SEEK_CUR, SEEK_CUR,
                                  SEEK_END, SEEK_DATA, SEEK_HOLE};
    int whence = whences[below(r, sizeof(whences) / sizeof(whences[0]))];

    seek(r, draw_offset(r, whence), whence);
}

/* Half the transfers start where the last seek left the position, half at a new one. */
static void place(struct random_run *r)
{
    long pick = below(r, 20);

    if (pick < 10)
        return;
    if (pick < 17)
        seek(r, between(r, 0, AREA_SIZE - 1), SEEK_SET);
    else if (pick < 19)
        seek(r, between(r, AREA_SIZE - 300, AREA_SIZE + 300), SEEK_SET);
    else {
        /* past the end: only a relative seek goes there */
        seek(r, AREA_SIZE, SEEK_SET);
        seek(r, between(r, 1, 20000), SEEK_CUR);
    }
}

static size_t draw_count(struct random_run *r)
{
    long pick = below(r, 20);

    if (pick < 4)
        return 0;
    if (pick < 15)
        return (size_t)between(r, 1, 200);
    if (pick < 18)
        return (size_t)between(r, 201, 600);
    /* cut at the end of the area, so only near it */
    return r->pos >= AREA_SIZE - 600 ? HUGE_COUNT : (size_t)between(r, 1, 64);
}

/* What the system or the driver answers before any byte is copied, or 1 to go on. */
static long refused(struct random_run *r, size_t count, int bad)
{
    if (bad == KERNEL_POINTER)
        return -EFAULT;
    if (count > 0 && r->pos > LLONG_MAX - (off_t)count)
        return -EINVAL;
    if (count == 0 || r->pos >= AREA_SIZE)
        return 0;
    return 1;
}

static void finish_transfer(struct random_run *r, long got, long want, const char *what,
                            size_t count)
{
    CHECK_EQ(got, want, "op %ld: %s %zu bytes at %lld", r->ops, what, count, (long long)r->pos);
    if (want > 0)
        r->pos += want;
}

static void op_read(struct random_run *r)
{
    size_t count;
    int bad = -1;
    void *into = r->buffer;
    long want;

    place(r);
    count = draw_count(r);
    if (below(r, 10) == 0) {
        bad = (int)below(r, r->bad.count);
        into = r->bad.list[bad];
    }
    want = refused(r, count, bad);
    if (want == 1) {
        want = shadow_expect_read(r->shadow, r->pos, count);
        if (bad >= 0 && want > 0)
            want = -EFAULT;
        r->transfers++;
    }
    r->ops++;
    finish_transfer(r, sysres(read(r->fd, into, count)), want, "read", count);
    if (want > 0 && bad < 0)
        CHECK(memcmp(r->buffer, r->shadow->bytes + r->pos - want, (size_t)want) == 0,
              "op %ld: the bytes read", r->ops);
}

static void op_write(struct random_run *r)
{
    size_t count, i;
    int bad = -1;
    const void *from = r->buffer;
    long want;

    place(r);
    count = draw_count(r);
    for (i = 0; i < sizeof(r->buffer); i++)
        r->buffer[i] = (uint8_t)next(r);
    if (below(r, 10) == 0) {
        bad = (int)below(r, r->bad.count);
        from = r->bad.list[bad];
    }
    want = refused(r, count, bad);
    if (want == 1) {
        want = (long)(count < (size_t)(AREA_SIZE - r->pos) ? count : (size_t)(AREA_SIZE - r->pos));
        /* the read-only page is the last bad pointer, and a good source */
        if (bad >= 0 && bad != r->bad.count - 1)
            want = -EFAULT;
        r->transfers++;
    }
    r->ops++;
    if (want > 0)
        shadow_store(r->shadow, r->pos, from, (size_t)want);
    finish_transfer(r, sysres(write(r->fd, from, count)), want, "write", count);
}

static double seconds_since(const struct timespec *start)
{
    struct timespec now;

    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)(now.tv_sec - start->tv_sec) + (double)(now.tv_nsec - start->tv_nsec) / 1e9;
}

/* The operations drawn, with their weights per thousand. */
static const struct op_kind {
    const char *name;
    void (*run)(struct random_run *r);
    int weight;
} kinds[OP_KINDS] = {
    {"register reads", op_read_reg, 200},
    {"register writes", op_write_reg, 200},
    {"sample reads", op_read_data, 80},
    {"temperatures", op_get_temp, 30},
    {"NOPs", op_nop, 60},
    {"foreign requests", op_foreign, 80},
    {"bad arguments", op_bad_argument, 50},
    {"seeks", op_seek, 290},
    {"reads", op_read, 8},
    {"writes", op_write, 2},
};

static void step(struct random_run *r)
{
    long pick = below(r, 1000);
    struct timespec start;
    int k;

    for (k = 0; k < OP_KINDS - 1 && pick >= kinds[k].weight; k++)
        pick -= kinds[k].weight;
    clock_gettime(CLOCK_MONOTONIC, &start);
    kinds[k].run(r);
    r->kind_seconds[k] += seconds_since(&start);
    r->kind_count[k]++;
}

void random_phase(int fd, struct area_shadow *shadow, uint64_t seed, long ops, int temperature)
{
    struct random_run *r = calloc(1, sizeof(*r));
    struct timespec start;
    long polled = 0, reported = 0;
    int k;

    r->fd = fd;
    r->shadow = shadow;
    r->rng = seed;
    r->temperature = temperature;
    r->pos = sysres(lseek(fd, 0, SEEK_CUR));
    bad_pointers_init(&r->bad);
    printf("random: %ld operations, seed %llu\n", ops, (unsigned long long)seed);
    fflush(stdout);
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (r->ops < ops) {
        step(r);
        if (r->ops - polled >= POLL_EVERY) {
            kmsg_mark(); /* reads and scans the log, keeps nothing */
            polled = r->ops;
        }
        if (r->ops - reported >= PROGRESS_EVERY) {
            printf("random: %ld operations, %ld transfers, %.1f s\n", r->ops, r->transfers,
                   seconds_since(&start));
            fflush(stdout);
            reported = r->ops;
        }
    }
    kmsg_mark();
    printf("random: %ld operations done (seed %llu), %ld reads and writes reached the EEPROM, "
           "%.1f s\n",
           r->ops, (unsigned long long)seed, r->transfers, seconds_since(&start));
    for (k = 0; k < OP_KINDS; k++)
        printf("random: %ld %s, %.1f s\n", r->kind_count[k], kinds[k].name, r->kind_seconds[k]);
    transfers_done = r->transfers;
    free(r);
}
