#include "sim/optical/test_points.h"

#include "sim/hw/fpga_window.h"

namespace simoptical
{

namespace
{

enum Channel : uint8_t {
    kTp5 = 0,
    kTp6 = 1,
    kTp15 = 2,
    kT70 = 3,
    kVref = 4,
    kGnd1 = 5,
    kTp1 = 6,
    kTp2 = 7,
    kTp3 = 8,
    kTp4 = 9,
    kGnd2 = 10,
    kTp70Vref = 11,
};

enum Register : unsigned {
    kAtt0Reg = 0x07,
    kAtt1Reg = 0x08,
    kVddReg = 0x09,
    kApdReg = 0x0a,
};

// A straight line through two (code, volts) points of a DAC's output stage.
struct DacLine {
    float code0, volts0, code1, volts1;
    float at(uint16_t code) const
    {
        return volts0 + (static_cast<float>(code) - code0) * (volts1 - volts0) / (code1 - code0);
    }
};

// The VDD regulator gives 1.5 V at code 0x420 and 3.0 V at 0x810; the APD
// supply 25 V at 0x1b0 and 45 V at 0x9c3. Neither output goes below 0 V.
constexpr DacLine kVddLine = {0x420, 1.5f, 0x810, 3.0f};
constexpr DacLine kApdLine = {0x1b0, 25.0f, 0x9c3, 45.0f};
// The attenuators' test points read 0 V at their balanced codes.
constexpr DacLine kAtt0Line = {0x4c0, 0.0f, 0x4c1, 0.0005f};
constexpr DacLine kAtt1Line = {0x3d0, 0.0f, 0x3d1, 0.0005f};
constexpr float kReceiverBias = 1.25f;

float NotBelowZero(float volts)
{
    return volts < 0.0f ? 0.0f : volts;
}

float Dac(const fpga_window &window, unsigned index, const DacLine &line)
{
    return line.at(fpga_window_peek(&window, index));
}

} // namespace

bool read_test_point(const fpga_window &window, uint8_t channel, float &volts)
{
    switch (channel) {
    case kTp5:
        volts = 5.0f;
        return true;
    case kTp6:
        volts = 3.3f;
        return true;
    case kTp15:
        volts = NotBelowZero(Dac(window, kVddReg, kVddLine));
        return true;
    case kT70:
        volts = NotBelowZero(Dac(window, kApdReg, kApdLine));
        return true;
    case kVref:
    case kTp70Vref:
        volts = 2.5f;
        return true;
    case kGnd1:
    case kGnd2:
        volts = 0.0f;
        return true;
    case kTp1:
        volts = kReceiverBias +
                0.5f * (Dac(window, kAtt0Reg, kAtt0Line) + Dac(window, kAtt1Reg, kAtt1Line));
        return true;
    case kTp2:
        volts = 2.5f;
        return true;
    case kTp3:
        volts = Dac(window, kAtt0Reg, kAtt0Line);
        return true;
    case kTp4:
        volts = Dac(window, kAtt1Reg, kAtt1Line);
        return true;
    default:
        return false;
    }
}

} // namespace simoptical
