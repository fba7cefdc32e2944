/* Host-side allocation of the bus models. */
#include "bus_lines_alloc.h"

#include <stdlib.h>

struct bus_lines *bus_lines_create(const struct bus_lines_config *config)
{
	struct bus_lines *lines = malloc(sizeof(*lines));

	/* When the allocation fails nothing is initialised and the caller gets NULL, so the result
	   needs checking. */
	if (lines)
		bus_lines_init(lines, config);
	return lines;
}

void bus_lines_destroy(struct bus_lines *lines)
{
	free(lines);
}
