// SPDX-License-Identifier: (GPL-2.0 OR BSD-2-Clause)
/* The one CRC of the application and the driver, built into the module as optic_crc32c. */
#include "crc32c.c"
