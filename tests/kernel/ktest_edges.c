/* Reads and writes of the parameter area at its edges and past them. */
#include "ktest.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#define HUGE_COUNT 0x7ffff000UL /* the most a single read or write passes on */

/* The step of 7 is odd, so 256 bytes pass before the pattern repeats; the slices at 100, 200 and
   300 therefore start with different values. */
static void fill(uint8_t *data, size_t count, uint8_t seed)
{
    size_t i;

    for (i = 0; i < count; i++)
        data[i] = (uint8_t)(seed + 7 * i);
}

/* Writes at pos, checks the result and the position, and keeps the bytes in the shadow. */
/* Past the end of the area only a relative seek goes. */
static void seek_to(int fd, off_t pos)
{
    /* For 32648 this goes to 27648 first, then 5000 further by a relative seek. The final check
       catches a failure of either step. */
    lseek(fd, pos < AREA_SIZE ? pos : AREA_SIZE, SEEK_SET);
    if (pos > AREA_SIZE)
        lseek(fd, pos - AREA_SIZE, SEEK_CUR);
    CHECK_EQ(sysres(lseek(fd, 0, SEEK_CUR)), pos, "seek to %lld", (long long)pos);
}

/* The caller states the expected result in want, which may be less than count. Only that many
   bytes enter the shadow and move the position; zero or an error leaves both alone. */
static void write_at(int fd, struct area_shadow *shadow, off_t pos, const uint8_t *data,
                     size_t count, long want, const char *what)
{
    seek_to(fd, pos);
    CHECK_EQ(sysres(write(fd, data, count)), want, "write %s", what);
    CHECK_EQ(sysres(lseek(fd, 0, SEEK_CUR)), pos + (want > 0 ? want : 0),
             "the position after writing %s", what);
    if (want > 0)
        shadow_store(shadow, pos, data, (size_t)want);
}

static void read_at(int fd, const struct area_shadow *shadow, off_t pos, size_t count,
                    const char *what)
{
    /* A count may exceed this buffer only where the area's end cuts the transfer short: the huge
       count 20 bytes before the end should deliver 20. Keep the expected length within 512. */
    static uint8_t data[512];
    long want = shadow_expect_read(shadow, pos, count);

    seek_to(fd, pos);
    CHECK_EQ(sysres(read(fd, data, count)), want, "read %s", what);
    CHECK_EQ(sysres(lseek(fd, 0, SEEK_CUR)), pos + (want > 0 ? want : 0),
             "the position after reading %s", what);
    if (want > 0)
        CHECK(memcmp(data, shadow->bytes + pos, (size_t)want) == 0, "the bytes of %s", what);
}

/* The steps build on each other through the shadow, which must match the device on entry. The
   reads of never-written pages come before the writes that would change their result. */
void edges_phase(int fd, struct area_shadow *shadow)
{
    struct bad_pointers bad;
    static uint8_t data[512];
    int b;

    bad_pointers_init(&bad);
    fill(data, sizeof(data), 0x31);
    read_at(fd, shadow, 0, 100, "a page never written");
    read_at(fd, shadow, 27000, 200, "two pages never written");
    write_at(fd, shadow, AREA_SIZE - 20, data, 20, 20, "the last 20 bytes");
    read_at(fd, shadow, AREA_SIZE - 20, 100, "across the end");
    read_at(fd, shadow, AREA_SIZE - 20, HUGE_COUNT, "a huge count near the end");
    write_at(fd, shadow, AREA_SIZE - 8, data + 100, HUGE_COUNT, 8, "a huge count near the end");
    /* Reads the whole page, so the 108 bytes before the 20 written are compared with the shadow
       too. */
    read_at(fd, shadow, AREA_SIZE - 128, 128, "the last page");
    write_at(fd, shadow, AREA_SIZE - 3, data + 200, 10, 3, "across the end");
    read_at(fd, shadow, AREA_SIZE, 10, "at the end");
    write_at(fd, shadow, AREA_SIZE, data, 10, 0, "at the end");
    write_at(fd, shadow, AREA_SIZE + 5000, data, 10, 0, "past the end");
    read_at(fd, shadow, AREA_SIZE + 5000, 10, "past the end");
    /* Bytes 120 to 129 put 8 in page 0 and 2 in page 1, so both pages count as written afterwards. */
    write_at(fd, shadow, 120, data + 300, 10, 10, "10 bytes across a page boundary");
    read_at(fd, shadow, 0, 256, "the two pages around the boundary");
    write_at(fd, shadow, 120, data, 0, 0, "nothing");
    read_at(fd, shadow, 120, 0, "nothing");
    /* Bytes 100 to 299 reach into page 2. If that page was never written, the whole read is
       expected to fail, although pages 0 and 1 are good. */
    read_at(fd, shadow, 100, 200, "written and never-written pages");

    /* bad buffers: nothing moves, nothing changes */
    for (b = 0; b < bad.count - 1; b++) {
        /* Sets the position afresh for each pointer, inside the written pages, so that only the
           buffer can be the cause of an error. */
        lseek(fd, 120, SEEK_SET);
        CHECK_EQ(sysres(read(fd, bad.list[b], 10)), -EFAULT, "read into %p", bad.list[b]);
        CHECK_EQ(sysres(lseek(fd, 0, SEEK_CUR)), 120, "the position after reading into %p",
                 bad.list[b]);
        CHECK_EQ(sysres(write(fd, bad.list[b], 10)), -EFAULT, "write from %p", bad.list[b]);
        CHECK_EQ(sysres(lseek(fd, 0, SEEK_CUR)), 120, "the position after writing from %p",
                 bad.list[b]);
    }
    CHECK_EQ(sysres(read(fd, bad.list[bad.count - 1], 10)), -EFAULT, "read into a read-only page");
    /* The refused writes aimed at byte 120; this shows that they left pages 0 and 1 as they were. */
    read_at(fd, shadow, 0, 256, "the pages after the bad buffers");
    /* a read-only page is a good source */
    write_at(fd, shadow, 200, bad.list[bad.count - 1], 16, 16, "from a read-only page");
    /* The source page is anonymous memory and reads as zeros, so bytes 200 to 215 become 0. The
       bytes on either side must keep their values. */
    read_at(fd, shadow, 192, 64, "what came from the read-only page");
}
