// station_compare: the virtual machine's screens against the simulator's,
// pixel for pixel at the panel's 5-6-5 bits, outside the masked rectangles
// (fields that cannot match, each with its reason). A difference writes
// both pictures and a difference picture (the simulator's screen dimmed,
// every differing pixel red, masks blue) into the output folder and fails.
//
//   station_compare --masks FILE --out DIR SIM_DIR VM_DIR SHOT...
//
// The masks file holds one rectangle a line: "SHOT X0 Y0 X1 Y1 REASON"
// (corners included; SHOT "*" masks every shot); '#' starts a comment.
#include "sim/screen/png_image.h"
#include "sim/screen/bmp_oracle.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

struct Mask {
    std::string shot;
    unsigned x0, y0, x1, y1;
    std::string reason;
    bool Covers(const std::string &name, unsigned x, unsigned y) const
    {
        return (shot == "*" || shot == name) && x >= x0 && x <= x1 && y >= y0 && y <= y1;
    }
};

bool LoadMasks(const std::string &path, std::vector<Mask> &masks, std::string &error)
{
    std::ifstream file(path);
    if (!file) {
        error = "cannot read " + path;
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(file, line); number++) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        Mask mask;
        if (!(words >> mask.shot >> mask.x0 >> mask.y0 >> mask.x1 >> mask.y1) ||
            mask.x0 > mask.x1 || mask.y0 > mask.y1) {
            error = path + ":" + std::to_string(number) + ": expected SHOT X0 Y0 X1 Y1 REASON";
            return false;
        }
        std::getline(words >> std::ws, mask.reason);
        if (mask.reason.empty()) {
            error = path + ":" + std::to_string(number) + ": a mask needs its reason";
            return false;
        }
        masks.push_back(mask);
    }
    return true;
}

bool Masked(const std::vector<Mask> &masks, const std::string &shot, unsigned x, unsigned y)
{
    for (const Mask &mask : masks)
        if (mask.Covers(shot, x, y))
            return true;
    return false;
}

// Empty when the two screens agree outside the masks; otherwise why not,
// with the pictures written to `out`.
std::string Compare(const std::string &shot, const std::string &sim_dir, const std::string &vm_dir,
                    const std::vector<Mask> &masks, const std::string &out)
{
    std::string error;
    const auto sim = simscreen::ReadPng(sim_dir + "/" + shot + ".png", error);
    const auto vm = sim ? simscreen::ReadPng(vm_dir + "/" + shot + ".png", error) : std::nullopt;
    if (!sim || !vm)
        return error;
    if (sim->width != vm->width || sim->height != vm->height)
        return "the simulator's screen is " + std::to_string(sim->width) + " x " +
               std::to_string(sim->height) + ", the virtual machine's " +
               std::to_string(vm->width) + " x " + std::to_string(vm->height);
    simscreen::RgbImage diff = *sim;
    unsigned differing = 0;
    for (unsigned y = 0; y < sim->height; y++)
        for (unsigned x = 0; x < sim->width; x++) {
            uint32_t &pixel = diff.rgb[y * sim->width + x];
            if (Masked(masks, shot, x, y))
                pixel = 0x0000ffu;
            else if (!simscreen::SameAtPanelPrecision(sim->at(x, y), vm->at(x, y))) {
                pixel = 0xff0000u;
                differing++;
            } else
                pixel = (pixel >> 2) & 0x3f3f3fu;
        }
    if (differing == 0)
        return std::string();
    std::filesystem::create_directories(out);
    const std::string base = out + "/" + shot;
    if (!simscreen::WritePng(base + ".sim.png", *sim, error) ||
        !simscreen::WritePng(base + ".vm.png", *vm, error) ||
        !simscreen::WritePng(base + ".diff.png", diff, error))
        return std::to_string(differing) + " pixels differ, and " + error;
    return std::to_string(differing) + " pixels differ; see " + base + ".{sim,vm,diff}.png";
}

int Usage()
{
    fprintf(stderr, "usage: station_compare --masks FILE --out DIR SIM_DIR VM_DIR SHOT...\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    std::string masks_file, out;
    std::vector<std::string> rest;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if ((arg == "--masks" || arg == "--out") && i + 1 < argc)
            (arg == "--masks" ? masks_file : out) = argv[++i];
        else
            rest.push_back(arg);
    }
    if (masks_file.empty() || out.empty() || rest.size() < 3)
        return Usage();
    std::vector<Mask> masks;
    std::string error;
    if (!LoadMasks(masks_file, masks, error)) {
        fprintf(stderr, "station_compare: %s\n", error.c_str());
        return 2;
    }
    for (const Mask &mask : masks)
        printf("station: mask %s %u %u %u %u: %s\n", mask.shot.c_str(), mask.x0, mask.y0, mask.x1,
               mask.y1, mask.reason.c_str());
    int failed = 0;
    for (size_t i = 2; i < rest.size(); i++) {
        const std::string verdict = Compare(rest[i], rest[0], rest[1], masks, out);
        printf("station: screen %s: %s\n", rest[i].c_str(),
               verdict.empty() ? "the same as the simulator's" : verdict.c_str());
        failed += !verdict.empty();
    }
    printf("station: %zu screens compared, %d differ\n", rest.size() - 2, failed);
    return failed == 0 ? 0 : 1;
}
