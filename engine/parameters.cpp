/*
 * Hands parameter values unclamped to the engine's stages, so range checks belong to the caller;
 * volume shares the stereo stage with width.
 */
#include "engine/parameters.h"

#include "engine/engine.h"

namespace sonivex {

void applyBass(Engine& engine, float value) { engine.bass().setAmount(value); }
void applyExciter(Engine& engine, float value) { engine.exciter().setAmount(value); }
void applyStereo(Engine& engine, float value) { engine.stereo().setAmount(value); }
void applyVolume(Engine& engine, float value) { engine.stereo().setVolume(value); }

}  // namespace sonivex
