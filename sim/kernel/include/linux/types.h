/* Kernel shim: the user-space types header, then the kernel's own names. */
#include_next <linux/types.h>
#include "../sim_kapi.h"
