// Lines over the guest's serial ports (or a file), for the programs the
// station test runs inside the virtual machine.
#pragma once

#include <cstddef>
#include <string>

namespace station
{

// A serial line carries the bytes as they are sent: no echo, no editing.
void MakeRaw(int fd);

// The next line without its end; false at the end of the input.
bool ReadLine(int fd, std::string &line);

bool WriteAll(int fd, const void *data, size_t size);

} // namespace station
