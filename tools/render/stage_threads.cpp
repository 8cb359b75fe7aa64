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
      frameBytes_(bitsPerSample / 8 * channels) {
    for (Slot& s : slots_) s.buffer.resize(static_cast<size_t>(maxFrames) * static_cast<size_t>(channels));
    workers_[0] = std::thread([this] { work(1); });
    workers_[1] = std::thread([this] { work(2); });
}

StageThreads::~StageThreads() {
    stop_.store(true, std::memory_order_release);
    wakes_.fetch_add(1, std::memory_order_release);
    wakes_.notify_all();
    for (std::thread& t : workers_) t.join();
}

void StageThreads::runStage(int stage, Slot& slot, int offset, int frames) {
    unsigned char* pcm = slot.pcm + static_cast<size_t>(offset) * frameBytes_;
    float* buffer = slot.buffer.data() + static_cast<size_t>(offset) * channels_;
    engine_.runStage(stage, pcm, frames, bits_, channels_, rate_, buffer);
}

// The chunks Engine::process would cut: at most kChunkFrames of each host
// block, in order; a group ends at the first chunk end at least kGroupFrames
// after the group began (every stage finds the same ends).
void StageThreads::runAll(int stage, Slot& slot) {
    const int frames = slot.frames;
    const int block = slot.block;
    int at = 0;
    int blockEnd = std::min(block, frames);
    while (at < frames) {
        const int groupEnd = std::min(at + kGroupFrames, frames);
        if (stage > 0) waitBeyond(slot.done[stage - 1], at);
        do {
            const int n = std::min(kChunkFrames, blockEnd - at);
            runStage(stage, slot, at, n);
            at += n;
            if (at == blockEnd) blockEnd = std::min(at + block, frames);
        } while (at < groupEnd);
        slot.done[stage].store(at, std::memory_order_release);
        slot.done[stage].notify_all();
    }
}

// Every run handed over is worked through, even when the end has been asked
// for: a stage that stopped early would leave the one behind it waiting.
void StageThreads::work(int stage) {
    for (unsigned n = 0;; ++n) {
        for (;;) {
            const unsigned seen = wakes_.load(std::memory_order_acquire);
            if (submitted_.load(std::memory_order_acquire) > n) break;
            if (stop_.load(std::memory_order_acquire)) return;
            wakes_.wait(seen, std::memory_order_acquire);
        }
        runAll(stage, slots_[n % 2]);
    }
}

void* StageThreads::handOver(unsigned char* pcm, int frames, int block, void* tag) {
    // This slot's last run was waited for when the run after it was handed over.
    Slot& slot = slots_[handedOver_ % 2];
    slot.pcm = pcm;
    slot.frames = frames;
    slot.block = block;
    slot.tag = tag;
    for (std::atomic<int>& d : slot.done) d.store(0, std::memory_order_relaxed);
    ++handedOver_;
    submitted_.store(handedOver_, std::memory_order_release);
    wakes_.fetch_add(1, std::memory_order_release);
    wakes_.notify_all();
    runAll(0, slot);

    void* finished = nullptr;
    if (pending_) {
        Slot& before = slots_[handedOver_ % 2];
        waitBeyond(before.done[2], before.frames - 1);
        finished = before.tag;
    }
    pending_ = true;
    return finished;
}

void* StageThreads::finish() {
    if (!pending_) return nullptr;
    Slot& last = slots_[(handedOver_ - 1) % 2];
    waitBeyond(last.done[2], last.frames - 1);
    pending_ = false;
    return last.tag;
}

}  // namespace sonivex::render
