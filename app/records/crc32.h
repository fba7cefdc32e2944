// CRC-32 as zlib and Ethernet compute it (reflected polynomial 0xEDB88320,
// initial value and final XOR 0xFFFFFFFF): the check of every line of a
// unit record.
#pragma once

#include <cstddef>
#include <cstdint>

uint32_t RecordCrc32(const void *data, size_t length);
