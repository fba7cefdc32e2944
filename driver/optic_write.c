// SPDX-License-Identifier: (GPL-2.0 OR BSD-2-Clause)
/*
 * The write path of the parameter area, the write buffer and the replay of
 * an interrupted page write at load. Callers hold optic_lock.
 *
 * Every page goes through a buffer slot: the slot is made pending with the
 * page's image, the page is written in place, then the CRC page holding its
 * entry, and only then is the slot marked done. A power cut anywhere in
 * that span leaves a pending slot that the next load replays; a cut while
 * the slot itself is written leaves a slot that fails its CRC, whose page
 * was never touched. The high-water mark is raised before the pages above
 * it are written, so that a CRC page torn by a cut can be rebuilt from the
 * pages it covers.
 */
#include <linux/kernel.h>
#include <linux/slab.h>
#include <linux/string.h>
#include <linux/uaccess.h>

#include "crc32c.h"
#include "optic.h"

#define SLOT_STATE_ADDR(id) (BUFF_BASE_ADDR + E2P_PAGE + BUFF_PART_SIZE * (id))
#define SLOT_FIRST_PAGE(id) (BUFF_FIRST_PAGE + 2 * (id))
#define DONE_MARK_TRIES 3

int buffer_next(void)
{
	int k, id;

	for (k = 1; k <= BUFF_PART_COUNT; k++) {
		id = (buffer_id + k) % BUFF_PART_COUNT;
		if (!(valid_module.buff_err & (1U << id))) {
			buffer_id = (u8)id;
			return 0;
		}
	}
	printk(KERN_ERR "all buffer damaged\n");
	return OPT_EINVAL;
}

int buffer_broken(struct module_part *record)
{
	record->buff_err |= (u16)(1U << buffer_id);
	module_update_info(record);
	return buffer_next();
}

/*
 * Sets the state of slot `id` to done and reads it back, a few times at
 * most: 0, or the code of the last attempt when the mark does not hold.
 */
static int slot_mark_done(int id)
{
	const u8 done[2] = {0xFF, 0xFF};
	u8 back[2];
	int i, ret = 0;

	for (i = 0; i < DONE_MARK_TRIES; i++) {
		ret = i2c_write(&eeprom_at24, E2P_ADDRESS, SLOT_STATE_ADDR(id), 2, done, 2);
		if (ret)
			continue;
		/* the read-back, like the next transfer, waits out the write cycle */
		if (check_eeprom_status()) {
			ret = OPT_EBUSY;
			continue;
		}
		ret = i2c_read(&eeprom_at24, E2P_ADDRESS, SLOT_STATE_ADDR(id), 2, back, 2);
		if (ret)
			continue;
		if (back[0] == done[0] && back[1] == done[1])
			return 0;
		ret = OPT_EDATA;
	}
	printk(KERN_ERR "%s: buffer %d not marked done, err %d.\n", "buffer_invalid", id, ret);
	return ret;
}

/*
 * Marks the current slot done and moves on. A slot left pending would be
 * replayed by the next load over whatever later writes put in its page: one
 * whose done mark does not hold is marked damaged, for good. 0 when the
 * mark holds; else the mark's code, with *retired telling whether the
 * stored layout now says the slot is damaged.
 */
static int slot_finish(int *retired)
{
	int ret = slot_mark_done(buffer_id);

	*retired = 0;
	if (ret == 0) {
		buffer_next();
		return 0;
	}
	valid_module.buff_err |= (u16)(1U << buffer_id);
	*retired = module_update_info(&valid_module) == 0;
	buffer_next();
	return ret;
}

int buffer_invalid(void)
{
	int retired;

	return slot_finish(&retired);
}

int buffer_valid(u16 page, const u8 *data)
{
	struct buffer_part image;
	int first, second, tries;

	memset(&image, 0, sizeof(image));
	memcpy(image.buff_data, data, E2P_PAGE);
	image.state = BUFFER_PENDING;
	image.page_addr = page;
	image.crc_self = crc32c(&image, BUFFER_CRC_BYTES);
	/* a slot marked damaged is never used again */
	if ((valid_module.buff_err & (1U << buffer_id)) && buffer_next())
		return OPT_EINVAL;
	/* each failing slot is marked damaged: at most one try per slot */
	for (tries = 0; tries < BUFF_PART_COUNT; tries++) {
		if (check_eeprom_status())
			return OPT_EBUSY;
		first = eeprom_write_check(SLOT_FIRST_PAGE(buffer_id), image.buff_data);
		if (check_eeprom_status())
			return OPT_EBUSY;
		second = eeprom_write_check(SLOT_FIRST_PAGE(buffer_id) + 1,
					    (const u8 *)&image + E2P_PAGE);
		if (first != OPT_EDATA && second != OPT_EDATA)
			return 0;
		if (buffer_broken(&valid_module))
			return OPT_EINVAL;
	}
	return OPT_EINVAL;
}

int buffer_check_single_valid(const struct buffer_part *slot)
{
	if (slot->state != BUFFER_PENDING)
		return 1;
	if (slot->crc_self != crc32c(slot, BUFFER_CRC_BYTES))
		return 1;
	return 0;
}

int buffer_get_valid_info(struct buffer_part *out)
{
	struct buffer_part slot;
	unsigned int i, base_page = valid_module.buff_base_addr / E2P_PAGE;
	u8 state[2];
	u16 value;
	int ret;

	buffer_id = 0;
	for (i = 0; i < valid_module.buff_part_count && i < BUFF_PART_COUNT; i++) {
		if (valid_module.buff_err & (1U << i))
			continue;
		ret = i2c_read(&eeprom_at24, E2P_ADDRESS,
			       valid_module.buff_base_addr + E2P_PAGE + BUFF_PART_SIZE * i, 2,
			       state, 2);
		if (ret)
			return 1;
		value = (u16)(state[0] | (state[1] << 8));
		printk(KERN_DEBUG "%s: buffer_state = %04x .\r\n", "buffer_get_valid_info", value);
		if (value != BUFFER_PENDING)
			continue;
		if (eeprom_read_page(base_page + 2 * i, slot.buff_data) || check_eeprom_status() ||
		    eeprom_read_page(base_page + 2 * i + 1, (u8 *)&slot + E2P_PAGE))
			return 1;
		if (buffer_check_single_valid(&slot) == 0) {
			buffer_id = (u8)i;
			memcpy(out, &slot, sizeof(*out));
			return 0;
		}
		/* cut while the slot was written: its page was never touched */
		printk(KERN_WARNING "%s: buffer %d pending with a damaged image, discarded.\n",
		       "buffer_get_valid_info", i);
		eeprom_write_enable();
		slot_mark_done(i);
		eeprom_write_protect();
	}
	if (valid_module.buff_err & (1U << buffer_id))
		buffer_next();
	return 0;
}

static int layout_copy_page(unsigned int page)
{
	unsigned int i;

	for (i = 0; i < valid_module.module_part_count; i++) {
		if ((valid_module.module_base_addr + i * valid_module.module_part_size) /
			    E2P_PAGE ==
		    page)
			return 1;
	}
	return 0;
}

/* Replays a slot whose page is a parameter page of the partition in use. */
static void replay_parameter_page(const struct buffer_part *slot)
{
	int k = (int)slot->page_addr - (int)syspara_first_page(&valid_module);
	int ret;

	if (k < 0 || k >= valid_module.syspara_part_size / E2P_PAGE) {
		printk(KERN_WARNING "%s: page %d is outside the partition in use, not replayed.\n",
		       "power_down_recovery", slot->page_addr);
		return;
	}
	if (k + 1 > valid_module.syspara_valid_page_cnt) {
		valid_module.syspara_valid_page_cnt = (u16)(k + 1);
		module_update_info(&valid_module);
	}
	/*
	 * A page that does not take the image keeps its old bytes: its entry
	 * must keep describing them, or the page reads as damaged for good.
	 */
	ret = eeprom_write_check(slot->page_addr, slot->buff_data);
	if (ret) {
		printk(KERN_WARNING "%s: page %d not replayed, err %d; it keeps its old bytes.\n",
		       "power_down_recovery", slot->page_addr, ret);
		return;
	}
	crc_generate(k, 1, slot->buff_data, &valid_crc);
	ret = crc_update(k, 1, &valid_crc);
	if (ret)
		printk(KERN_INFO "%s: crc update err with %d.\r\n", "power_down_recovery", ret);
}

static void replay_crc_page(const struct buffer_part *slot)
{
	int j = (int)slot->page_addr - (int)crc_first_page(&valid_module);
	int ret;

	if (j < 0 || j >= CRC_PAGES_PER_PART) {
		printk(KERN_WARNING
		       "%s: CRC page %d is not in the partition in use, not replayed.\n",
		       "power_down_recovery", slot->page_addr);
		return;
	}
	memcpy(&valid_crc.crc_data[j], slot->buff_data, E2P_PAGE);
	valid_crc.crc_data[j].crc_self = crc32c(&valid_crc.crc_data[j], CRC_PAGE_CRC_BYTES);
	ret = crc_update(CRC_ENTRIES * j, CRC_ENTRIES, &valid_crc);
	if (ret)
		printk(KERN_INFO "%s: crc update err with %d.\r\n", "power_down_recovery", ret);
}

static void replay_layout(const struct buffer_part *slot)
{
	struct module_part image;

	memcpy(&image, slot->buff_data, sizeof(image));
	if (image.syspara_base_addr != SYSPARA_BASE_ADDR || !module_geometry_valid(&image)) {
		printk(KERN_WARNING "%s: layout image of page %d is not valid, not replayed.\n",
		       "power_down_recovery", slot->page_addr);
		return;
	}
	memcpy(&valid_module, &image, sizeof(valid_module));
	valid_module.crc_self = crc32c(&valid_module, MODULE_CRC_BYTES);
	module_update_info(&valid_module);
}

int power_down_recovery(struct buffer_part *slot)
{
	unsigned int page = slot->page_addr;
	int ret, retired, id = buffer_id;

	printk(KERN_DEBUG "Enter: %s\n", "power_down_recovery");
	eeprom_write_enable();
	if (page >= PARAM_FIRST_PAGE && page < CRC_FIRST_PAGE)
		replay_parameter_page(slot);
	else if (page >= CRC_FIRST_PAGE && page < BUFF_FIRST_PAGE)
		replay_crc_page(slot);
	else if (layout_copy_page(page))
		replay_layout(slot);
	else
		printk(KERN_WARNING "%s: page %d holds no stored record, not replayed.\n",
		       "power_down_recovery", page);
	ret = slot_finish(&retired);
	if (ret && retired) {
		/* the page is replayed and the slot never will be again */
		printk(KERN_WARNING "%s: buffer %d retired.\n", "power_down_recovery", id);
		ret = 0;
	}
	eeprom_write_protect();
	return ret;
}

/*
 * Reads the pages the write covers only in part (the first and the last),
 * whose other bytes it keeps: a page that cannot be read fails the write
 * before anything is written.
 */
static int read_partial_pages(unsigned int p0, const struct optic_span *span, int count, u8 *buffer)
{
	int last = span->page_count - 1;
	int end = span->prev_off + count; /* just past the last byte, from buffer */
	int ret = 0;

	if (span->prev_off != 0 || (last == 0 && end % E2P_PAGE != 0))
		ret = eeprom_read_page(p0 + span->page_num, buffer);
	if (ret == 0 && last > 0 && end % E2P_PAGE != 0)
		ret = eeprom_read_page(p0 + span->page_num + last, buffer + last * E2P_PAGE);
	return ret;
}

/*
 * Raises the high-water mark to `top` pages and stores the layout before any
 * page above the old mark is written: a torn CRC page is rebuilt from the
 * pages the stored mark covers. On failure the mark stays where it was.
 */
static int raise_high_water_mark(int top)
{
	u16 old = valid_module.syspara_valid_page_cnt;
	int ret;

	if (top <= old)
		return 0;
	valid_module.syspara_valid_page_cnt = (u16)top;
	ret = module_update_info(&valid_module);
	if (ret) {
		valid_module.syspara_valid_page_cnt = old;
		printk(KERN_ERR "%s: high-water mark %d not stored, err %d.\n",
		       "optic_eeprom_write", top, ret);
	}
	return ret;
}

/*
 * One pass of a write over the partition in use: 0, or the code that ended
 * it. *page_failed is set when a page of the partition failed its
 * verification, the one failure that moves the write to the spare partition.
 */
static int write_pass(const char __user *buf, int count, const struct optic_span *span, u8 *buffer,
		      int *page_failed)
{
	unsigned int p0 = syspara_first_page(&valid_module);
	int i, ret, mark;
	u16 page;
	u8 *data;

	ret = read_partial_pages(p0, span, count, buffer);
	if (ret)
		return ret;
	if (copy_from_user(buffer + span->prev_off, buf, count)) {
		printk(KERN_ERR "%s: copt form user space failed.\n", "optic_eeprom_write");
		return OPT_EFAULT;
	}
	ret = raise_high_water_mark(span->page_num + span->page_count);
	if (ret)
		return ret;
	for (i = 0; i < span->page_count; i++) {
		page = (u16)(p0 + span->page_num + i);
		data = buffer + i * E2P_PAGE;
		ret = buffer_valid(page, data);
		if (ret)
			break;
		ret = eeprom_write_check(page, data);
		if (ret) {
			*page_failed = ret == OPT_EDATA;
			buffer_invalid();
			break;
		}
		/* the entry changes only once its page holds the new bytes */
		crc_generate(span->page_num + i, 1, data, &valid_crc);
		ret = crc_update(span->page_num + i, 1, &valid_crc);
		mark = buffer_invalid();
		if (ret) {
			printk(KERN_ERR "%s: crc update err with %d.\n", "optic_eeprom_write", ret);
			break;
		}
		ret = mark;
		if (ret)
			break;
	}
	return ret;
}

ssize_t optic_eeprom_write(struct file *file, const char __user *buf, size_t count, loff_t *ppos)
{
	loff_t pos = *ppos;
	struct optic_span span;
	int page_failed, pass, ret;
	u8 *buffer;

	(void)file;
	ret = optic_area_span(pos, &count, &span);
	if (ret <= 0)
		return ret;
	printk(KERN_INFO "Opt eeprom: prev_off(%d), page_num(%d), page_count(%d).\n", span.prev_off,
	       span.page_num, span.page_count);
	buffer = kzalloc(span.page_count * E2P_PAGE, GFP_KERNEL);
	if (!buffer) {
		printk(KERN_ERR "mem allocate failed.\n");
		return OPT_ENOMEM;
	}
	eeprom_write_enable();
	/* each failing partition is marked damaged: at most one pass per partition */
	for (pass = 0; pass < SYSPARA_PART_COUNT; pass++) {
		page_failed = 0;
		ret = write_pass(buf, (int)count, &span, buffer, &page_failed);
		if (ret == OPT_EFAULT)
			goto out;
		if (!page_failed)
			break;
		printk(KERN_INFO "%s: syspara part%d damaged.\n", "optic_eeprom_write",
		       valid_module.syspara_index);
		if (syspara_part_broken(&valid_module) || module_update_info(&valid_module)) {
			ret = OPT_EDATA;
			break;
		}
	}
	if (ret == OPT_EBUSY)
		printk(KERN_ERR "%s: no response, write data failed.\n", "optic_eeprom_write");
	else if (ret == 0) {
		*ppos = pos + count;
		ret = (int)count;
	}
	printk("%s: Leave with %d.\n", "optic_eeprom_write", ret);
out:
	eeprom_write_protect();
	kfree(buffer);
	return ret;
}
