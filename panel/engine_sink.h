// The panel's door to an engine in the same process (the DLL, the snapshot
// tool, tests). The engine may come and go: the shell attaches it after
// creating it and detaches it before destroying it; without one every
// setting is dropped and the controls still move.
#pragma once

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
        if (engine_ != nullptr) engine_->clipIndicator().clear();
    }
    void resetClipState() override {
        if (engine_ != nullptr) engine_->resetClipState();
    }
    bool takeClipLight(bool& lit) override { return engine_ != nullptr && engine_->clipIndicator().take(lit); }

private:
    Engine* engine_;
};

}  // namespace sonivex
