// A listener that writes down what it hears.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/broadcaster.h"

namespace sonivex::testing {

struct HeardMessage {
    std::int32_t message;
    void* parameter;
    float value;  // *parameter read during the call, for non-"Bded" messages
};

class RecordingListener : public Listener {
public:
    void onMessage(std::int32_t message, void* parameter) override {
        float v = 0.0f;
        if (message != fourCCBded() && parameter != nullptr) v = *static_cast<float*>(parameter);
        heard.push_back({message, parameter, v});
    }
    static constexpr std::int32_t fourCCBded() { return 0x42646564; }
    std::vector<HeardMessage> heard;
};

}  // namespace sonivex::testing
