/* Kernel shim: the error numbers are the user-space ones (glibc reaches them through here too). */
#include_next <linux/errno.h>
#include "../sim_kapi.h"
