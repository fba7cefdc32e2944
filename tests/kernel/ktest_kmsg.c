/*
 * The kernel log, read record by record from /dev/kmsg. Every record is
 * scanned for the marks of a kernel problem; the lines since the last mark
 * are kept for the checks of a load's or an unload's messages.
 */
#include "ktest.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define KMSG_RECORD 8192
#define KMSG_KEPT 4096

struct kmsg_line {
    int level;
    char *text;
};

static int kmsg_fd = -1;
static struct kmsg_line kept[KMSG_KEPT];
static int kept_count;
static long problems;
static long lost;

/* What an oops, a WARN, a BUG or a sanitizer report prints. */
static const char *const problem_marks[] = {
    "Oops",
    "BUG:",
    "WARNING:",
    "Call Trace",
    "general protection fault",
    "UBSAN:",
    "KASAN:",
    "kernel BUG",
    "Kernel panic",
    "stack-protector",
    "list_add corruption",
    "list_del corruption",
};

static void scan(const char *text)
{
    size_t i;

    for (i = 0; i < sizeof(problem_marks) / sizeof(problem_marks[0]); i++) {
        if (strstr(text, problem_marks[i])) {
            problems++;
            printf("kernel log: %s\n", text);
            return;
        }
    }
}

static void keep(int level, const char *text)
{
    if (kept_count == KMSG_KEPT)
        return;
    kept[kept_count].level = level;
    kept[kept_count].text = strdup(text);
    if (kept[kept_count].text)
        kept_count++;
}

void kmsg_open(void)
{
    kmsg_fd = open("/dev/kmsg", O_RDONLY | O_NONBLOCK);
    CHECK(kmsg_fd >= 0, "open /dev/kmsg: %s", strerror(errno));
}

/* A record is "priority,sequence,time,flags;text\n" followed by dictionary lines. */
static void take(char *record)
{
    char *text = strchr(record, ';');
    char *end;
    int level = atoi(record) & 7;

    if (!text)
        return;
    text++;
    end = strchr(text, '\n');
    if (end)
        *end = '\0';
    scan(text);
    keep(level, text);
}

void kmsg_poll(void)
{
    char record[KMSG_RECORD];
    ssize_t n;

    if (kmsg_fd < 0)
        return;
    for (;;) {
        n = read(kmsg_fd, record, sizeof(record) - 1);
        if (n < 0 && errno == EPIPE) {
            /* overwritten before it was read: the next read goes on */
            lost++;
            continue;
        }
        if (n <= 0)
            return;
        record[n] = '\0';
        take(record);
    }
}

void kmsg_mark(void)
{
    int i;

    kmsg_poll();
    for (i = 0; i < kept_count; i++)
        free(kept[i].text);
    kept_count = 0;
}

int kmsg_has(int level, const char *text)
{
    int i;

    kmsg_poll();
    for (i = 0; i < kept_count; i++) {
        if (kept[i].level == level && strcmp(kept[i].text, text) == 0)
            return 1;
    }
    return 0;
}

const char *kmsg_find(const char *prefix)
{
    int i;

    kmsg_poll();
    for (i = 0; i < kept_count; i++) {
        if (strncmp(kept[i].text, prefix, strlen(prefix)) == 0)
            return kept[i].text;
    }
    return NULL;
}

long kmsg_problems(void)
{
    kmsg_poll();
    return problems;
}

long kmsg_lost(void)
{
    return lost;
}
