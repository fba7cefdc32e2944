/* The module EEPROM's cells, read and written through optic_model.ko. */
#include "ktest_image.h"

#include "crc32c.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

/* The 128 bytes of a slot's first page plus the four bytes of state and target that open its
   second; the seal at offset 124 stays outside what it covers. */
#define SLOT_COVERED 132
#define PAGE_SEAL 124 /* where a page's own CRC lies */

/* Returns 0 only when all 65536 bytes moved in the one call. A short transfer counts as a failure,
   and a short write leaves the cells partly changed. */
static int image_transfer(void *cells, int writing)
{
    int fd = open("/dev/optic_model", writing ? O_WRONLY : O_RDONLY);
    ssize_t n;

    if (fd < 0)
        return -1;
    n = writing ? pwrite(fd, cells, IMAGE_SIZE, 0) : pread(fd, cells, IMAGE_SIZE, 0);
    close(fd);
    return n == IMAGE_SIZE ? 0 : -1;
}

int image_read(struct eeprom_image *image)
{
    return image_transfer(image->cells, 0);
}

/* The cast drops const only because one helper serves both directions; with writing set, pwrite
   just reads the cells. */
int image_write(const struct eeprom_image *image)
{
    return image_transfer((void *)image->cells, 1);
}

uint8_t *image_page(struct eeprom_image *image, unsigned page)
{
    return image->cells + page * IMAGE_PAGE;
}

uint16_t image_u16(const struct eeprom_image *image, unsigned address)
{
    /* Low byte first: cells 0x34, 0x12 give 0x1234. There is no bounds check, so address + 1 must
       lie within the image. */
    return (uint16_t)(image->cells[address] | image->cells[address + 1] << 8);
}

uint32_t image_u32(const struct eeprom_image *image, unsigned address)
{
    /* The high half is widened before the shift; as a promoted int, a value of 0x8000 or more
       would overflow when shifted by 16. */
    return image_u16(image, address) | (uint32_t)image_u16(image, address + 2) << 16;
}

void image_put_u16(struct eeprom_image *image, unsigned address, uint16_t value)
{
    image->cells[address] = (uint8_t)value;
    image->cells[address + 1] = (uint8_t)(value >> 8);
}

void image_put_u32(struct eeprom_image *image, unsigned address, uint32_t value)
{
    image_put_u16(image, address, (uint16_t)value);
    image_put_u16(image, address + 2, (uint16_t)(value >> 16));
}

uint16_t layout_field(const struct eeprom_image *image, unsigned copy, enum layout_field field)
{
    /* Copies lie one page apart: LAYOUT_CRC_BASE, the enum's value 11, is at 2 * 128 + 22 = 278 in
       copy 2. */
    return image_u16(image, copy * IMAGE_PAGE + 2 * (unsigned)field);
}

int page_sealed(const struct eeprom_image *image, unsigned page, unsigned covered)
{
    unsigned base = page * IMAGE_PAGE;

    return image_u32(image, base + PAGE_SEAL) == crc32c(image->cells + base, covered);
}

/* A slot is two pages: the page's image, then state, target, and the slot's CRC. */
void plant_slot(struct eeprom_image *image, unsigned slot, unsigned target, const uint8_t *data,
                int damaged)
{
    uint8_t covered[SLOT_COVERED];
    /* Slot 15 starts at page 480 + 30 = 510 and ends with page 511, the last of the image. */
    unsigned head = (SLOT_PAGE0 + 2 * slot) * IMAGE_PAGE;
    unsigned tail = head + IMAGE_PAGE;

    memcpy(image->cells + head, data, IMAGE_PAGE);
    /* Must come before the state, target and CRC are stored, or it would wipe them. */
    memset(image->cells + tail, 0xFF, IMAGE_PAGE);
    image_put_u16(image, tail, SLOT_PENDING);
    image_put_u16(image, tail + 2, (uint16_t)target);
    memcpy(covered, image->cells + head, IMAGE_PAGE);
    memcpy(covered + IMAGE_PAGE, image->cells + tail, 4);
    /* Flipping one bit of the stored CRC makes it mismatch while data, state and target stay those
       of a good slot. */
    image_put_u32(image, tail + PAGE_SEAL, crc32c(covered, SLOT_COVERED) ^ (damaged ? 1 : 0));
}

uint16_t slot_state(const struct eeprom_image *image, unsigned slot)
{
    return image_u16(image, (SLOT_PAGE0 + 2 * slot + 1) * IMAGE_PAGE);
}

uint16_t slot_target(const struct eeprom_image *image, unsigned slot)
{
    return image_u16(image, (SLOT_PAGE0 + 2 * slot + 1) * IMAGE_PAGE + 2);
}
