// process() and reset() on the audio thread: no allocation and no system
// call, proved in a child process that counts every malloc and lets the
// kernel kill it on any system call once the host is set up. The events,
// the panel's edits on their way out and the limiter's restart request are
// all on that path.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "shell/parameters.h"
#include "tests/clap/clap_host.h"
#include "tests/common/realtime_guard.h"

namespace sonivex::claptest {
namespace {

using sonivex::testing::realtime::allocations;
using sonivex::testing::realtime::counting;
using sonivex::testing::realtime::forbidSystemCalls;

// Fixed event lists: nothing here allocates either.
struct Events {
    clap_event_param_value_t in[8];
    uint32_t count = 0;
    int pushed = 0;
};
uint32_t SONIVEX_CLAP_ABI inSize(const clap_input_events_t* l) { return static_cast<const Events*>(l->ctx)->count; }
const clap_event_header_t* SONIVEX_CLAP_ABI inGet(const clap_input_events_t* l, uint32_t i) {
    return &static_cast<const Events*>(l->ctx)->in[i].header;
}
bool SONIVEX_CLAP_ABI outPush(const clap_output_events_t* l, const clap_event_header_t*) {
    ++static_cast<Events*>(l->ctx)->pushed;
    return true;
}

// Exit codes: 0 clean, 3 allocated; killed by SIGSYS on a system call.
TEST(RealTime, ProcessAndResetMakeNoAllocationAndNoSystemCall) {
    for (const char* id : {kStereoId, kMonoId}) {
        const pid_t child = fork();
        if (child == 0) {
            Host host(id);
            if (!host.activate(48000.0, 8192)) _exit(4);
            const int channels = host.channels();
            std::vector<float> a(8192, 0.25f), b(8192), c(8192);
            float* in[2] = {a.data(), b.data()};
            float* out[2] = {c.data(), b.data()};
            Events events;
            const clap_input_events_t inList = {&events, inSize, inGet};
            const clap_output_events_t outList = {&events, outPush};
            clap_audio_buffer_t inBuffer{in, nullptr, static_cast<uint32_t>(channels), 0, 0};
            clap_audio_buffer_t outBuffer{out, nullptr, static_cast<uint32_t>(channels), 0, 0};
            clap_process_t p{};
            p.steady_time = -1;
            p.audio_inputs = &inBuffer;
            p.audio_outputs = &outBuffer;
            p.audio_inputs_count = p.audio_outputs_count = 1;
            p.in_events = &inList;
            p.out_events = &outList;
            p.frames_count = 64;
            host.plugin()->process(host.plugin(), &p);  // the first touch of every page
            forbidSystemCalls();
            counting = true;
            for (int cycle = 0; cycle < 200; ++cycle) {
                const uint32_t n = 1 + static_cast<uint32_t>(cycle * 977) % 8192;
                events.count = 0;
                auto add = [&](uint32_t id, double v, uint32_t at) {
                    clap_event_param_value_t& e = events.in[events.count++];
                    e = {};
                    e.header = {sizeof e, at % n, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
                    e.param_id = id;
                    e.note_id = -1;
                    e.value = v;
                };
                add(shell::kIdBass, (cycle % 11) / 10.0, 0);
                add(shell::kIdVolume, cycle % 3 == 0 ? 1.0 : 0.5, n / 3);
                add(shell::kIdBypass, (cycle / 40) % 2 == 0 ? 0.0 : 1.0, n / 2);
                add(shell::kIdLimit, (cycle / 25) % 2 == 0 ? 0.0 : 1.0, n - 1);
                p.frames_count = n;
                // In place every other block.
                out[0] = cycle % 2 ? in[0] : c.data();
                host.plugin()->process(host.plugin(), &p);
                if (cycle == 120) host.plugin()->reset(host.plugin());
            }
            counting = false;
            if (allocations.load() != 0) _exit(3);
            _exit(host.restartRequests == 1 ? 0 : 5);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << id << ": " << (WIFSIGNALED(status) ? "killed by signal " : "exit code ")
            << (WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status))
            << " (31 is SIGSYS: a system call; exit code 3: an allocation; 5: no restart asked for)";
    }
}

}  // namespace
}  // namespace sonivex::claptest
