/*
 * The optical module's tuning record, kept at position 0 of the driver's
 * parameter area. Its bytes are stored in the module EEPROM as they are in
 * memory, so the layout is fixed: 96 bytes, little-endian, no padding.
 */
#ifndef OPM_TUNING_H
#define OPM_TUNING_H

#include "shared_assert.h"

#ifdef __KERNEL__
#include <linux/stddef.h>
#include <linux/types.h>
#else
#include <stddef.h>
#include <stdint.h>
#endif

typedef struct {
	uint32_t iAtt0;
	uint32_t iAtt1;
	uint32_t iApdBias[4];
	uint32_t iVddValue[4];
	float iTemperatureSet;
	uint32_t iApdVoltageSet[6];
	float fTempCoefficient[6];
	int32_t OffsetPoint;
} OPM_TUNING, *POPM_TUNING;

SHARED_STATIC_ASSERT(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "stored records are little-endian");
SHARED_STATIC_ASSERT(sizeof(float) == 4, "float fields are 32-bit");
SHARED_STATIC_ASSERT(sizeof(OPM_TUNING) == 96, "OPM_TUNING is 96 bytes");
SHARED_STATIC_ASSERT(offsetof(OPM_TUNING, iAtt0) == 0, "iAtt0 offset");
SHARED_STATIC_ASSERT(offsetof(OPM_TUNING, iAtt1) == 4, "iAtt1 offset");
SHARED_STATIC_ASSERT(offsetof(OPM_TUNING, iApdBias) == 8, "iApdBias offset");
SHARED_STATIC_ASSERT(offsetof(OPM_TUNING, iVddValue) == 24, "iVddValue offset");
SHARED_STATIC_ASSERT(offsetof(OPM_TUNING, iTemperatureSet) == 40, "iTemperatureSet offset");
SHARED_STATIC_ASSERT(offsetof(OPM_TUNING, iApdVoltageSet) == 44, "iApdVoltageSet offset");
SHARED_STATIC_ASSERT(offsetof(OPM_TUNING, fTempCoefficient) == 68, "fTempCoefficient offset");
SHARED_STATIC_ASSERT(offsetof(OPM_TUNING, OffsetPoint) == 92, "OffsetPoint offset");

#endif
