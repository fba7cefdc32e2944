// The fixture board's command, channel and range codes, as sent on the wire.
#pragma once

enum CommandList {
    START_ADC = 0,
    STOP_ADC = 1,
    GET_ADC_VALUE = 2,
    WRITE_PGA112 = 3,
    READ_PGA112 = 4,
    TP70_VREF = 5,
    GET_ALL_ADC_VALUE = 6,
    CONNECT = 7,
    GET_ZHIJU_ADC_VALUE = 8,
    GET_Pulse_Width = 9,
    GET_ADC_VALUE_FCT = 10,
    GET_Pulse_Width_TP5 = 11,
    ADC_CHECK = 12,
    VOLTAGE_1 = 13,
    VOLTAGE_0 = 14,
    CHANNEL_6300 = 15,
    CHANNEL_6301 = 16,
    CHANNEL_6303 = 17,
    CHANNEL_6307 = 18,
};

// The fixture's measuring points; there is no code 43.
enum AdcChanel {
    ADC_CHANEL_TP5 = 0,
    ADC_CHANEL_TP6 = 1,
    ADC_CHANEL_TP15 = 2,
    ADC_CHANEL_T70 = 3,
    ADC_CHANEL_VREF = 4,
    ADC_CHANEL_GND1 = 5,
    ADC_CHANEL_TP1 = 6,
    ADC_CHANEL_TP2 = 7,
    ADC_CHANEL_TP3 = 8,
    ADC_CHANEL_TP4 = 9,
    ADC_CHANEL_GND2 = 10,
    ADC_CHANEL_TP70_VREF = 11,
    ADC_VSYS_TP97 = 12,
    ADC_VSYS_1V8_TP103 = 13,
    ADC_VSYSIO_3V3_TP109 = 14,
    ADC_ARM_1V0_TP105 = 15,
    ADC_VSYS_5V_TP107 = 16,
    ADC_OPM_PWR_5V_TP113 = 17,
    ADC_FPGA_CORE_1V2_TP100 = 18,
    ADC_ADC_3V_TP99 = 19,
    ADC_MCU_3V3_TP127 = 20,
    ADC_OPM_7V_TP111 = 21,
    ADC_VSYSIO_SD_3V3_TP24 = 22,
    ADC_5V_A0 = 23,
    ADC_5V_A1 = 24,
    ADC_5V_A2 = 25,
    ADC_3_3V_A_TP14 = 26,
    ADC_7V_A_TP12 = 27,
    ADC_OPM_7V_TP114 = 28,
    ADC_F5V_A0 = 29,
    ADC_F5V_A1 = 30,
    ADC_F5V_A2 = 31,
    ADC_F5V_A3 = 32,
    ADC_FGND = 33,
    ADC_F5V_APD = 34,
    ADC_F6_5V_A_TP13 = 35,
    ADC_TP1_0 = 36,
    ADC_TP2 = 37,
    ADC_TP3 = 38,
    ADC_TP4 = 39,
    ADC_TP1_7 = 40,
    ADC_TP1_3 = 41,
    ADC_TP1_1 = 42,
    ADC_CHECK_0 = 44,
};

// Every request sends the widest range; the fixture answers in volts
// whatever the range.
enum AdcRange {
    ADCRANGE_20MV = 0,
    ADCRANGE_40MV = 1,
    ADCRANGE_80MV = 2,
    ADCRANGE_160MV = 3,
    ADCRANGE_320MV = 4,
    ADCRANGE_640MV = 5,
    ADCRANGE_1280MV = 6,
    ADCRANGE_2560MV = 7,
};

// Frames: the first byte counts the bytes after it, the last one is '#'.
enum {
    FIXTURE_FRAME_END = '#',
    FIXTURE_REPLY_COUNT = 6,       // echo, value, trailer
    FIXTURE_REPLY_COUNT_LONG = 10, // echo, value, count, trailer
};
