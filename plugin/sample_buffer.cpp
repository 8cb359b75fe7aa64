/*
 * Storage for the 1152 floats that processBlock hands each stage.
 */
#include "plugin/sample_buffer.h"

namespace sonivex {

float SampleBuffer[kSampleBufferSize] = {};

}  // namespace sonivex
