// process() and a restart of the processing (the host's reset after a seek)
// on the audio thread: no allocation and no system call, with parameter
// points of every kind in the queues, proved in a child process
// that counts every malloc and lets the kernel kill it on any system call
// once the host is set up.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "shell/parameters.h"
#include "tests/common/realtime_guard.h"
#include "tests/vst3/vst3_host.h"
#include "vst3/program_list.h"

namespace sonivex::vst3test {
namespace {

using sonivex::testing::realtime::allocations;
using sonivex::testing::realtime::counting;
using sonivex::testing::realtime::forbidSystemCalls;

// A host's queues, sized before the audio starts.
class FixedQueue final : public IParamValueQueue {
public:
    ParamID id = 0;
    int32 count = 0;
    int32 offsets[8] = {};
    double values[8] = {};
    tresult SONIVEX_VST3_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 SONIVEX_VST3_API addRef() override { return 1; }
    uint32 SONIVEX_VST3_API release() override { return 1; }
    ParamID SONIVEX_VST3_API getParameterId() override { return id; }
    int32 SONIVEX_VST3_API getPointCount() override { return count; }
    tresult SONIVEX_VST3_API getPoint(int32 i, int32& offset, ParamValue& value) override {
        if (i < 0 || i >= count) return kInvalidArgument;
        offset = offsets[i];
        value = values[i];
        return kResultOk;
    }
    tresult SONIVEX_VST3_API addPoint(int32, ParamValue, int32&) override { return kResultFalse; }
};

class FixedChanges final : public IParameterChanges {
public:
    FixedQueue queues[7];
    int32 count = 0;
    tresult SONIVEX_VST3_API queryInterface(const TUID, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 SONIVEX_VST3_API addRef() override { return 1; }
    uint32 SONIVEX_VST3_API release() override { return 1; }
    int32 SONIVEX_VST3_API getParameterCount() override { return count; }
    IParamValueQueue* SONIVEX_VST3_API getParameterData(int32 i) override {
        return i >= 0 && i < count ? &queues[i] : nullptr;
    }
    IParamValueQueue* SONIVEX_VST3_API addParameterData(const ParamID&, int32&) override { return nullptr; }
};

// Exit codes: 0 clean, 3 allocated, 4 not started; killed by SIGSYS on a system call.
TEST(Vst3RealTime, ProcessMakesNoAllocationAndNoSystemCall) {
    for (const char* name : {"Sonivex Stereo", "Sonivex Mono"}) {
        const pid_t child = fork();
        if (child == 0) {
            Module module(SONIVEX_VST3_BUNDLE);
            Instance s(module, name);
            if (!s.created() || s.start(48000, 8192) != kResultOk) _exit(4);
            std::vector<float> a(8192, 0.25f), b(8192);
            float* in[2] = {a.data(), a.data()};
            float* out[2] = {b.data(), b.data()};
            AudioBusBuffers inBus{};
            inBus.numChannels = s.channels();
            inBus.channelBuffers32 = in;
            AudioBusBuffers outBus{};
            outBus.numChannels = s.channels();
            outBus.channelBuffers32 = out;
            FixedChanges changes;
            const ParamID ids[7] = {shell::kIdBass,  shell::kIdExciter, shell::kIdStereo, shell::kIdVolume,
                                    shell::kIdBypass, shell::kIdLimit,  vst3::kProgramId};
            for (int q = 0; q < 7; ++q) changes.queues[q].id = ids[q];
            ProcessData data{};
            data.symbolicSampleSize = kSample32;
            data.numInputs = data.numOutputs = 1;
            data.inputs = &inBus;
            data.outputs = &outBus;
            data.inputParameterChanges = &changes;
            data.numSamples = 512;
            s.processor()->process(data);  // the first touch of every page
            // A restart uses up the spare engine; the host's next question
            // on the main thread readies another for the restart below.
            s.processor()->setProcessing(0);
            s.processor()->setProcessing(1);
            s.controller()->getParamNormalized(shell::kIdBass);
            s.processor()->process(data);
            forbidSystemCalls();
            counting = true;
            // Each block size kind, every parameter with several points a
            // block, both bypass directions, the limiter on and off, the
            // presets, in place and not, and a flush without audio.
            for (int cycle = 0; cycle < 200; ++cycle) {
                const int n = cycle % 17 == 0 ? 0 : 1 + (cycle * 977) % 8192;
                changes.count = 1 + cycle % 7;
                for (int q = 0; q < changes.count; ++q) {
                    FixedQueue& queue = changes.queues[q];
                    queue.count = 1 + (cycle + q) % 8;
                    for (int p = 0; p < queue.count; ++p) {
                        queue.offsets[p] = n > 0 ? (p * n) / queue.count : 0;
                        queue.values[p] = static_cast<double>((cycle + p) % 11) / 10.0;
                    }
                }
                changes.queues[4].values[0] = (cycle / 40) % 2 == 0 ? 0.0 : 1.0;
                changes.queues[5].values[0] = (cycle / 25) % 2 == 0 ? 0.0 : 1.0;
                out[0] = out[1] = cycle % 2 ? a.data() : b.data();
                data.numSamples = n;
                s.processor()->process(data);
                if (cycle == 120) {
                    s.processor()->setProcessing(0);
                    s.processor()->setProcessing(1);
                }
            }
            counting = false;
            _exit(allocations.load() == 0 ? 0 : 3);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << name << ": " << (WIFSIGNALED(status) ? "killed by signal " : "exit code ")
            << (WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status))
            << " (31 is SIGSYS: a system call; exit code 3: an allocation)";
    }
}

}  // namespace
}  // namespace sonivex::vst3test
