/*
 * Loads a plug-in bundle into the test process and drives one of its effects the way a host would,
 * keeping state and callbacks in memory. A module yields the factory, an instance uses it to
 * create the component and query its processor and controller, and audio then passes through in
 * blocks with parameter changes attached. Start must succeed before audio is processed, with a
 * maximum block no smaller than the blocks used later. The module has to outlive its instances,
 * because their code lives in the loaded library.
 */
#include "tests/vst3/vst3_host.h"

#include <cstring>
#include <filesystem>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace sonivex::vst3test {
namespace {

// A queue of one parameter's points in one block.
class Queue final : public IParamValueQueue {
public:
    ParamID id = 0;
    // Sample offset within the block, then the value.
    std::vector<std::pair<int32, double>> points;
    // A refused interface id also clears *obj, so the caller never keeps a stale pointer.
    tresult SONIVEX_VST3_API queryInterface(const TUID iid, void** obj) override {
        *obj = sameUid(iid, kIParamValueQueueIid) || sameUid(iid, kFUnknownIid) ? this : nullptr;
        return *obj != nullptr ? kResultOk : kNoInterface;
    }
    // Reference counts are constant because the host owns these objects: the plug-in's release
    // must not delete something that lives in a local vector.
    uint32 SONIVEX_VST3_API addRef() override { return 1; }
    uint32 SONIVEX_VST3_API release() override { return 1; }
    ParamID SONIVEX_VST3_API getParameterId() override { return id; }
    int32 SONIVEX_VST3_API getPointCount() override { return static_cast<int32>(points.size()); }
    tresult SONIVEX_VST3_API getPoint(int32 index, int32& offset, ParamValue& value) override {
        if (index < 0 || index >= getPointCount()) return kInvalidArgument;
        offset = points[index].first;
        value = points[index].second;
        return kResultOk;
    }
    // Points are appended, not sorted, so the caller has to add them in rising offset order. The
    // reported index is the count before the append.
    tresult SONIVEX_VST3_API addPoint(int32 offset, ParamValue value, int32& index) override {
        index = getPointCount();
        points.emplace_back(offset, value);
        return kResultOk;
    }
};

// The parameter changes of one block, with one queue per parameter id. Pointers handed out refer
// into the vector, so adding another parameter may invalidate them.
class Changes final : public IParameterChanges {
public:
    std::vector<Queue> queues;
    tresult SONIVEX_VST3_API queryInterface(const TUID iid, void** obj) override {
        *obj = sameUid(iid, kIParameterChangesIid) || sameUid(iid, kFUnknownIid) ? this : nullptr;
        return *obj != nullptr ? kResultOk : kNoInterface;
    }
    uint32 SONIVEX_VST3_API addRef() override { return 1; }
    uint32 SONIVEX_VST3_API release() override { return 1; }
    int32 SONIVEX_VST3_API getParameterCount() override { return static_cast<int32>(queues.size()); }
    IParamValueQueue* SONIVEX_VST3_API getParameterData(int32 index) override {
        return index >= 0 && index < getParameterCount() ? &queues[index] : nullptr;
    }
    // Reuses the queue of an id that is already present. Adding ids 5, 9, 5 gives indexes 0, 1, 0
    // and two queues.
    IParamValueQueue* SONIVEX_VST3_API addParameterData(const ParamID& id, int32& index) override {
        for (std::size_t i = 0; i < queues.size(); ++i)
            if (queues[i].id == id) {
                index = static_cast<int32>(i);
                return &queues[i];
            }
        index = getParameterCount();
        queues.emplace_back();
        queues.back().id = id;
        return &queues.back();
    }
};

// T must be the interface that iid names, since the void pointer is cast without a check. A
// non-null result carries a reference the caller has to release.
template <typename T>
T* query(FUnknown* from, const Uid& iid) {
    void* p = nullptr;
    if (from == nullptr || from->queryInterface(iid.bytes, &p) != kResultOk) return nullptr;
    return static_cast<T*>(p);
}

}  // namespace

tresult MemoryStream::queryInterface(const TUID iid, void** obj) {
    *obj = sameUid(iid, kIBStreamIid) || sameUid(iid, kFUnknownIid) ? this : nullptr;
    return *obj != nullptr ? kResultOk : kNoInterface;
}

// A short read is still a success, and only the count tells. With 10 bytes, position 8 and n of 4,
// it copies 2. At or past the end, or for a negative n, it copies none.
tresult MemoryStream::read(void* buffer, int32 n, int32* got) {
    const std::size_t left = position < bytes.size() ? bytes.size() - position : 0;
    const std::size_t take = n < 0 ? 0 : static_cast<std::size_t>(n) < left ? static_cast<std::size_t>(n) : left;
    if (take > 0) std::memcpy(buffer, bytes.data() + position, take);
    position += take;
    if (got != nullptr) *got = static_cast<int32>(take);
    return kResultOk;
}

tresult MemoryStream::write(void* buffer, int32 n, int32* wrote) {
    if (n < 0) return kInvalidArgument;
    // Overwrites in place and grows only when the data runs past the end: 4 bytes at position 8 of
    // 10 make the size 12. After a seek beyond the end, the gap is filled with zeros.
    if (bytes.size() < position + n) bytes.resize(position + n);
    std::memcpy(bytes.data() + position, buffer, static_cast<std::size_t>(n));
    position += static_cast<std::size_t>(n);
    if (wrote != nullptr) *wrote = n;
    return kResultOk;
}

tresult MemoryStream::seek(int64 pos, int32 mode, int64* result) {
    // Any mode other than set or current counts from the end, so pos -4 on 10 bytes lands on 6.
    const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? static_cast<int64>(position)
                                                                   : static_cast<int64>(bytes.size());
    // A target before the start is refused and leaves the position as it was. One past the end is
    // accepted.
    if (base + pos < 0) return kInvalidArgument;
    position = static_cast<std::size_t>(base + pos);
    if (result != nullptr) *result = static_cast<int64>(position);
    return kResultOk;
}

tresult MemoryStream::tell(int64* pos) {
    if (pos != nullptr) *pos = static_cast<int64>(position);
    return kResultOk;
}

// Combines the flags of all recorded restart requests, so repeated or separate requests merge into
// one mask.
int32 RecordingHandler::restartFlags() const {
    int32 f = 0;
    for (const HandlerCall& c : calls)
        if (c.kind == HandlerCall::kRestart) f |= static_cast<int32>(c.value);
    return f;
}

tresult RecordingHandler::queryInterface(const TUID iid, void** obj) {
    *obj = sameUid(iid, kIComponentHandlerIid) || sameUid(iid, kFUnknownIid) ? this : nullptr;
    return *obj != nullptr ? kResultOk : kNoInterface;
}
tresult RecordingHandler::beginEdit(ParamID id) {
    calls.push_back({HandlerCall::kBegin, id, 0.0});
    return kResultOk;
}
tresult RecordingHandler::performEdit(ParamID id, ParamValue v) {
    calls.push_back({HandlerCall::kPerform, id, v});
    return kResultOk;
}
tresult RecordingHandler::endEdit(ParamID id) {
    calls.push_back({HandlerCall::kEnd, id, 0.0});
    return kResultOk;
}
tresult RecordingHandler::restartComponent(int32 flags) {
    // The flags share the value field with parameter values; a double holds every 32-bit integer
    // exactly, so the cast back loses nothing.
    calls.push_back({HandlerCall::kRestart, 0, static_cast<double>(flags)});
    return kResultOk;
}

Module::Module(const std::string& bundle) {
    namespace fs = std::filesystem;
#if defined(_WIN32)
    // The library must match the bitness of this process, so pointer size picks the folder.
    const char* arch = sizeof(void*) == 8 ? "x86_64-win" : "x86-win";
    const fs::path path = fs::path(bundle) / "Contents" / arch / "Sonivex.vst3";
    HMODULE m = LoadLibraryW(path.wstring().c_str());
    handle_ = m;
    if (m == nullptr) {
        error_ = "cannot load " + path.string();
        return;
    }
    auto entry = reinterpret_cast<IPluginFactory*(SONIVEX_VST3_API*)()>(
        reinterpret_cast<void*>(GetProcAddress(m, "GetPluginFactory")));
#else
    const fs::path path = fs::path(bundle) / "Contents" / "x86_64-linux" / "Sonivex.so";
    // RTLD_NOW makes unresolved functions fail here with a message rather than at their first
    // call.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        error_ = dlerror();
        return;
    }
    // On Linux the module's entry function has to run and accept before the factory is requested.
    auto moduleEntry = reinterpret_cast<bool (*)(void*)>(dlsym(handle_, "ModuleEntry"));
    if (moduleEntry == nullptr || !moduleEntry(handle_)) {
        error_ = "ModuleEntry missing or refused";
        return;
    }
    auto entry = reinterpret_cast<IPluginFactory* (*)()>(dlsym(handle_, "GetPluginFactory"));
#endif
    if (entry == nullptr) {
        error_ = "GetPluginFactory missing";
        return;
    }
    factory_ = entry();
    if (factory_ == nullptr) error_ = "no factory";
}

Module::~Module() {
    if (handle_ == nullptr) return;
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle_));
#else
    // ModuleExit must run while the library is still mapped, hence before dlclose.
    if (auto exit = reinterpret_cast<bool (*)()>(dlsym(handle_, "ModuleExit"))) exit();
    dlclose(handle_);
#endif
}

Instance::Instance(Module& module, const std::string& name) {
    IPluginFactory* f = module.factory();
    if (f == nullptr) return;
    for (int32 i = 0; i < f->countClasses(); ++i) {
        PClassInfo info{};
        // The first class with exactly this name is used. If none matches or creation fails, the
        // component stays null and the remaining setup is skipped.
        if (f->getClassInfo(i, &info) != kResultOk || name != info.name) continue;
        void* obj = nullptr;
        if (f->createInstance(info.cid, kIComponentIid.bytes, &obj) != kResultOk) return;
        component_ = static_cast<IComponent*>(obj);
        break;
    }
    if (component_ == nullptr) return;
    // Initialization comes before the other interfaces are queried and used; no host context is
    // passed.
    component_->initialize(nullptr);
    processor_ = query<IAudioProcessor>(component_, kIAudioProcessorIid);
    controller_ = query<IEditController>(component_, kIEditControllerIid);
    if (controller_ != nullptr) controller_->setComponentHandler(&handler_);
    BusInfo bus{};
    if (component_->getBusInfo(kAudio, kInput, 0, bus) == kResultOk) channels_ = bus.channelCount;
}

Instance::~Instance() {
    if (controller_ != nullptr) {
        // The handler is a member of this instance, so the controller must drop its pointer before
        // the member is destroyed.
        controller_->setComponentHandler(nullptr);
        controller_->release();
    }
    if (processor_ != nullptr) processor_->release();
    if (component_ != nullptr) {
        component_->terminate();
        component_->release();
    }
}

// The arrangement and setup calls come first because VST 3 expects them while the component is
// inactive. Activation precedes processing, and the first failure after the arrangement call is
// returned at once.
tresult Instance::start(double rate, int maxBlock) {
    SpeakerArrangement arr = channels_ == 2 ? kArrStereo : kArrMono;
    SpeakerArrangement arrOut = arr;
    processor_->setBusArrangements(&arr, 1, &arrOut, 1);
    ProcessSetup setup{kRealtime, kSample32, maxBlock, rate};
    tresult r = processor_->setupProcessing(setup);
    if (r != kResultOk) return r;
    r = component_->setActive(1);
    if (r != kResultOk) return r;
    return processor_->setProcessing(1);
}

// Undoes start in reverse order: processing ends before the component is deactivated.
void Instance::stop() {
    processor_->setProcessing(0);
    component_->setActive(0);
}

// Takes and returns interleaved samples. Changes must be sorted by frame, and block must be
// positive or the loop would not advance.
std::vector<float> Instance::process(const std::vector<float>& input, int block, const std::vector<Change>& changes) {
    const long frames = static_cast<long>(input.size()) / channels_;
    std::vector<float> output(input.size());
    std::vector<std::vector<float>> in(channels_, std::vector<float>(block)), out(channels_, std::vector<float>(block));
    // Two slots suffice for mono and stereo, the layouts start asks for.
    float* inPointers[2];
    float* outPointers[2];
    std::size_t next = 0;
    for (long at = 0; at < frames; at += block) {
        // The last block may be shorter: 150 frames at block 64 run as 64, 64 and 22.
        const int n = static_cast<int>(frames - at < block ? frames - at : block);
        for (int c = 0; c < channels_; ++c) {
            for (int i = 0; i < n; ++i) in[c][i] = input[(at + i) * channels_ + c];
            inPointers[c] = in[c].data();
            outPointers[c] = out[c].data();
        }
        // Built anew for each block, so a change is delivered once only.
        Changes queues;
        // Frames count from the start of the input, offsets from the start of the block. With
        // block 64, a change at frame 100 waits for the second block and gets offset 36. Changes
        // at or beyond the end of the input are not sent.
        while (next < changes.size() && changes[next].frame < at + n) {
            int32 index = 0;
            queues.addParameterData(changes[next].id, index)
                ->addPoint(static_cast<int32>(changes[next].frame - at), changes[next].value, index);
            ++next;
        }
        AudioBusBuffers inBus{};
        inBus.numChannels = channels_;
        inBus.channelBuffers32 = inPointers;
        AudioBusBuffers outBus{};
        outBus.numChannels = channels_;
        outBus.channelBuffers32 = outPointers;
        ProcessData data{};
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = n;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = &queues;
        processor_->process(data);
        // Overwritten each time round, so after the call it describes the final block.
        lastSilence_ = outBus.silenceFlags;
        for (int c = 0; c < channels_; ++c)
            for (int i = 0; i < n; ++i) output[(at + i) * channels_ + c] = out[c][i];
    }
    return output;
}

// A failed getState gives an empty vector, the same as a component that wrote nothing.
std::vector<unsigned char> Instance::state() {
    MemoryStream s;
    if (component_->getState(&s) != kResultOk) return {};
    return s.bytes;
}

tresult Instance::setState(const std::vector<unsigned char>& bytes) {
    MemoryStream s;
    s.bytes = bytes;
    return component_->setState(&s);
}

}  // namespace sonivex::vst3test
