// SPDX-License-Identifier: (GPL-2.0 OR BSD-2-Clause)
/*
 * The redundant storage of the parameter area: the layout record and its
 * copies, partitions marked damaged, the CRC table and the read path.
 * Callers hold optic_lock.
 */
#include <linux/kernel.h>
#include <linux/slab.h>
#include <linux/string.h>
#include <linux/uaccess.h>

#include "crc32c.h"
#include "optic.h"

unsigned int syspara_first_page(const struct module_part *m)
{
	return ((unsigned int)m->syspara_base_addr +
		(unsigned int)m->syspara_index * m->syspara_part_size) /
	       E2P_PAGE;
}

unsigned int crc_first_page(const struct module_part *m)
{
	return ((unsigned int)m->crc_base_addr + (unsigned int)m->crc_index * m->crc_part_size) /
	       E2P_PAGE;
}

/*
 * The driver has only ever written the default geometry; a copy with any
 * other geometry (or an index past its count) is damaged, however it got
 * its CRC. Every address the driver computes from a layout stays inside
 * its region because of this check.
 */
int module_geometry_valid(const struct module_part *m)
{
	return m->module_base_addr == MODULE_BASE_ADDR && m->module_part_size == MODULE_PART_SIZE &&
	       m->module_part_count == MODULE_PART_COUNT &&
	       m->module_index < m->module_part_count &&
	       m->syspara_base_addr == SYSPARA_BASE_ADDR &&
	       m->syspara_part_size == SYSPARA_PART_SIZE &&
	       m->syspara_part_count == SYSPARA_PART_COUNT &&
	       m->syspara_index < m->syspara_part_count &&
	       m->syspara_valid_page_cnt <= SYSPARA_PAGES && m->crc_base_addr == CRC_BASE_ADDR &&
	       m->crc_part_size == CRC_PART_SIZE && m->crc_part_count == CRC_PART_COUNT &&
	       m->crc_index < m->crc_part_count && m->buff_base_addr == BUFF_BASE_ADDR &&
	       m->buff_part_size == BUFF_PART_SIZE && m->buff_part_count == BUFF_PART_COUNT;
}

static void module_seal(struct module_part *m)
{
	m->crc_self = crc32c(m, MODULE_CRC_BYTES);
}

int module_get_valid_info(struct module_part *out)
{
	struct module_part *copies;
	int i, ret;

	BUILD_BUG_ON(sizeof(struct module_part) != E2P_PAGE);
	BUILD_BUG_ON(sizeof(struct crc_page) != E2P_PAGE);
	BUILD_BUG_ON(sizeof(struct buffer_part) != 2 * E2P_PAGE);
	copies = kmalloc(MODULE_PART_COUNT * sizeof(*copies), GFP_KERNEL);
	if (!copies) {
		printk(KERN_ERR "mem allocate failed.\n");
		return OPT_ENOMEM;
	}
	for (i = 0; i < MODULE_PART_COUNT; i++) {
		ret = eeprom_read_page(i, (u8 *)&copies[i]);
		if (ret) {
			printk(KERN_ERR "%s: read eeprom module info failed.\n",
			       "module_get_valid_info");
			kfree(copies);
			return ret;
		}
	}
	for (i = 0; i < MODULE_PART_COUNT; i++) {
		if (copies[i].syspara_base_addr == SYSPARA_BASE_ADDR &&
		    copies[i].crc_self == crc32c(&copies[i], MODULE_CRC_BYTES) &&
		    module_geometry_valid(&copies[i])) {
			memcpy(out, &copies[i], sizeof(*out));
			kfree(copies);
			return 0;
		}
	}
	kfree(copies);
	ret = module_set_definfo(out);
	if (ret == OPT_EDATA)
		printk(KERN_ERR "%s: all eeprom module info damaged.\n", "module_get_valid_info");
	return ret;
}

int module_set_definfo(struct module_part *m)
{
	printk(KERN_INFO "%s: Enter\n", "module_set_definfo");
	if (!m)
		return OPT_EINVAL;
	m->module_base_addr = MODULE_BASE_ADDR;
	m->module_part_size = MODULE_PART_SIZE;
	m->module_part_count = MODULE_PART_COUNT;
	m->module_index = 0;
	m->module_err = 0;
	m->syspara_base_addr = SYSPARA_BASE_ADDR;
	m->syspara_part_size = SYSPARA_PART_SIZE;
	m->syspara_part_count = SYSPARA_PART_COUNT;
	m->syspara_valid_page_cnt = 0;
	m->syspara_index = 0;
	m->syspara_err = 0;
	m->crc_base_addr = CRC_BASE_ADDR;
	m->crc_part_size = CRC_PART_SIZE;
	m->crc_part_count = CRC_PART_COUNT;
	m->crc_index = 0;
	m->crc_err = 0;
	m->buff_base_addr = BUFF_BASE_ADDR;
	m->buff_part_size = BUFF_PART_SIZE;
	m->buff_part_count = BUFF_PART_COUNT;
	m->buff_err = 0;
	module_seal(m);
	return module_update_info(m);
}

/* One pass over the copies in use; stops at the first that fails. */
static int module_update_pass(struct module_part *m)
{
	unsigned int i, page;
	int ret = 0;

	module_seal(m);
	for (i = m->module_index; i < m->module_part_count; i++) {
		page = (m->module_base_addr + i * m->module_part_size) / E2P_PAGE;
		ret = eeprom_write_check(page, (const u8 *)m);
		if (ret) {
			printk(KERN_ERR "%s: the %d module part is broken\n", "module_update_info",
			       m->module_index);
			break;
		}
	}
	return ret;
}

int module_update_info(struct module_part *m)
{
	int ret, pass;

	printk(KERN_DEBUG "%s: Enter\n", "module_update_info");
	if (!m)
		return OPT_EINVAL;
	eeprom_write_enable();
	/* each failing copy is marked damaged: at most one pass per copy */
	for (pass = 0; pass < MODULE_PART_COUNT; pass++) {
		ret = module_update_pass(m);
		if (ret != OPT_EDATA)
			break;
		if (module_part_broken(m)) {
			ret = OPT_EDATA;
			break;
		}
	}
	if (ret == OPT_EBUSY)
		printk("%s: no response, failed\n", "module_update_info");
	eeprom_write_protect();
	printk(KERN_DEBUG "%s: Leave with %d.\n", "module_update_info", ret);
	return ret;
}

/* Marks the partition in use damaged and moves to the next; -2 when none is left. */
static int part_broken(u16 *index, u16 *err, u16 count)
{
	*err |= (u16)(1U << (*index & 15));
	(*index)++;
	if (*index >= count) {
		*index = count ? count - 1 : 0;
		return OPT_EALLDAMAGED;
	}
	return 0;
}

int module_part_broken(struct module_part *m)
{
	int ret;

	if (!m)
		return OPT_EINVAL;
	ret = part_broken(&m->module_index, &m->module_err, m->module_part_count);
	if (ret)
		printk(KERN_ERR "Opt eeprom: all module partition damaged.\n");
	return ret;
}

int crc_part_broken(struct module_part *m)
{
	int ret;

	if (!m) {
		printk(KERN_ERR "%s: arg invalid.\n", "crc_part_broken");
		return OPT_EINVAL;
	}
	ret = part_broken(&m->crc_index, &m->crc_err, m->crc_part_count);
	if (ret)
		printk(KERN_ERR "Opt eeprom: all crc partition damaged.\n");
	return ret;
}

int syspara_part_broken(struct module_part *m)
{
	u8 page[E2P_PAGE];
	unsigned int i, from, to;
	int ret;

	if (!m)
		return OPT_EINVAL;
	ret = part_broken(&m->syspara_index, &m->syspara_err, m->syspara_part_count);
	if (ret) {
		printk(KERN_ERR "%s: all syspara partition damaged.\n", "syspara_part_broken");
		return ret;
	}
	/* the pages written so far go over to the next partition */
	from = m->syspara_base_addr / E2P_PAGE;
	to = from + m->syspara_part_size / E2P_PAGE;
	for (i = 0; i < m->syspara_valid_page_cnt && i < SYSPARA_PAGES; i++) {
		/*
		 * A page that cannot be read goes over blank rather than with
		 * whatever the stack held; its CRC entry still tells it is lost.
		 */
		memset(page, 0xFF, sizeof(page));
		eeprom_read_page(from + i, page);
		ret = eeprom_write_check(to + i, page);
		if (ret) {
			printk(KERN_ERR "%s failed wite ret.\n", "syspara_part_broken");
			return ret;
		}
	}
	return 0;
}

int crc_check(const struct crc_page *page)
{
	if (!page) {
		printk(KERN_ERR "%s: arg invalid.\n", "crc_check");
		return OPT_EINVAL;
	}
	return page->crc_self == crc32c(page, CRC_PAGE_CRC_BYTES) ? 0 : OPT_EDATA;
}

static int page_erased(const u8 *page)
{
	int i;

	for (i = 0; i < E2P_PAGE; i++) {
		if (page[i] != 0xFF)
			return 0;
	}
	return 1;
}

/*
 * A CRC page that fails its own check was torn by a power cut while it was
 * written (or was never written). Its entries are made again from the
 * pages as stored, so that every page reads what it holds; only an erased
 * page above the high-water mark, never written, keeps its entry as read,
 * so that a blank module still reads as damaged.
 */
static void crc_rebuild_page(struct crc_part *table, int index)
{
	u8 page[E2P_PAGE];
	unsigned int p0 = syspara_first_page(&valid_module);
	unsigned int p, first = index * CRC_ENTRIES, rebuilt = 0;

	for (p = first; p < first + CRC_ENTRIES && p < SYSPARA_PAGES; p++) {
		if (eeprom_read_page(p0 + p, page))
			continue;
		if (p >= valid_module.syspara_valid_page_cnt && page_erased(page))
			continue;
		table->crc_data[index].crc[p - first] = crc32c(page, E2P_PAGE);
		rebuilt++;
	}
	table->crc_data[index].crc_self = crc32c(&table->crc_data[index], CRC_PAGE_CRC_BYTES);
	printk(KERN_WARNING "crc_part[%d].crc_data[%d] rebuilt %d entries from the stored pages.\n",
	       valid_module.crc_index, index, rebuilt);
}

/*
 * Loads the CRC partition in use. Pages that fail their own check are all
 * rebuilt in memory first and written back after, so that a move of the
 * table to another partition (when a write-back fails) carries no torn page.
 */
int crc_get_valid_info(struct crc_part *out)
{
	unsigned int first = CRC_FIRST_PAGE + CRC_PAGES_PER_PART * valid_module.crc_index;
	struct crc_part *local;
	u8 torn = 0;
	int i, ret;

	local = kmalloc(sizeof(*local), GFP_KERNEL);
	if (!local) {
		printk(KERN_ERR "mem allocate failed.\n");
		return OPT_ENOMEM;
	}
	for (i = 0; i < CRC_PAGES_PER_PART; i++) {
		ret = eeprom_read_page(first + i, (u8 *)&local->crc_data[i]);
		if (ret) {
			printk(KERN_ERR "%s: read eeprom crc failed.\n", "crc_get_valid_info");
			kfree(local);
			return ret;
		}
	}
	for (i = 0; i < CRC_PAGES_PER_PART; i++) {
		if (crc_check(&local->crc_data[i]) == 0)
			continue;
		printk(KERN_ERR "crc_part[%d].crc_data[%d] check error.\n", valid_module.crc_index,
		       i);
		crc_rebuild_page(local, i);
		torn |= (u8)(1U << i);
	}
	eeprom_write_enable();
	for (i = 0; i < CRC_PAGES_PER_PART; i++) {
		if (torn & (1U << i))
			crc_update(CRC_ENTRIES * i, CRC_ENTRIES, local);
	}
	eeprom_write_protect();
	memcpy(out, local, sizeof(*out));
	kfree(local);
	return 0;
}

/* The CRC pages holding the entries of a page range: first page and count. */
static void crc_pages_of(int syspara_page_off, int page_count, int *first, int *n)
{
	*first = syspara_page_off / CRC_ENTRIES;
	*n = 1 - *first + (syspara_page_off - 1 + page_count) / CRC_ENTRIES;
}

static int range_valid(int syspara_page_off, int page_count)
{
	return syspara_page_off + page_count <= SYSPARA_PAGES;
}

int crc_generate(u16 syspara_page_off, u16 page_count, const u8 *data, struct crc_part *crc)
{
	int first, n, i, p;

	if (!data || !crc || !range_valid(syspara_page_off, page_count)) {
		printk(KERN_ERR "%s: arg invalid.\n", "crc_generate");
		return OPT_EINVAL;
	}
	crc_pages_of(syspara_page_off, page_count, &first, &n);
	printk(KERN_INFO "%s: crc_page_num(%d), crc_page_count(%d).\n", "crc_generate", first, n);
	for (i = 0; i < page_count; i++) {
		p = syspara_page_off + i;
		crc->crc_data[p / CRC_ENTRIES].crc[p % CRC_ENTRIES] =
			crc32c(data + i * E2P_PAGE, E2P_PAGE);
	}
	for (i = first; i < first + n && i < CRC_PAGES_PER_PART; i++)
		crc->crc_data[i].crc_self = crc32c(&crc->crc_data[i], CRC_PAGE_CRC_BYTES);
	return 0;
}

/*
 * Writes CRC pages first to first + n - 1 from page c0 on. All are written,
 * but any page that fails fails them all: 0 only when every page verified,
 * else the code of the first that failed. A table with one page that does
 * not hold is no table: named in the layout, it would lose the records
 * that page covers.
 */
static int crc_write_pages(unsigned int c0, const struct crc_part *crc_info, int first, int n)
{
	int i, page_ret, ret = 0;

	for (i = first; i < first + n && i < CRC_PAGES_PER_PART; i++) {
		page_ret = eeprom_write_check(c0 + i, (const u8 *)&crc_info->crc_data[i]);
		if (ret == 0)
			ret = page_ret;
	}
	return ret;
}

/*
 * The partition in use failed: the whole table goes to the next partition
 * that takes it. All 8 of its pages must verify there before the layout
 * names it, so that a power cut in between leaves the layout naming a
 * partition that holds the table (a spare may well hold valid zeros).
 * When no spare takes it the write fails and the layout, stored and in
 * memory, stays as it was: it never names a partition that does not hold
 * the table.
 */
static int crc_move_table(const struct crc_part *crc_info)
{
	struct module_part next;
	int tries, ret = OPT_EDATA;

	memcpy(&next, &valid_module, sizeof(next));
	/* each failing partition is marked damaged: at most one try per partition */
	for (tries = 0; tries < CRC_PART_COUNT && ret == OPT_EDATA; tries++) {
		if (crc_part_broken(&next))
			return OPT_EDATA;
		ret = crc_write_pages(crc_first_page(&next), crc_info, 0, CRC_PAGES_PER_PART);
	}
	if (ret)
		return ret;
	memcpy(&valid_module, &next, sizeof(valid_module));
	return module_update_info(&valid_module) ? OPT_EDATA : 0;
}

int crc_update(u16 syspara_page_off, u16 page_count, struct crc_part *crc_info)
{
	int first, n, ret;

	if (!crc_info || !range_valid(syspara_page_off, page_count)) {
		printk(KERN_ERR "%s: arg invalid.\n", "crc_update");
		return OPT_EINVAL;
	}
	crc_pages_of(syspara_page_off, page_count, &first, &n);
	ret = crc_write_pages(crc_first_page(&valid_module), crc_info, first, n);
	if (ret == OPT_EDATA)
		ret = crc_move_table(crc_info);
	if (ret == OPT_EBUSY)
		printk(KERN_ERR "%s: no response, failed.\n", "crc_update");
	printk(KERN_DEBUG "%s: Leave with %d.\n", "crc_update", ret);
	return ret;
}

int syspara_check(u16 syspara_page_off, u16 page_count, const u8 *data, const struct crc_part *crc)
{
	int i, p;

	if (!data || !crc || !range_valid(syspara_page_off, page_count)) {
		printk(KERN_ERR "%s: arg invalid.\n", "syspara_check");
		return OPT_EINVAL;
	}
	for (i = 0; i < page_count; i++) {
		p = syspara_page_off + i;
		if (crc->crc_data[p / CRC_ENTRIES].crc[p % CRC_ENTRIES] !=
		    crc32c(data + i * E2P_PAGE, E2P_PAGE)) {
			printk(KERN_ERR "Opt eeprom: the data of syspara_page_off %d is err.\n", p);
			return OPT_EDATA;
		}
	}
	return 0;
}

/*
 * The part of the parameter area a transfer of count bytes at pos covers:
 * count is cut at the end of the area. 1 with span filled; 0 when there is
 * nothing to transfer; -EINVAL for a negative position.
 */
int optic_area_span(loff_t pos, size_t *count, struct optic_span *span)
{
	loff_t size = valid_module.syspara_part_size;

	if (*count == 0) {
		printk(KERN_ERR "Opt eeprom: the size is invalid!\n");
		return 0;
	}
	if (pos < 0)
		return -EINVAL;
	/* compared as sizes: a count with its top bit set is no negative number */
	if (pos >= size || *count > (size_t)(size - pos)) {
		printk(KERN_INFO "Opt eeprom: read eeprom roll over.\n");
		if (pos >= size)
			return 0;
		*count = (size_t)(size - pos);
	}
	/* within the area from here on: plain int arithmetic (no 64-bit division on ARM) */
	span->prev_off = (int)pos % E2P_PAGE;
	span->page_num = (int)pos / E2P_PAGE;
	span->page_count = 1 - span->page_num + ((int)pos - 1 + (int)*count) / E2P_PAGE;
	return 1;
}

ssize_t optic_eeprom_read(struct file *file, char __user *buf, size_t count, loff_t *ppos)
{
	loff_t pos = *ppos;
	struct optic_span span;
	int i, ret;
	unsigned int p0;
	ssize_t result;
	u8 *buffer;

	(void)file;
	ret = optic_area_span(pos, &count, &span);
	if (ret <= 0)
		return ret;
	printk(KERN_INFO "prev_off(%d), page_num(%d), page_count(%d).\n", span.prev_off,
	       span.page_num, span.page_count);
	buffer = kzalloc(span.page_count * E2P_PAGE, GFP_KERNEL);
	if (!buffer) {
		printk(KERN_ERR "mem allocate failed.\n");
		return OPT_ENOMEM;
	}
	p0 = syspara_first_page(&valid_module);
	for (i = 0; i < span.page_count; i++) {
		ret = eeprom_read_page(p0 + span.page_num + i, buffer + i * E2P_PAGE);
		if (ret) {
			printk(KERN_ERR "%s: read eeprom data failed.\n", "optic_eeprom_read");
			result = ret;
			goto out;
		}
	}
	if (syspara_check(span.page_num, span.page_count, buffer, &valid_crc)) {
		printk(KERN_ERR "Opt eeprom: eeprom data err.\n");
		result = OPT_EDATA;
	} else if (copy_to_user(buf, buffer + span.prev_off, count)) {
		printk(KERN_ERR "%s: copy to user data failed.\n", "optic_eeprom_read");
		result = OPT_EFAULT;
		goto out;
	} else {
		*ppos = pos + count;
		result = count;
	}
	printk("%s: Leave with %d.\n", "optic_eeprom_read", (int)result);
out:
	kfree(buffer);
	return result;
}
