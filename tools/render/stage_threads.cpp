#include "tools/render/stage_threads.h"

#include <algorithm>

namespace sonivex::render {

namespace {

// Waits until counter exceeds value.
void waitBeyond(const std::atomic<int>& counter, int value) {
    for (int seen = counter.load(std::memory_order_acquire); seen <= value;
         seen = counter.load(std::memory_order_acquire))
        counter.wait(seen, std::memory_order_acquire);
}

}  // namespace

StageThreads::StageThreads(Engine& engine, int bitsPerSample, int channels, int sampleRate, int maxFrames)
    : engine_(engine),
      bits_(bitsPerSample),
      channels_(channels),
      rate_(sampleRate),
      frameBytes_(bitsPerSample / 8 * channels),
      buffer_(static_cast<size_t>(maxFrames) * channels) {
    // At most one chunk per frame (blocks of one frame), and one group per chunk.
    chunks_.reserve(static_cast<size_t>(maxFrames) + 1);
    groupEnds_.reserve(static_cast<size_t>(maxFrames) + 1);
    workers_[0] = std::thread([this] { work(1); });
    workers_[1] = std::thread([this] { work(2); });
}

StageThreads::~StageThreads() {
    stop_.store(true, std::memory_order_release);
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();
    for (std::thread& t : workers_) t.join();
}

bool StageThreads::worthwhile() { return std::thread::hardware_concurrency() >= 4; }

void StageThreads::runStage(int stage, const Chunk& chunk) {
    unsigned char* pcm = pcm_ + static_cast<size_t>(chunk.offset) * frameBytes_;
    float* buffer = buffer_.data() + static_cast<size_t>(chunk.offset) * channels_;
    const int length = chunk.frames * frameBytes_;
    switch (stage) {
    case 0: engine_.bass().process(pcm, length, bits_, channels_, rate_, buffer); break;
    case 1: engine_.exciter().process(pcm, length, bits_, channels_, rate_, buffer); break;
    default: engine_.surround().process(pcm, length, bits_, channels_, rate_, buffer); break;
    }
}

void StageThreads::runGroup(int stage, int group) {
    const int first = group == 0 ? 0 : groupEnds_[static_cast<size_t>(group) - 1];
    for (int k = first; k < groupEnds_[static_cast<size_t>(group)]; ++k) runStage(stage, chunks_[static_cast<size_t>(k)]);
}

void StageThreads::work(int stage) {
    unsigned seen = 0;
    for (;;) {
        generation_.wait(seen, std::memory_order_acquire);
        seen = generation_.load(std::memory_order_acquire);
        if (stop_.load(std::memory_order_acquire)) return;
        // Read once: the caller sets up the next run as soon as the last
        // stage has finished this one.
        const int count = groupCount_;
        for (int g = 0; g < count; ++g) {
            waitBeyond(done_[stage - 1], g);
            runGroup(stage, g);
            done_[stage].fetch_add(1, std::memory_order_release);
            done_[stage].notify_all();
        }
    }
}

void StageThreads::process(unsigned char* pcm, int frames, int block) {
    // The chunks Engine::process would cut: at most kChunkFrames of each block.
    chunks_.clear();
    groupEnds_.clear();
    int groupFrames = 0;
    for (int at = 0; at < frames; at += block) {
        const int end = std::min(at + block, frames);
        for (int c = at; c < end; c += kChunkFrames) {
            const int n = std::min(kChunkFrames, end - c);
            chunks_.push_back({c, n});
            groupFrames += n;
            if (groupFrames >= kGroupFrames) {
                groupEnds_.push_back(static_cast<int>(chunks_.size()));
                groupFrames = 0;
            }
        }
    }
    if (groupFrames > 0) groupEnds_.push_back(static_cast<int>(chunks_.size()));
    pcm_ = pcm;
    groupCount_ = static_cast<int>(groupEnds_.size());
    for (std::atomic<int>& d : done_) d.store(0, std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();

    for (int g = 0; g < groupCount_; ++g) {
        runGroup(0, g);
        done_[0].fetch_add(1, std::memory_order_release);
        done_[0].notify_all();
    }
    waitBeyond(done_[2], groupCount_ - 1);
}

}  // namespace sonivex::render
