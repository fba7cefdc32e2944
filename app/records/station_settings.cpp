/*
 * Loads the station's JSON file at the first call of CurrentStationSettings and keeps the result,
 * so an edited file takes effect at the next program start.
 */
#include "app/records/station_settings.h"

#include "app/records/record_file.h"
#include "app/records/unit_records.h"
#include "platform/platform.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace
{

StationSettings Load()
{
    StationSettings settings;
    std::string text;
    if (!ReadTextFile(kStationFile, text))
        return settings;
    // Without exceptions, bad JSON gives a discarded value. The is_object test must come first, as
    // value() throws on anything but an object.
    const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    const bool good = parsed.is_object() && parsed.value("station", std::string("x")) != "" &&
                      ValidSerial(parsed.value("station", settings.station));
    if (!good) {
        fprintf(stderr, "records: %s is not usable; the default settings apply\n", kStationFile);
        return settings;
    }
    settings.station = parsed.value("station", settings.station);
    if (parsed.contains("operator") && parsed["operator"].is_string())
        settings.operator_name = parsed["operator"].get<std::string>();
    if (parsed.contains("scanner") && parsed["scanner"].is_string())
        settings.scanner = parsed["scanner"].get<std::string>();
    return settings;
}

} // namespace

const StationSettings &CurrentStationSettings()
{
    static const StationSettings settings = Load();
    return settings;
}
