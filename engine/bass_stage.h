// First stage: splits at 150 Hz, drives the low band through
// the shaper curve, normalises it block by block with 512 frames of
// look-ahead, and mixes it back over the equally delayed high band.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/allpass_crossover.h"
#include "engine/biquad.h"
#include "engine/delay_line.h"
#include "engine/lookup_table.h"
#include "engine/pair.h"
#include "engine/shaper_table.h"

namespace sonivex {

class BassStage {
public:
    static constexpr int kBlockFrames = 512;
    static constexpr float kSplitHz = 150.0f;
    // The drive at amount 0; amount 1 drives with 1.
    static constexpr float kMinimumDrive = 0.2f;

    BassStage();
    BassStage(const BassStage&) = delete;
    BassStage& operator=(const BassStage&) = delete;

    // amount in 0..1, the bass slider's value. Only the target moves; the
    // audio thread glides toward it.
    void setAmount(float amount);

    // frames frames of channels (1 or 2) interleaved samples, in place: the
    // decoded input in (decodeSamples), the stage's output out. The
    // coefficients stay as designed whatever the stream's rate.
    void process(float* samples, int frames, int channels);
    // process() on the loops every build has, the scalar ones, also where
    // process() would take the stereo loop with both channels in one
    // register: the two must agree bit for bit, and a build without SSE2
    // has only these.
    void processPortable(float* samples, int frames, int channels);

    // Designs every rate-dependent coefficient for rate and restarts the
    // signal state. Allocates nothing, so the audio thread may call it.
    void redesign(float rate);
    float designRate() const { return designRate_; }

    // Read access for tests and diagnostics.
    const float* shaperTable() const { return shaperTable_; }
    const float* window() const { return window_; }
    const AllpassCrossover& crossover() const { return hot_.crossover; }
    const Biquad& outputFilter() const { return hot_.outputFilter; }
    const LookupTable& shaper() const { return shaper_; }
    float driveTarget() const { return driveTarget_.load(std::memory_order_relaxed); }
    float driveCurrent() const { return hot_.driveCurrent; }
    double releaseCoefficient() const { return release_; }
    float envelopeFloor() const { return envelopeFloor_; }
    int blockPositionA() const { return hot_.blocks.posA; }
    int blockPositionB() const { return hot_.blocks.posB; }

    // Frames through the stage since it last restarted.
    std::int64_t framesDone() const { return hot_.blocks.frame; }
    // The gain the normalisation gave the low band read out at frame
    // `frame` (counted as framesDone() counts): its two blocks' gains under
    // their windows. What the stage played at that frame is this times the
    // shaped low band of kBlockFrames frames before. Reaches kCompletions
    // half blocks back.
    float readoutGain(std::int64_t frame) const;
    static constexpr int kCompletions = 128;

#if SONIVEX_PAIRS
    // The stereo loop's state for a run of frames (bass_stage_paired.h).
    class Paired;
#endif

private:
    // Where the next sample goes in each of the two cross-faded blocks.
    struct Blocks {
        int writeIndexA = -1, writeIndexB = -1;
        int posA = 0, posB = 0;
        std::int64_t frame = 0;
    };
    // A block's normalisation: the frame it ended on, its gain, which block.
    struct Completion {
        std::int64_t frame = -1;
        float gain = 0;
        bool a = false;
    };

    // Everything a frame changes. A chunk works on a local copy, written
    // back at its end: the buffers are floats too, and the compiler would
    // otherwise reload every member after each store into them.
    struct Hot {
        AllpassCrossover crossover;
        Biquad outputFilter;
        float driveCurrent = 1.0f;
        float balanceCurrent = 0.5f;
        float bassWeight = 1.0f, highWeight = 1.0f;
        int countdown = 0;
        Blocks blocks;
        float heldPeakA = 0, heldPeakB = 0;
        // The filters' coefficients and the balance have reached values the
        // glide no longer moves; their targets only change with a redesign,
        // which restarts the glide.
        bool settled = false;
    };

    void design();
    void designForRate();
    void reset();
    template <bool UsePairs>
    void dispatch(float* samples, int frames, int channels);
    template <int Channels>
    void run(float* samples, int frames);
    void runPaired(float* samples, int frames);
    // The parts of a frame the scalar loop and the paired kernel share,
    // written once over lanes (engine/pair.h), in the one order both keep:
    // the low band shaped and written into both blocks, giving back the
    // blocks' overlap; the blocks' positions moved on, a full block
    // normalised; the overlap mixed over the delayed high band, for the
    // output filter.
    template <class L>
    SONIVEX_STEP typename L::F overlap(typename L::F low, float drive, const LookupTable& shaper, Blocks& b,
                                       typename L::F& peakA, typename L::F& peakB);
    template <class L>
    SONIVEX_STEP void advance(Blocks& b, typename L::F& peakA, typename L::F& peakB);
    template <class L>
    static SONIVEX_STEP typename L::D mix(float bassWeight, typename L::F n, float highWeight,
                                          typename L::F delayed);
    // One step of the glides.
    void glideStep(Hot& h) const;
    // Updates the envelope for a finished block, scales the block by the
    // resulting gain and logs the gain: frame is the one the block ended on.
    void completeBlock(float* block, float heldPeak, double& envelope, std::int64_t frame, bool a);

    float shaperTable_[kShaperTableSize];
    LookupTable shaper_;
    DelayLine delayLeft_, delayRight_;
    std::atomic<float> amountPercent_{100.0f};
    std::atomic<float> driveTarget_{1.0f};
    float balanceTarget_ = 0.5f;
    float window_[kBlockFrames];
    float blockA_[2 * kBlockFrames];
    float blockB_[2 * kBlockFrames];
    double release_ = 0, releaseComplement_ = 0;
    double envelopeA_ = 0, envelopeB_ = 0;
    float envelopeFloor_ = 0;
    Completion completions_[kCompletions];
    int nextCompletion_ = 0;
    float designRate_ = 0;
    int channels_ = 2;
    Hot hot_;
};

}  // namespace sonivex
