/*
 * The module EEPROM's cells as optic_model.ko shows them: the storage
 * format read and written from outside the driver, to check what the
 * driver left there and to plant what a power loss would have left.
 */
#ifndef KTEST_IMAGE_H
#define KTEST_IMAGE_H

#include <stdint.h>

#define IMAGE_SIZE 65536
#define IMAGE_PAGE 128
#define LAYOUT_COPIES 4
#define PARAM_PAGE0 16 /* first page of parameter partition 0 */
#define CRC_PAGE0 448  /* first page of CRC partition 0 */
#define CRC_PAGES 8
#define CRC_ENTRIES 27
#define SLOT_PAGE0 480 /* first page of write-buffer slot 0 */
#define SLOTS 16
#define SLOT_PENDING 0x5A5A
#define SLOT_DONE 0xFFFF
#define LAYOUT_SEALED_BYTES 40    /* what a layout copy's CRC covers */
#define CRC_PAGE_SEALED_BYTES 108 /* what a CRC page's own CRC covers */

/* Fields of the layout record, as u16 offsets */
enum layout_field {
    LAYOUT_MODULE_BASE,
    LAYOUT_MODULE_SIZE,
    LAYOUT_MODULE_COUNT,
    LAYOUT_MODULE_INDEX,
    LAYOUT_MODULE_ERR,
    LAYOUT_SYSPARA_BASE,
    LAYOUT_SYSPARA_SIZE,
    LAYOUT_SYSPARA_COUNT,
    LAYOUT_SYSPARA_VALID_PAGES,
    LAYOUT_SYSPARA_INDEX,
    LAYOUT_SYSPARA_ERR,
    LAYOUT_CRC_BASE,
    LAYOUT_CRC_SIZE,
    LAYOUT_CRC_COUNT,
    LAYOUT_CRC_INDEX,
    LAYOUT_CRC_ERR,
    LAYOUT_BUFF_BASE,
    LAYOUT_BUFF_SIZE,
    LAYOUT_BUFF_COUNT,
    LAYOUT_BUFF_ERR,
    LAYOUT_FIELDS,
};

struct eeprom_image {
    uint8_t cells[IMAGE_SIZE];
};

/* Whole-image transfers through "/dev/optic_model" (the driver unloaded). */
int image_read(struct eeprom_image *image);
int image_write(const struct eeprom_image *image);

uint8_t *image_page(struct eeprom_image *image, unsigned page);
uint16_t image_u16(const struct eeprom_image *image, unsigned address);
uint32_t image_u32(const struct eeprom_image *image, unsigned address);
void image_put_u16(struct eeprom_image *image, unsigned address, uint16_t value);
void image_put_u32(struct eeprom_image *image, unsigned address, uint32_t value);
uint16_t layout_field(const struct eeprom_image *image, unsigned copy, enum layout_field field);
/* Whether a 128-byte page's own CRC (its last four bytes, over its first `covered`) holds. */
int page_sealed(const struct eeprom_image *image, unsigned page, unsigned covered);
/* A pending slot staging `data` for EEPROM page `target`; `damaged` spoils its CRC. */
void plant_slot(struct eeprom_image *image, unsigned slot, unsigned target, const uint8_t *data,
                int damaged);
uint16_t slot_state(const struct eeprom_image *image, unsigned slot);
uint16_t slot_target(const struct eeprom_image *image, unsigned slot);

#endif
