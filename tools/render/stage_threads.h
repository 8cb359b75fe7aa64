// The renderer's engine work spread over three threads: the bass stage on
// the caller's, the exciter and the stereo stage on one each. Every stage
// keeps its state on its own thread and the chunks pass from stage to stage
// in order, so the bytes are exactly what Engine::process makes; the three
// stages just work on different chunks at the same time.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

#include "engine/engine.h"

namespace sonivex::render {

class StageThreads {
public:
    // For runs of at most maxFrames frames of this layout; the engine must
    // have said yes to prepareDirect for it.
    StageThreads(Engine& engine, int bitsPerSample, int channels, int sampleRate, int maxFrames);
    StageThreads(const StageThreads&) = delete;
    StageThreads& operator=(const StageThreads&) = delete;
    ~StageThreads();

    // Processes frames frames in place, as the host blocks of `block` frames
    // they are made of would be processed one by one.
    void process(unsigned char* pcm, int frames, int block);

    // Whether spreading the stages pays off here: it needs a core per stage.
    static bool worthwhile();

private:
    struct Chunk {
        int offset;  // in frames from the start of the run
        int frames;
    };

    void runStage(int stage, const Chunk& chunk);
    void runGroup(int stage, int group);
    void work(int stage);

    Engine& engine_;
    const int bits_, channels_, rate_, frameBytes_;
    std::vector<float> buffer_;  // the run's floats, in place of the engine's one-chunk buffer
    std::vector<Chunk> chunks_;
    // Chunks pass between the threads in groups of about kGroupFrames, so that
    // tiny host blocks do not cost a hand-over each: group g is chunks
    // groupEnds_[g - 1] up to groupEnds_[g].
    static constexpr int kGroupFrames = 4096;
    std::vector<int> groupEnds_;
    unsigned char* pcm_ = nullptr;
    int groupCount_ = 0;
    // Groups each stage has finished in the current run.
    std::atomic<int> done_[3] = {0, 0, 0};
    // Counts the runs handed out; a worker starts on each new value.
    std::atomic<unsigned> generation_{0};
    std::atomic<bool> stop_{false};
    std::thread workers_[2];
};

}  // namespace sonivex::render
