// A small VST 3 host of our own, enough to load Sonivex.vst3 the way a DAW
// does: the module from the bundle's folder for this platform, its factory,
// an instance set up and activated, blocks processed with parameter queues,
// states through a memory stream, and a component handler that records
// what the plug-in tells it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vst3/vst3_abi.h"

namespace sonivex::vst3test {

using namespace sonivex::vst3;

class MemoryStream final : public IBStream {
public:
    std::vector<unsigned char> bytes;
    std::size_t position = 0;

    tresult SONIVEX_VST3_API queryInterface(const TUID iid, void** obj) override;
    uint32 SONIVEX_VST3_API addRef() override { return 1; }
    uint32 SONIVEX_VST3_API release() override { return 1; }
    tresult SONIVEX_VST3_API read(void* buffer, int32 numBytes, int32* numBytesRead) override;
    tresult SONIVEX_VST3_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
    tresult SONIVEX_VST3_API seek(int64 pos, int32 mode, int64* result) override;
    tresult SONIVEX_VST3_API tell(int64* pos) override;
};

// What the plug-in told the host, in order.
struct HandlerCall {
    enum Kind { kBegin, kPerform, kEnd, kRestart } kind;
    ParamID id;
    double value;  // the normalized value, or the restart flags
};

class RecordingHandler final : public IComponentHandler {
public:
    std::vector<HandlerCall> calls;
    int32 restartFlags() const;  // all flags seen, or-ed

    tresult SONIVEX_VST3_API queryInterface(const TUID iid, void** obj) override;
    uint32 SONIVEX_VST3_API addRef() override { return 1; }
    uint32 SONIVEX_VST3_API release() override { return 1; }
    tresult SONIVEX_VST3_API beginEdit(ParamID id) override;
    tresult SONIVEX_VST3_API performEdit(ParamID id, ParamValue value) override;
    tresult SONIVEX_VST3_API endEdit(ParamID id) override;
    tresult SONIVEX_VST3_API restartComponent(int32 flags) override;
};

// One parameter change at an absolute frame of the stream, normalized.
struct Change {
    long frame;
    ParamID id;
    double value;
};

class Module {
public:
    // The bundle's folder; false when the module or its factory is missing.
    explicit Module(const std::string& bundle);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    bool loaded() const { return factory_ != nullptr; }
    IPluginFactory* factory() const { return factory_; }
    const std::string& error() const { return error_; }

private:
    void* handle_ = nullptr;
    IPluginFactory* factory_ = nullptr;
    std::string error_;
};

class Instance {
public:
    // The factory's class named `name` ("Sonivex Stereo", "Sonivex Mono").
    Instance(Module& module, const std::string& name);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;
    bool created() const { return component_ != nullptr && processor_ != nullptr && controller_ != nullptr; }
    int channels() const { return channels_; }

    IComponent* component() const { return component_; }
    IAudioProcessor* processor() const { return processor_; }
    IEditController* controller() const { return controller_; }
    RecordingHandler& handler() { return handler_; }

    // setupProcessing and setActive(true) and setProcessing(true).
    tresult start(double rate, int maxBlock);
    void stop();

    // Interleaved input through blocks of `block` frames, each change put
    // into the block holding its frame. The output interleaved.
    std::vector<float> process(const std::vector<float>& input, int block, const std::vector<Change>& changes = {});
    // The silence flags of the last block's output.
    uint64 lastSilenceFlags() const { return lastSilence_; }

    std::vector<unsigned char> state();
    tresult setState(const std::vector<unsigned char>& bytes);

private:
    IComponent* component_ = nullptr;
    IAudioProcessor* processor_ = nullptr;
    IEditController* controller_ = nullptr;
    RecordingHandler handler_;
    int channels_ = 0;
    uint64 lastSilence_ = 0;
};

}  // namespace sonivex::vst3test
