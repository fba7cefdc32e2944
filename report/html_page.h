// `fctreport html`: one self-contained page (the chart library, its data and
// the unit tables inside it) that opens offline, from a USB stick.
#pragma once

#include "report/database.h"

#include <string>

namespace fctreport
{

std::string BuildHtmlPage(Database &db, std::size_t max_units);

// Writes the page beside OUT and renames it into place: a failed run never
// leaves half a page.
void WriteHtmlPage(Database &db, const std::string &path, std::size_t max_units);

} // namespace fctreport
