// The voice loop in eight AVX2 lanes, chosen at run time where the CPU has AVX2. Every
// other header comes first, so only the kernel below is built with AVX2 instructions.
#include "SynthVoiceLanes.h"

#include "SynthVoice.h"

#pragma GCC push_options
#pragma GCC target("avx2")

#include "SimdLanes8.h"

#define QEL_LANE_FAMILY simd8
#define QEL_LANE_KERNEL voice_lanes_avx2
#include "SynthVoiceLaneKernel.h"
#undef QEL_LANE_KERNEL
#undef QEL_LANE_FAMILY

#pragma GCC pop_options
