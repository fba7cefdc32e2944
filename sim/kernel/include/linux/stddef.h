/* Kernel shim: offsetof and the user-space header of the same name. */
#include_next <linux/stddef.h>
#include <stddef.h>
