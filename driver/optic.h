/*
 * mod_lightio: the records, state and operations its files share.
 *
 * The EEPROM (AT24C512, 512 pages of 128 bytes) holds, with the default
 * layout: four copies of the layout record (pages 0 to 3), two parameter
 * partitions of 216 pages (from pages 16 and 232), four CRC partitions of
 * 8 pages (from page 448) and sixteen write-buffer slots of 2 pages (from
 * page 480). All fields are little-endian, as the records are in memory.
 */
#ifndef OPTIC_H
#define OPTIC_H

#include <linux/types.h>
#include <linux/fs.h>

#ifdef __cplusplus
extern "C" { /* the user-space build's tests are C++ */
#endif

/* Result codes of the storage and bus layers */
#define OPT_OK 0
#define OPT_EINVAL (-1)
#define OPT_EALLDAMAGED (-2)
#define OPT_EBUSY (-16)
#define OPT_ENOMEM (-12)
#define OPT_EFAULT (-14)
#define OPT_ENOACK (-998)
#define OPT_EDATA (-999)

#define E2P_PAGE 128
#define E2P_PAGES 512
#define E2P_ADDRESS 0x51
#define LM75_ADDRESS 0x4F

/* Default layout */
#define MODULE_BASE_ADDR 0x0000
#define MODULE_PART_SIZE 128
#define MODULE_PART_COUNT 4
#define SYSPARA_BASE_ADDR 0x0800
#define SYSPARA_PART_SIZE 0x6C00
#define SYSPARA_PART_COUNT 2
#define SYSPARA_PAGES (SYSPARA_PART_SIZE / E2P_PAGE)
#define CRC_BASE_ADDR 0xE000
#define CRC_PART_SIZE 0x0400
#define CRC_PART_COUNT 4
#define CRC_PAGES_PER_PART 8
#define CRC_ENTRIES 27
#define BUFF_BASE_ADDR 0xF000
#define BUFF_PART_SIZE 0x0100
#define BUFF_PART_COUNT 16

#define PARAM_FIRST_PAGE 16 /* first page a parameter partition may use */
#define CRC_FIRST_PAGE 448  /* first page of CRC partition 0 */
#define BUFF_FIRST_PAGE 480 /* first page of buffer slot 0 */

#define BUFFER_PENDING 0x5A5A
#define BUFFER_DONE 0xFFFF

/* Register window */
#define OPTIC_PHYS_BASE 0x30000000UL
#define OPTIC_REG_COUNT 0x43 /* registers 0x00 to 0x42, the last one the application uses */
#define OPTIC_WINDOW_SIZE (OPTIC_REG_COUNT * 2)
#define OPTIC_CTRLOUT_REG 1
#define OPTIC_DATA_PORT 0x13
#define OPTIC_MAX_SAMPLES 65536

struct module_part {
	u16 module_base_addr;
	u16 module_part_size;
	u16 module_part_count;
	u16 module_index;
	u16 module_err;
	u16 syspara_base_addr;
	u16 syspara_part_size;
	u16 syspara_part_count;
	u16 syspara_valid_page_cnt;
	u16 syspara_index;
	u16 syspara_err;
	u16 crc_base_addr;
	u16 crc_part_size;
	u16 crc_part_count;
	u16 crc_index;
	u16 crc_err;
	u16 buff_base_addr;
	u16 buff_part_size;
	u16 buff_part_count;
	u16 buff_err;
	u8 reserved[84];
	u32 crc_self; /* crc32c over bytes 0 to 39 */
};

struct crc_page {
	u32 crc[CRC_ENTRIES];
	u8 reserved[16];
	u32 crc_self; /* crc32c over bytes 0 to 107 */
};

struct crc_part {
	struct crc_page crc_data[CRC_PAGES_PER_PART];
};

struct buffer_part {
	u8 buff_data[E2P_PAGE];
	u16 state;
	u16 page_addr;
	u8 reserved[120];
	u32 crc_self; /* crc32c over bytes 0 to 131 */
};

#define MODULE_CRC_BYTES 40
#define CRC_PAGE_CRC_BYTES 108
#define BUFFER_CRC_BYTES 132

/* A bit-banged bus: its three line functions */
struct i2c_bus {
	int (*get_sda)(void);
	void (*set_scl)(int level);
	void (*set_sda)(int level);
};

/* State of the module (optic_main.c) */
extern void __iomem *fpga_reg_base;
extern struct module_part valid_module;
extern struct crc_part valid_crc;
extern struct buffer_part valid_buffer;
extern u8 buffer_id;

/* Registers, buses, EEPROM pages, sensor (optic_bus.c) */
extern const struct i2c_bus eeprom_at24;
extern const struct i2c_bus lm75_tmp;
u16 RdOptReg(u16 index);
u16 WrOptReg(u16 index, u16 value);
int RdOptData(int count, u16 *buffer);
void e2p_seti2c_sda(int v);
void e2p_seti2c_scl(int v);
int e2p_geti2c_sda(void);
void temp_seti2c_sda(int v);
void temp_seti2c_scl(int v);
int temp_geti2c_sda(void);
void i2c_start(const struct i2c_bus *bus);
void i2c_stop(const struct i2c_bus *bus);
void i2c_write_byte(const struct i2c_bus *bus, u8 byte);
int i2c_check_ack(const struct i2c_bus *bus);
int i2c_write(const struct i2c_bus *bus, u8 dev, u32 addr, int width, const u8 *data, int len);
int i2c_read(const struct i2c_bus *bus, u8 dev, u32 addr, int width, u8 *data, int len);
void eeprom_write_enable(void);
void eeprom_write_protect(void);
int eeprom_read_page(u16 page_num, u8 *buff);
int eeprom_polling(void);
int check_eeprom_status(void);
int eeprom_write_check(u16 eeprom_page_off, const u8 *pbuff);
int lm75_get_temp_reg(int *temp);

/* Layout, CRC table, reading (optic_storage.c) */
int module_get_valid_info(struct module_part *out);
int module_set_definfo(struct module_part *record);
int module_update_info(struct module_part *record);
int module_part_broken(struct module_part *record);
int crc_part_broken(struct module_part *record);
int syspara_part_broken(struct module_part *record);
int crc_get_valid_info(struct crc_part *out);
int crc_generate(u16 syspara_page_off, u16 page_count, const u8 *data, struct crc_part *crc);
int crc_update(u16 syspara_page_off, u16 page_count, struct crc_part *crc_info);
int crc_check(const struct crc_page *page);
int syspara_check(u16 syspara_page_off, u16 page_count, const u8 *data, const struct crc_part *crc);
int module_geometry_valid(const struct module_part *record);
unsigned int syspara_first_page(const struct module_part *record);
unsigned int crc_first_page(const struct module_part *record);
/* Where a transfer lies in the parameter area, in pages. */
struct optic_span {
	int prev_off;	/* offset of the first byte in its page */
	int page_num;	/* first page, counted from the partition's start */
	int page_count; /* pages the transfer touches */
};
int optic_area_span(loff_t pos, size_t *count, struct optic_span *span);
ssize_t optic_eeprom_read(struct file *file, char __user *buf, size_t count, loff_t *ppos);

/* Writing, write buffer, recovery (optic_write.c) */
ssize_t optic_eeprom_write(struct file *file, const char __user *buf, size_t count, loff_t *ppos);
int buffer_valid(u16 page, const u8 *data);
int buffer_invalid(void);
int buffer_broken(struct module_part *record);
int buffer_next(void);
int buffer_check_single_valid(const struct buffer_part *slot);
int buffer_get_valid_info(struct buffer_part *out);
int power_down_recovery(struct buffer_part *slot);

#ifdef __cplusplus
}
#endif

#endif
