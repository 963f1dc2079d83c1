// Analysis exports: not built yet; each answers its failure value.
#include "lumenar/lumenar.h"

extern "C" {
double WINAPI GetObliquity(DibHandle) { return 0.0; }
int32_t WINAPI GetBinaryThresholdByOtsu(DibHandle) { return -1; }
int32_t WINAPI GetBinaryThresholdByRidCal(DibHandle) { return -1; }
int32_t WINAPI TestPrecision(DibHandle, int32_t, double*, double*) { return -1; }
}
