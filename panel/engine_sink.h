// The panel's door to an engine in the same process (the DLL, the snapshot
// tool, tests). The engine may come and go: the shell attaches it after
// creating it and detaches it before destroying it; without one every
// setting is dropped and the controls still move.
#pragma once

#include <atomic>

#include "engine/engine.h"
#include "panel/parameter_sink.h"

namespace sonivex {

class EngineSink final : public ParameterSink {
public:
    explicit EngineSink(Engine* engine = nullptr) : engine_(engine) {}

    void attach(Engine* engine) { engine_ = engine; }
    Engine* engine() const { return engine_; }

    void setParameter(int index, float v) override {
        if (engine_ != nullptr) engine_->setParameter(index, v);
    }
    void setBypass(bool bypassed) override {
        if (engine_ != nullptr) engine_->setBypass(bypassed);
    }
    void clearClipLight() override {
        if (engine_ != nullptr) engine_->clipIndicator().clipIndicatorLit.store(false, std::memory_order_relaxed);
    }
    void resetClipState() override {
        if (engine_ != nullptr) engine_->resetClipState();
    }
    // The stage's flag is the truth; the request only says that it changed.
    // Showing the flag rather than the request keeps the indicator right
    // even when the controller cleared the flag after the audio asked.
    bool takeClipLight(bool& lit) override {
        if (engine_ == nullptr) return false;
        ClipIndicator& clip = engine_->clipIndicator();
        if (clip.request.exchange(kIndicatorNoRequest, std::memory_order_relaxed) == kIndicatorNoRequest)
            return false;
        lit = clip.clipIndicatorLit.load(std::memory_order_relaxed);
        return true;
    }

private:
    Engine* engine_;
};

}  // namespace sonivex
