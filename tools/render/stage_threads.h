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
    // Lets the runs handed over finish first.
    ~StageThreads();

    // Starts processing frames frames in place, as the host blocks of
    // `block` frames they are made of would be processed one by one. Runs
    // the bass stage over them on the caller's thread, then waits for the run
    // handed over before this one and returns its tag (nullptr for the
    // first): the stages behind keep working on this run meanwhile, so no
    // thread waits for the others to drain at the end of each run.
    void* handOver(unsigned char* pcm, int frames, int block, void* tag);
    // Waits for the last run handed over and returns its tag, or nullptr when
    // none is pending.
    void* finish();
    // A run from start to end.
    void process(unsigned char* pcm, int frames, int block) {
        handOver(pcm, frames, block, pcm);
        finish();
    }

    // Spreading the stages pays off with a core for each stage and one for
    // the reading and writing around them.
    static constexpr int kCoresWanted = 4;

private:
    // A run in flight. Two take turns: one the bass stage works on while the
    // stages behind finish the other.
    struct Slot {
        unsigned char* pcm = nullptr;
        int frames = 0;
        int block = 1;
        void* tag = nullptr;
        std::vector<float> buffer;  // the run's floats, in place of the engine's one-chunk buffer
        // Frames of the run each stage has finished.
        std::atomic<int> done[3] = {0, 0, 0};
    };

    void runStage(int stage, Slot& slot, int offset, int frames);
    void runAll(int stage, Slot& slot);
    void work(int stage);

    Engine& engine_;
    const int bits_, channels_, rate_, frameBytes_;
    // Chunks pass between the threads in groups of about kGroupFrames, so that
    // tiny host blocks do not cost a hand-over each. Every stage walks the same
    // chunk sequence itself, worked out from the run's length and block size,
    // rather than reading a list that one thread would first have to build.
    static constexpr int kGroupFrames = 4096;
    Slot slots_[2];
    unsigned handedOver_ = 0;  // runs handed over so far; the caller's alone
    bool pending_ = false;     // whether the last run handed over is still to be waited for
    std::atomic<unsigned> submitted_{0};  // runs the workers may start on
    // Moves whenever a worker has something new to look at (a run, the end).
    std::atomic<unsigned> wakes_{0};
    std::atomic<bool> stop_{false};
    std::thread workers_[2];
};

}  // namespace sonivex::render
