// SHA-256 of a byte string, as 64 lower-case hex digits: the limits file's
// fingerprint in every run it judged.
#pragma once

#include <string>

std::string Sha256Hex(const std::string &bytes);
