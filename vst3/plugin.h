// One Sonivex instance as a VST 3 host sees it: a single-component effect
// (component, processor, controller and program list in one object) over
// the shell core's ShellEngine. The processor's values live in the engine;
// the controller's own copy is what the host and the editor read and set,
// as the format keeps the two sides apart even when they share an object.
#pragma once

#include <atomic>
#include <cstdint>

#include "shell/parameters.h"
#include "shell/shell_engine.h"
#include "shell/state.h"
#include "vst3/program_list.h"
#include "vst3/vst3_abi.h"

namespace sonivex::vst3 {

struct Variant {
    Uid cid;
    const char* name;
    int channels;
};
inline constexpr Variant kVariants[2] = {
    {makeUid(0x59C36517, 0xE8864C9E, 0x8A6BFB8D, 0x7AFBF8B6), "Sonivex Stereo", 2},
    {makeUid(0x5539F9F6, 0x96C54DFE, 0x8461D7BB, 0x6FC89A12), "Sonivex Mono", 1},
};
inline constexpr int kVariantCount = 2;

class Plugin final : public IComponent,
                     public IAudioProcessor,
                     public IProcessContextRequirements,
                     public IEditController,
                     public IUnitInfo {
public:
    explicit Plugin(int channels);
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // FUnknown
    tresult SONIVEX_VST3_API queryInterface(const TUID iid, void** obj) override;
    uint32 SONIVEX_VST3_API addRef() override;
    uint32 SONIVEX_VST3_API release() override;

    // IPluginBase (the component's and the controller's)
    tresult SONIVEX_VST3_API initialize(FUnknown* context) override;
    tresult SONIVEX_VST3_API terminate() override;

    // IComponent
    tresult SONIVEX_VST3_API getControllerClassId(TUID classId) override;
    tresult SONIVEX_VST3_API setIoMode(IoMode mode) override;
    int32 SONIVEX_VST3_API getBusCount(MediaType type, BusDirection dir) override;
    tresult SONIVEX_VST3_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override;
    tresult SONIVEX_VST3_API getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) override;
    tresult SONIVEX_VST3_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override;
    tresult SONIVEX_VST3_API setActive(TBool state) override;
    // Both the component's and the controller's: the controller keeps no
    // state of its own, so the one blob serves both.
    tresult SONIVEX_VST3_API setState(IBStream* state) override;
    tresult SONIVEX_VST3_API getState(IBStream* state) override;

    // IAudioProcessor
    tresult SONIVEX_VST3_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                SpeakerArrangement* outputs, int32 numOuts) override;
    tresult SONIVEX_VST3_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override;
    tresult SONIVEX_VST3_API canProcessSampleSize(int32 symbolicSampleSize) override;
    uint32 SONIVEX_VST3_API getLatencySamples() override;
    tresult SONIVEX_VST3_API setupProcessing(ProcessSetup& setup) override;
    tresult SONIVEX_VST3_API setProcessing(TBool state) override;
    tresult SONIVEX_VST3_API process(ProcessData& data) override;
    uint32 SONIVEX_VST3_API getTailSamples() override;

    // IProcessContextRequirements: the sound depends on no tempo or position.
    uint32 SONIVEX_VST3_API getProcessContextRequirements() override { return 0; }

    // IEditController
    tresult SONIVEX_VST3_API setComponentState(IBStream* state) override;
    int32 SONIVEX_VST3_API getParameterCount() override;
    tresult SONIVEX_VST3_API getParameterInfo(int32 paramIndex, ParameterInfo& info) override;
    tresult SONIVEX_VST3_API getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                                   String128 string) override;
    tresult SONIVEX_VST3_API getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) override;
    ParamValue SONIVEX_VST3_API normalizedParamToPlain(ParamID id, ParamValue valueNormalized) override;
    ParamValue SONIVEX_VST3_API plainParamToNormalized(ParamID id, ParamValue plainValue) override;
    ParamValue SONIVEX_VST3_API getParamNormalized(ParamID id) override;
    tresult SONIVEX_VST3_API setParamNormalized(ParamID id, ParamValue value) override;
    tresult SONIVEX_VST3_API setComponentHandler(IComponentHandler* handler) override;
    IPlugView* SONIVEX_VST3_API createView(FIDString name) override;

    // IUnitInfo: one unit holding the preset list.
    int32 SONIVEX_VST3_API getUnitCount() override;
    tresult SONIVEX_VST3_API getUnitInfo(int32 unitIndex, UnitInfo& info) override;
    int32 SONIVEX_VST3_API getProgramListCount() override;
    tresult SONIVEX_VST3_API getProgramListInfo(int32 listIndex, ProgramListInfo& info) override;
    tresult SONIVEX_VST3_API getProgramName(ProgramListID listId, int32 programIndex, String128 name) override;
    tresult SONIVEX_VST3_API getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                                            String128 attributeValue) override;
    tresult SONIVEX_VST3_API hasProgramPitchNames(ProgramListID listId, int32 programIndex) override;
    tresult SONIVEX_VST3_API getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                                 String128 name) override;
    UnitID SONIVEX_VST3_API getSelectedUnit() override;
    tresult SONIVEX_VST3_API selectUnit(UnitID unitId) override;
    tresult SONIVEX_VST3_API getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                                          UnitID& unitId) override;
    tresult SONIVEX_VST3_API setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) override;

    // For the editor (the host's main thread).
    int channels() const { return engine_.channels(); }
    // A parameter's plain value as the controller has it.
    double controllerValue(ParamID id) const;
    // The user's edit on the panel, told to the host as one gesture
    // (begin, perform at each move, end); perform keeps the controller's value.
    enum class Edit { kBegin, kPerform, kEnd };
    void editFromPanel(ParamID id, Edit phase, double plainValue = 0.0);
    // The skin the panel shows, kept in the state; empty for the built-in one.
    const char* skin() const { return kept_.skin; }
    void setSkin(const char* path);
    // The engine's clip light, for a panel in this process; null while no
    // engine runs (before setActive, or passing audio through). The host
    // calls setActive on the thread the panel runs on.
    ClipIndicator* clipIndicator() {
        return engine_.active() && !engine_.passthrough() ? &engine_.live().clipIndicator() : nullptr;
    }
    // A click on a lit clip light: the engine's counting starts over.
    void resetClipState() {
        if (engine_.active() && !engine_.passthrough()) engine_.live().engine().resetClipState();
    }
    // The panel's own part of the saved state.
    int panelSize() const { return panelSize_.load(std::memory_order_relaxed); }
    void setPanelSize(int size) { panelSize_.store(size, std::memory_order_relaxed); }
    // Main thread: anything the audio thread asked to tell the host, told
    // now, and the spare engine readied after a reset used it.
    void tellHost();

private:
    ~Plugin();
    // The list a host sees for this variant: the shared parameters, then
    // the program change.
    int32 listedCount() const;
    bool listed(ParamID id) const;
    void setControllerValue(ParamID id, double plainValue);
    void restart(int32 flags);
    void applyStateToController(const shell::State& s);
    int targetLatency();

    std::atomic<uint32> references_{1};
    shell::ShellEngine engine_;
    // The block's parameter points merged in sample order (audio thread);
    // past its capacity a parameter's last point still applies, at the
    // block's end.
    using ParameterEvents = shell::EventQueue<1024>;
    ParameterEvents events_;
    // The controller's values, plain (the shared list's ids, then the program).
    std::atomic<double> controller_[shell::kIdCount];
    std::atomic<int> program_{0};
    std::atomic<int> panelSize_{shell::kFollowTheScreen};
    // The skin path is kept whole for a state written by a build that had
    // a skin menu; this one shows the built-in skin.
    shell::State kept_;
    IComponentHandler* handler_ = nullptr;
    double rate_ = 44100.0;
    bool ranSinceActive_ = false;
    // Set by the audio thread, read and cleared on the main thread.
    std::atomic<bool> latencyChanged_{false};
};

}  // namespace sonivex::vst3
