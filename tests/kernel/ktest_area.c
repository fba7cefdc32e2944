/* The parameter area as the test wrote it, and addresses no request may use. */
#include "ktest.h"

#include <errno.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

/* The order matters to callers: the read-only page must stay last, because edges_phase leaves the
   final entry out of its loop and uses it as a valid source. The two pages stay mapped after the
   return, so the list remains usable. */
void bad_pointers_init(struct bad_pointers *bad)
{
    long page = sysconf(_SC_PAGESIZE);
    void *none = mmap(NULL, page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    void *readonly = mmap(NULL, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);

    CHECK(none != MAP_FAILED && readonly != MAP_FAILED, "map the unusable pages");
    bad->count = 0;
    bad->list[bad->count++] = NULL;
    bad->list[bad->count++] = (void *)1;
    bad->list[bad->count++] = none;
    bad->list[bad->count++] = (void *)0xffff888000000000ULL; /* the kernel's memory */
    bad->list[bad->count++] = readonly;                      /* last: a source is fine */
}

long shadow_expect_read(const struct area_shadow *shadow, off_t pos, size_t count)
{
    size_t n;
    off_t p;

    if (count == 0 || pos >= AREA_SIZE)
        return 0;
    /* Comparing with the room left avoids adding a huge count to pos: 0x7ffff000 bytes at 27628
       become 20. */
    n = count < (size_t)(AREA_SIZE - pos) ? count : (size_t)(AREA_SIZE - pos);
    /* The - 1 finds the last byte's page, so 128 bytes from 0 touch page 0 only. One unwritten
       page fails the whole read, even when earlier pages are good. */
    for (p = pos / AREA_PAGE; p <= (off_t)(pos + n - 1) / AREA_PAGE; p++) {
        if (!shadow->written[p])
            return -OPT_EDATA;
    }
    return (long)n;
}

/* Clips like shadow_expect_read. A partial write marks the whole page as written, so later
   comparisons also cover the page's other bytes, as the shadow holds them. */
void shadow_store(struct area_shadow *shadow, off_t pos, const void *data, size_t count)
{
    off_t p;

    if (count == 0 || pos >= AREA_SIZE)
        return;
    if (count > (size_t)(AREA_SIZE - pos))
        count = (size_t)(AREA_SIZE - pos);
    memcpy(shadow->bytes + pos, data, count);
    for (p = pos / AREA_PAGE; p <= (off_t)(pos + count - 1) / AREA_PAGE; p++)
        shadow->written[p] = 1;
}

void shadow_verify_all(int fd, const struct area_shadow *shadow, const char *when)
{
    uint8_t page[AREA_PAGE];
    int p;

    for (p = 0; p < AREA_PAGES; p++) {
        long want = shadow->written[p] ? AREA_PAGE : -OPT_EDATA;
        long got = sysres(pread(fd, page, sizeof(page), (off_t)p * AREA_PAGE));

        if (got != want) {
            CHECK_EQ(got, want, "page %d %s", p, when);
            continue;
        }
        /* An expected error passes here without the comparison, since page then holds no data from
           this read. */
        CHECK(got < 0 || memcmp(page, shadow->bytes + p * AREA_PAGE, AREA_PAGE) == 0,
              "page %d %s holds what was written", p, when);
    }
}
