/*
 * The storage path in the kernel, with the bus models behind the window:
 * the first load on a blank EEPROM, the device's requests, the tuning
 * record kept over an unload and a load, a pending write-buffer slot
 * replayed at load, the random sequence, and what the EEPROM holds after
 * each step.
 */
#include "ktest.h"
#include "ktest_image.h"

#include "crc32c.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define TEMPERATURE (-5250) /* a step of the sensor's 0.125 degrees, below zero */
#define RECORD_SIZE 96      /* the tuning record, at position 0 */
#define REPLAYED_PAGE 40    /* area page of the planted slot: a CRC page no other write touches */
#define REPLAYED_SLOT 5
#define DISCARDED_PAGE 5 /* area page of the planted slot with a damaged image */
#define DISCARDED_SLOT 2

static const uint16_t default_layout[LAYOUT_FIELDS] = {
    [LAYOUT_MODULE_SIZE] = 128,     [LAYOUT_MODULE_COUNT] = 4,   [LAYOUT_SYSPARA_BASE] = 0x800,
    [LAYOUT_SYSPARA_SIZE] = 0x6C00, [LAYOUT_SYSPARA_COUNT] = 2,  [LAYOUT_CRC_BASE] = 0xE000,
    [LAYOUT_CRC_SIZE] = 0x400,      [LAYOUT_CRC_COUNT] = 4,      [LAYOUT_BUFF_BASE] = 0xF000,
    [LAYOUT_BUFF_SIZE] = 0x100,     [LAYOUT_BUFF_COUNT] = SLOTS,
};

static int highest_written(const struct area_shadow *shadow)
{
    int p;

    for (p = AREA_PAGES - 1; p >= 0; p--) {
        if (shadow->written[p])
            return p + 1;
    }
    return 0;
}

/* Every layout copy: sealed, the default geometry, the high-water mark. */
static void check_layout(const struct eeprom_image *image, int valid_pages)
{
    unsigned copy;
    int f;

    for (copy = 0; copy < LAYOUT_COPIES; copy++) {
        CHECK(page_sealed(image, copy, LAYOUT_SEALED_BYTES), "layout copy %u sealed", copy);
        for (f = 0; f < LAYOUT_FIELDS; f++) {
            int want = f == LAYOUT_SYSPARA_VALID_PAGES ? valid_pages : default_layout[f];

            CHECK_EQ(layout_field(image, copy, f), want, "layout copy %u field %d", copy, f);
        }
    }
}

/* The CRC pages sealed, the entries and pages of everything written, no slot pending. */
static void check_stored(struct eeprom_image *image, const struct area_shadow *shadow)
{
    unsigned p;

    for (p = 0; p < CRC_PAGES; p++)
        CHECK(page_sealed(image, CRC_PAGE0 + p, CRC_PAGE_SEALED_BYTES), "CRC page %u sealed", p);
    for (p = 0; p < AREA_PAGES; p++) {
        uint8_t *page = image_page(image, PARAM_PAGE0 + p);
        unsigned entry = (CRC_PAGE0 + p / CRC_ENTRIES) * IMAGE_PAGE + 4 * (p % CRC_ENTRIES);

        if (!shadow->written[p])
            continue;
        CHECK(memcmp(page, shadow->bytes + p * AREA_PAGE, AREA_PAGE) == 0,
              "area page %u stored in EEPROM page %u", p, PARAM_PAGE0 + p);
        CHECK_EQ(image_u32(image, entry), crc32c(page, IMAGE_PAGE), "CRC entry of area page %u", p);
    }
    for (p = 0; p < SLOTS; p++)
        CHECK(slot_state(image, p) != SLOT_PENDING, "slot %u not left pending", p);
}

static void check_installed(void)
{
    const char *line = kmsg_find("optic device installed, with major ");
    int major = -1;

    CHECK(line != NULL, "the installed line");
    if (line)
        sscanf(line, "optic device installed, with major %d", &major);
    CHECK_EQ(major, device_major(), "the installed line names the device's major");
    CHECK(kmsg_find("optic_init: optic eeprom maybe not found!") == NULL, "the EEPROM is found");
}

/* The layout as the load prints it (the slot in use is found after it is printed). */
static void check_layout_lines(int valid_pages)
{
    char line[64];

    CHECK(kmsg_has(4, "module_base_addr = 0x0"), "layout line: module_base_addr");
    CHECK(kmsg_has(4, "syspara_part_size = 0x6c00"), "layout line: syspara_part_size");
    CHECK(kmsg_has(4, "crc_base_addr = 0xe000"), "layout line: crc_base_addr");
    CHECK(kmsg_has(4, "buff_part_count = 0x10"), "layout line: buff_part_count");
    snprintf(line, sizeof(line), "syspara_valid_page_cnt = 0x%x", valid_pages);
    CHECK(kmsg_has(4, line), "layout line: %s", line);
    CHECK(kmsg_has(4, "buffer_id = 0x0"), "layout line: buffer_id");
}

/* The first load, on a blank EEPROM: defaults written, the CRC pages resealed. */
static int blank_load(const char *driver)
{
    char line[80];
    int fd = driver_load(driver);
    int page;

    check_installed();
    CHECK(kmsg_has(6, "module_set_definfo: Enter"), "the defaults are written");
    check_layout_lines(0);
    for (page = 0; page < CRC_PAGES; page++) {
        snprintf(line, sizeof(line), "crc_part[0].crc_data[%d] check error.", page);
        CHECK(kmsg_has(3, line), "blank CRC page %d found", page);
        snprintf(line, sizeof(line),
                 "crc_part[0].crc_data[%d] rebuilt 0 entries from the stored pages.", page);
        CHECK(kmsg_has(4, line), "blank CRC page %d resealed", page);
    }
    return fd;
}

/* A load that finds the layout as the last one left it. */
static int reload(const char *driver, const struct area_shadow *shadow)
{
    int fd = driver_load(driver);

    check_installed();
    CHECK(!kmsg_has(6, "module_set_definfo: Enter"), "no defaults written on a reload");
    check_layout_lines(highest_written(shadow));
    return fd;
}

static void check_image(const struct area_shadow *shadow, const char *when)
{
    static struct eeprom_image image;

    CHECK_EQ(image_read(&image), 0, "read the EEPROM %s", when);
    check_layout(&image, highest_written(shadow));
    check_stored(&image, shadow);
}

static void write_record(int fd, struct area_shadow *shadow)
{
    uint8_t record[RECORD_SIZE];
    int i;

    for (i = 0; i < RECORD_SIZE; i++)
        record[i] = (uint8_t)(0xA0 ^ i);
    CHECK_EQ(sysres(pwrite(fd, record, sizeof(record), 0)), RECORD_SIZE, "write the record");
    shadow_store(shadow, 0, record, sizeof(record));
}

static void check_record(int fd, const struct area_shadow *shadow, const char *when)
{
    uint8_t record[RECORD_SIZE];

    CHECK_EQ(sysres(pread(fd, record, sizeof(record), 0)), RECORD_SIZE, "read the record %s", when);
    CHECK(memcmp(record, shadow->bytes, RECORD_SIZE) == 0, "the record %s reads as last written",
          when);
}

/*
 * Plants, with the driver unloaded, a pending slot with a damaged image
 * and, after it, a valid one: the load discards the first and replays the
 * second; the next page written is staged in the slot after it.
 */
static int replay(const char *driver, struct area_shadow *shadow)
{
    static struct eeprom_image image;
    uint8_t page[IMAGE_PAGE], other[IMAGE_PAGE];
    char line[96];
    int fd, i;

    for (i = 0; i < IMAGE_PAGE; i++) {
        page[i] = (uint8_t)(0x5A + 3 * i);
        other[i] = (uint8_t)~page[i];
    }
    CHECK_EQ(image_read(&image), 0, "read the EEPROM to plant the slots");
    plant_slot(&image, DISCARDED_SLOT, PARAM_PAGE0 + DISCARDED_PAGE, other, 1);
    plant_slot(&image, REPLAYED_SLOT, PARAM_PAGE0 + REPLAYED_PAGE, page, 0);
    CHECK_EQ(image_write(&image), 0, "plant the slots");

    fd = driver_load(driver);
    check_installed();
    snprintf(line, sizeof(line),
             "buffer_get_valid_info: buffer %d pending with a damaged image, discarded.",
             DISCARDED_SLOT);
    CHECK(kmsg_has(4, line), "%s", line);
    snprintf(line, sizeof(line), "valid_buffer(%d), page_addr(%d).", REPLAYED_SLOT,
             PARAM_PAGE0 + REPLAYED_PAGE);
    CHECK(kmsg_has(6, line), "%s", line);
    shadow_store(shadow, REPLAYED_PAGE * AREA_PAGE, page, IMAGE_PAGE);
    CHECK_EQ(sysres(pread(fd, other, IMAGE_PAGE, REPLAYED_PAGE * AREA_PAGE)), IMAGE_PAGE,
             "read the replayed page");
    CHECK(memcmp(other, page, IMAGE_PAGE) == 0, "the replayed page holds the slot's image");
    CHECK_EQ(sysres(pread(fd, other, IMAGE_PAGE, DISCARDED_PAGE * AREA_PAGE)), -OPT_EDATA,
             "the discarded slot's page is untouched");

    /* the next page written goes through the slot after the replayed one */
    write_record(fd, shadow);
    driver_unload(fd);
    CHECK_EQ(image_read(&image), 0, "read the EEPROM after the replay");
    CHECK_EQ(slot_state(&image, DISCARDED_SLOT), SLOT_DONE, "the discarded slot is done");
    CHECK_EQ(slot_state(&image, REPLAYED_SLOT), SLOT_DONE, "the replayed slot is done");
    CHECK_EQ(slot_target(&image, REPLAYED_SLOT + 1), PARAM_PAGE0, "the next slot staged page 0");
    CHECK_EQ(slot_state(&image, REPLAYED_SLOT + 1), SLOT_DONE, "the next slot is done");
    check_layout(&image, highest_written(shadow));
    check_stored(&image, shadow);
    return reload(driver, shadow);
}

void storage_phase(const char *model, const char *driver, uint64_t seed, long ops)
{
    struct area_shadow *shadow = malloc(sizeof(*shadow));
    int fd, millicelsius = 0;
    char params[32];

    memset(shadow->bytes, 0xFF, sizeof(shadow->bytes)); /* a blank EEPROM */
    memset(shadow->written, 0, sizeof(shadow->written));
    snprintf(params, sizeof(params), "temperature=%d", TEMPERATURE);
    CHECK_EQ(module_load(model, params), 0, "load %s", model);

    fd = blank_load(driver);
    requests_phase(fd, 1);
    CHECK_EQ(temperature_request(fd, &millicelsius), 0, "read the temperature");
    CHECK_EQ(millicelsius, TEMPERATURE, "the sensor's temperature");
    seek_phase(fd);
    edges_phase(fd, shadow);
    write_record(fd, shadow);
    check_record(fd, shadow, "just written");
    driver_unload(fd);
    check_image(shadow, "after the first unload");

    fd = reload(driver, shadow);
    check_record(fd, shadow, "after a reload");
    shadow_verify_all(fd, shadow, "after a reload");
    driver_unload(fd);

    fd = replay(driver, shadow);
    random_phase(fd, shadow, seed, ops, TEMPERATURE);
    CHECK_EQ(kmsg_problems(), 0, "no oops, warning or BUG after the random sequence");
    check_record(fd, shadow, "after the random sequence");
    driver_unload(fd);
    check_image(shadow, "after the random sequence");

    fd = reload(driver, shadow);
    shadow_verify_all(fd, shadow, "after the random sequence and a reload");
    driver_unload(fd);
    CHECK_EQ(module_unload("optic_model"), 0, "unload optic_model");
    free(shadow);
}
