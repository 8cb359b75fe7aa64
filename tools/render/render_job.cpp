#include "tools/render/render_job.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/presets.h"
#include "tools/render/cores.h"
#include "tools/render/host_pcm.h"
#include "tools/render/input_file.h"
#include "tools/render/limited_engine.h"
#include "tools/render/output_file.h"
#include "tools/render/pcm_writer.h"
#include "tools/render/render_error.h"
#include "tools/render/stage_threads.h"

namespace sonivex::render {
namespace {

// About 64k frames: few system calls, and buffers of a few hundred kilobytes.
constexpr int kRunFrames = 1 << 16;

// Host PCM is little-endian; the pipeline reads and writes it in the
// machine's order.
static_assert(std::endian::native == std::endian::little, "the host PCM format is little-endian");

namespace fs = std::filesystem;

// Where OUTPUT really lands: symbolic links followed, so that the rename
// replaces the file the name points at, and so that a link to INPUT is seen
// for what it is.
fs::path resolveOutput(const std::string& output) {
    std::error_code ec;
    fs::path target = fs::absolute(output, ec);
    if (!ec) target = fs::weakly_canonical(target, ec);
    if (ec) throw RenderError("cannot write " + quoteName(output) + ": " + ec.message());
    const fs::file_status status = fs::status(target, ec);
    if (fs::is_directory(status))
        throw RenderError("cannot write " + quoteName(output) + ": it is a folder");
    // A FIFO or a device would be replaced by a regular file of that name.
    if (fs::exists(status) && !fs::is_regular_file(status))
        throw RenderError("cannot write " + quoteName(output) +
                          ": it exists and is not a regular file (a FIFO, device or socket); "
                          "give - as OUTPUT to write to standard output");
    return target;
}

void refuseSameFile(const std::string& input, const fs::path& target, const std::string& output) {
    std::error_code ec;
    // A name that does not exist yet cannot be the input.
    if (!fs::exists(target, ec)) return;
    if (fs::equivalent(input, target, ec))
        throw RenderError("OUTPUT " + quoteName(output) +
                          " is the input file; choose another name");
}

// A bar on stderr when someone is watching it.
class Progress {
public:
    Progress(bool enabled, sf_count_t total) : enabled_(enabled), total_(total) {}
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress() {
        if (shown_ && !finished_) emit("\n", 1);
    }

    void update(sf_count_t done) {
        if (!enabled_) return;
        const int percent =
            total_ > 0 ? static_cast<int>(std::min<sf_count_t>(100, done * 100 / total_)) : 0;
        if (shown_ && percent == lastPercent_) return;
        lastPercent_ = percent;
        shown_ = true;
        constexpr int kWidth = 40;
        char line[96];
        char bar[kWidth + 1];
        const int filled = percent * kWidth / 100;
        for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
        bar[kWidth] = '\0';
        const int n = std::snprintf(line, sizeof line, "\rrendering [%s] %3d%%", bar, percent);
        if (n > 0) emit(line, static_cast<size_t>(n));
    }

    void finish() {
        if (!enabled_) return;
        update(total_);
        emit("\n", 1);
        finished_ = true;
    }

private:
    static void emit(const char* text, size_t n) {
        if (::write(STDERR_FILENO, text, n) < 0) {
            // Nothing sensible to do about a broken terminal.
        }
    }

    bool enabled_;
    sf_count_t total_;
    int lastPercent_ = -1;
    bool shown_ = false;
    bool finished_ = false;
};

// One run of the stream on its way from the reader through the engine to
// the writer.
struct Run {
    std::vector<unsigned char> pcm;
    int frames = 0;  // 0: the stream has ended
};

// Hands runs from one thread to the next, in order. Closing it (on a
// failure anywhere) wakes every waiter with nothing.
class RunQueue {
public:
    void push(Run* run) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            runs_.push_back(run);
        }
        ready_.notify_one();
    }
    Run* pop() {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [this] { return closed_ || !runs_.empty(); });
        if (closed_) return nullptr;
        Run* run = runs_.front();
        runs_.pop_front();
        return run;
    }
    void close() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
        }
        ready_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Run*> runs_;
    bool closed_ = false;
};

// The first failure of any of the threads; the others stop on it.
class Failure {
public:
    void set(const std::string& message) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!failed_) message_ = message;
        failed_ = true;
    }
    void rethrow() {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (failed_) throw RenderError(message_);
    }

private:
    std::mutex mutex_;
    std::string message_;
    bool failed_ = false;
};

void fillSilence(unsigned char* pcm, size_t samples, int bits) {
    // 8-bit host samples are unsigned around 128; 16-bit zero and float +0.0
    // are all-zero bytes.
    if (bits == 8)
        std::memset(pcm, 128, samples);
    else
        std::memset(pcm, 0, samples * static_cast<size_t>(bits / 8));
}

void copyToStandardOutput(int fd) {
    const auto fail = [](int error) {
        throw RenderError(std::string("cannot write to standard output: ") + std::strerror(error));
    };
    if (lseek(fd, 0, SEEK_SET) != 0) fail(errno);
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail(errno);
        if (n == 0) return;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(STDOUT_FILENO, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) fail(w < 0 ? errno : EIO);
            done += w;
        }
    }
}

// The stream's shape, worked out once from the input and the options.
struct StreamShape {
    int channels = 0;
    int bits = 0;
    int rate = 0;
    int block = 0;  // frames the engine gets at a time, as a player hands them over
    int run = 0;    // frames read, processed and written at a time: whole blocks
    size_t frameBytes = 0;
    // By default the stream is the input followed by the pipeline's latency
    // in silence, which flushes the input's last frames out, and the same
    // number of frames is dropped from the front of what comes back: the
    // output lines up with the input and is as long. With --player-stream
    // nothing is dropped (the stream as a player gets it) and the silence
    // still follows, so the output is longer by the latency.
    sf_count_t latency = 0;  // dropped from the front
    sf_count_t padding = 0;  // silence after the input
    bool knownLength = false;
    sf_count_t frames = 0;  // input and padding, when knownLength

    StreamShape(const SF_INFO& info, const RenderOptions& options) {
        channels = info.channels;
        bits = options.bits;
        rate = info.samplerate;
        // Bypassed audio comes back at once: there is no latency to take
        // away, and taking it would cut off the input's start.
        const sf_count_t delay = options.limit && !options.bypass ? LimitedEngine::latencyAt(rate)
                                                                  : kPipelineLatencyFrames;
        latency = options.playerStream || options.bypass ? 0 : delay;
        padding = options.playerStream ? delay : latency;
        knownLength = info.frames >= 0 && info.frames < SF_COUNT_MAX - padding;
        frames = knownLength ? info.frames + padding : 0;
        // No buffer larger than the whole stream: a huge --block on a short
        // file costs nothing. The output does not depend on how the stream
        // is split.
        block = knownLength ? static_cast<int>(std::clamp<sf_count_t>(frames, 1, options.blockFrames))
                            : options.blockFrames;
        // Runs of about kRunFrames, so that a small --block costs no more
        // system calls than a large one; the engine still gets exactly the
        // --block pieces a player hands it.
        sf_count_t blocksPerRun = std::max(1, kRunFrames / block);
        if (knownLength) blocksPerRun = std::clamp<sf_count_t>((frames + block - 1) / block, 1, blocksPerRun);
        run = static_cast<int>(block * blocksPerRun);
        frameBytes = static_cast<size_t>(bits / 8) * static_cast<size_t>(channels);
    }

    // A stream this short is over before threads would have paid for
    // starting: it is read, processed and written on the caller's thread.
    bool fitsOneThread() const { return knownLength && frames <= kShortRuns * static_cast<sf_count_t>(kRunFrames); }
    static constexpr int kShortRuns = 2;
};

// The reader: host PCM runs from the input, then the silence that flushes it out.
class RunReader {
public:
    RunReader(SNDFILE* file, const SF_INFO& info, const StreamShape& shape, const std::string& name)
        : pcm_(file, info, shape.bits, shape.run), shape_(shape), name_(name), silenceLeft_(shape.padding) {}

    // Fills a run; 0 frames: the stream has ended.
    void fill(Run& r) {
        int frames = 0;
        if (!inputEnded_) {
            try {
                frames = pcm_.read(r.pcm.data(), shape_.run);
            } catch (const RenderError& e) {
                throw RenderError("cannot read " + quoteName(name_) + ": " + e.what());
            }
            inputEnded_ = frames < shape_.run;
            fromInput_ += frames;
        }
        if (frames < shape_.run && silenceLeft_ > 0) {
            const int pad = static_cast<int>(std::min<sf_count_t>(shape_.run - frames, silenceLeft_));
            fillSilence(r.pcm.data() + static_cast<size_t>(frames) * shape_.frameBytes,
                        static_cast<size_t>(pad) * static_cast<size_t>(shape_.channels), shape_.bits);
            frames += pad;
            silenceLeft_ -= pad;
        }
        r.frames = frames;
    }

    // Frames the input gave, silence not counted; final once fill() gave 0.
    sf_count_t fromInput() const { return fromInput_; }

private:
    HostPcmReader pcm_;
    const StreamShape& shape_;
    const std::string& name_;
    sf_count_t silenceLeft_;
    sf_count_t fromInput_ = 0;
    bool inputEnded_ = false;
};

// The writer: what comes back, less the latency taken off its front.
class RunWriter {
public:
    RunWriter(PcmWriter& out, const StreamShape& shape) : out_(out), shape_(shape), dropLeft_(shape.latency) {}

    void take(const Run& r) {
        const int drop = static_cast<int>(std::min<sf_count_t>(r.frames, dropLeft_));
        dropLeft_ -= drop;
        if (r.frames > drop)
            out_.write(r.pcm.data() + static_cast<size_t>(drop) * shape_.frameBytes, r.frames - drop);
    }

private:
    PcmWriter& out_;
    const StreamShape& shape_;
    sf_count_t dropLeft_;
};

// The engine's work on the runs: on this thread alone, or with a core for
// each stage, the three stages on different chunks at once. The bytes are
// the same either way.
class StagePipeline {
public:
    StagePipeline(const RenderOptions& options, const StreamShape& shape, bool stageThreads) : shape_(shape) {
        // Exactly what the panel's sliders do, once, before the first block.
        for (int i = 0; i < kParameterCount; ++i)
            engine_->setParameter(i, options.parameters[i].value_or(kPresets[options.preset][i]));
        engine_->setBypass(options.bypass);
        engine_->setMatchRate(options.matchRate);
        // --limit plays the stream the way a host does, limiter on; bypassed
        // audio is untouched either way.
        if (options.limit && !options.bypass) limited_.emplace(options, shape.channels, shape.rate);
        if (!limited_ && stageThreads && engine_->prepareDirect(shape.bits, shape.channels, shape.rate))
            threads_.emplace(*engine_, shape.bits, shape.channels, shape.rate, shape.run);
    }

    // Starts on a run and returns one that is finished: with stage threads
    // the one handed in before it (the stages behind are still on this one),
    // nullptr at first; without, this one.
    Run* process(Run* r) {
        if (threads_) return static_cast<Run*>(threads_->handOver(r->pcm.data(), r->frames, shape_.block, r));
        for (int at = 0; at < r->frames; at += shape_.block) {
            unsigned char* pcm = r->pcm.data() + static_cast<size_t>(at) * shape_.frameBytes;
            const int frames = std::min(shape_.block, r->frames - at);
            if (limited_)
                limited_->process(pcm, frames);
            else
                engine_->process(pcm, frames, shape_.bits, shape_.channels, shape_.rate);
        }
        return r;
    }

    // The run still in the stages, or nullptr.
    Run* finish() { return threads_ ? static_cast<Run*>(threads_->finish()) : nullptr; }

private:
    const StreamShape& shape_;
    std::unique_ptr<Engine> engine_ = std::make_unique<Engine>();
    std::optional<LimitedEngine> limited_;
    std::optional<StageThreads> threads_;
};

// Reader and writer on threads of their own, so that decoding and writing
// overlap the engine's work: four runs in flight (one being read, one
// written, two in the stages), whatever the file's length. However the
// caller leaves, both threads are stopped and joined first.
class RunConveyor {
public:
    RunConveyor(RunReader& reader, RunWriter& writer, const StreamShape& shape) {
        for (Run& r : runs_) {
            r.pcm.resize(static_cast<size_t>(shape.run) * shape.frameBytes);
            empty_.push(&r);
        }
        readerThread_ = std::thread([this, &reader] { guarded([&] { readAll(reader); }); });
        writerThread_ = std::thread([this, &writer] { guarded([&] { writeAll(writer); }); });
    }
    RunConveyor(const RunConveyor&) = delete;
    RunConveyor& operator=(const RunConveyor&) = delete;
    ~RunConveyor() {
        stopAll();
        join();
    }

    // The next run read (frames 0 at the end), or nullptr once something failed.
    Run* next() { return filled_.pop(); }
    // A finished run, for the writer; the one of 0 frames ends the stream.
    void pass(Run* r) { processed_.push(r); }

    // Lets both threads finish their last run (a failure has closed the
    // queues already) and reports the first failure of any of them.
    void finish() {
        join();
        failure_.rethrow();
    }

private:
    void readAll(RunReader& reader) {
        for (;;) {
            Run* r = empty_.pop();
            if (r == nullptr) return;
            reader.fill(*r);
            filled_.push(r);
            if (r->frames == 0) return;
        }
    }
    void writeAll(RunWriter& writer) {
        for (;;) {
            Run* r = processed_.pop();
            if (r == nullptr || r->frames == 0) return;
            writer.take(*r);
            empty_.push(r);
        }
    }
    template <typename Work>
    void guarded(Work work) {
        try {
            work();
        } catch (const std::exception& e) {
            failure_.set(e.what());
            stopAll();
        }
    }
    void stopAll() {
        empty_.close();
        filled_.close();
        processed_.close();
    }
    void join() {
        if (readerThread_.joinable()) readerThread_.join();
        if (writerThread_.joinable()) writerThread_.join();
    }

    static constexpr int kRunsInFlight = 4;
    Run runs_[kRunsInFlight];
    RunQueue empty_, filled_, processed_;
    Failure failure_;
    std::thread readerThread_, writerThread_;
};

// Where the writer writes: the output file, standard output itself for raw
// PCM, or for a container on standard output an unnamed scratch file, copied
// out once complete (a container's header is finished last, which a pipe
// cannot take).
class OutputTarget {
public:
    OutputTarget(const RenderOptions& options, const fs::path& target, const OutputFormat& format) {
        if (options.output != kStandardOutput) {
            file_.emplace(target, options.output);
            fd_ = dup(file_->fd());
        } else if (format.raw) {
            fd_ = dup(STDOUT_FILENO);
        } else {
            scratch_.reset(std::tmpfile());
            if (scratch_ == nullptr)
                throw RenderError(std::string("cannot write to standard output: ") + std::strerror(errno));
            fd_ = dup(fileno(scratch_.get()));
        }
        if (fd_ < 0) throw RenderError("cannot write " + quoteName(options.output) + ": " + std::strerror(errno));
    }

    // A descriptor of its own for the PCM writer to take over.
    int writerFd() const { return fd_; }

    // Once the writer has finished: the file in place, or the scratch copied out.
    void commit() {
        if (file_) file_->commit();
        if (scratch_) copyToStandardOutput(fileno(scratch_.get()));
    }

private:
    std::optional<OutputFile> file_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> scratch_{nullptr, std::fclose};
    int fd_ = -1;
};

class RenderJob {
public:
    explicit RenderJob(const RenderOptions& options)
        : options_(options), input_(options.input), shape_(checkedInfo(), options) {
        if (options.output != kStandardOutput) {
            target_ = resolveOutput(options.output);
            refuseSameFile(options.input, target_, options.output);
        }
        format_ = chooseOutputFormat(options.output, options.format, options.bits, shape_.channels, shape_.rate,
                                     options.lossy);
    }

    void run() {
        const SF_INFO& info = input_.info();
        RunReader reader(input_.get(), info, shape_, options_.input);
        OutputTarget output(options_, target_, format_);
        PcmWriter pcmWriter(output.writerFd(), format_, shape_.bits, shape_.channels, shape_.rate, shape_.run,
                            options_.output);
        RunWriter writer(pcmWriter, shape_);
        Progress progress(isatty(STDERR_FILENO) && !options_.quiet, shape_.frames);

        if (shape_.fitsOneThread())
            runHere(reader, writer, progress);
        else
            runThreaded(reader, writer, progress);

        // Some decoders (FLAC's, for one) stop at damage without reporting
        // an error; a result that silently lacks the rest would be a failure
        // passed off as success. MPEG lengths can be estimates, so there it
        // is a note.
        char counts[96] = "";
        if (shape_.knownLength && reader.fromInput() < info.frames) {
            std::snprintf(counts, sizeof counts, "ends after %lld of the %lld frames it announces",
                          static_cast<long long>(reader.fromInput()), static_cast<long long>(info.frames));
            if ((info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG)
                throw RenderError("cannot read " + quoteName(options_.input) + ": it " + counts +
                                  " (damaged or cut short?)");
        }

        pcmWriter.finish();
        output.commit();
        progress.finish();

        tellAfterwards(reader.fromInput(), counts);
    }

private:
    const SF_INFO& checkedInfo() const {
        const SF_INFO& info = input_.info();
        if (info.channels > kMaxChannels)
            throw RenderError(quoteName(options_.input) + " has " + std::to_string(info.channels) +
                              " channels; the plug-in takes at most " + std::to_string(kMaxChannels) +
                              " (mono, stereo, or up to 7.1)");
        if (info.channels < 1)
            throw RenderError("cannot read " + quoteName(options_.input) + ": it has no channels");
        return info;
    }

    // Warnings and notes only once the output is there, so that a failure
    // stays one line; --quiet keeps the notes back, not the warnings about
    // the input itself.
    void tellAfterwards(sf_count_t fromInput, const char* counts) const {
        const SF_INFO& info = input_.info();
        const std::string name = quoteName(options_.input);
        const bool designable = info.samplerate >= kLowestMatchedRate && info.samplerate <= kHighestMatchedRate;
        if (!designable)
            std::fprintf(stderr,
                         "sonivex-render: warning: %s says its rate is %d Hz, outside the %d to %d Hz the "
                         "filters can be designed for; they keep their %d Hz design, so the result will not "
                         "sound as meant\n",
                         name.c_str(), info.samplerate, kLowestMatchedRate, kHighestMatchedRate, kFixedDesignRate);
        const int major = info.format & SF_FORMAT_TYPEMASK;
        if (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX) {
            const std::optional<long long> declared = declaredWavFrames(options_.input);
            if (declared && *declared > fromInput)
                std::fprintf(stderr,
                             "sonivex-render: warning: %s is cut short: %lld of the %lld frames its header "
                             "declares were read, and rendered\n",
                             name.c_str(), static_cast<long long>(fromInput), *declared);
        }
        if (options_.quiet) return;
        if (designable && info.samplerate != kFixedDesignRate && !options_.matchRate)
            std::fprintf(stderr,
                         "sonivex-render: note: %s is %d Hz; the plug-in's filters are tuned for "
                         "44100 Hz whatever the rate, as in the player (--match-rate tunes them)\n",
                         name.c_str(), info.samplerate);
        if (counts[0] != '\0') std::fprintf(stderr, "sonivex-render: note: %s %s\n", name.c_str(), counts);
    }

    // One run's buffer, one thread.
    void runHere(RunReader& reader, RunWriter& writer, Progress& progress) {
        StagePipeline stages(options_, shape_, false);
        Run r;
        r.pcm.resize(static_cast<size_t>(shape_.run) * shape_.frameBytes);
        sf_count_t done = 0;
        for (;;) {
            reader.fill(r);
            if (r.frames == 0) return;
            writer.take(*stages.process(&r));
            done += r.frames;
            progress.update(done);
        }
    }

    void runThreaded(RunReader& reader, RunWriter& writer, Progress& progress) {
        RunConveyor conveyor(reader, writer, shape_);
        StagePipeline stages(options_, shape_, usableCores() >= StageThreads::kCoresWanted);
        sf_count_t done = 0;
        // The run is the writer's once passed (and the reader's again after
        // that): its length is read before.
        const auto pass = [&](Run* finished) {
            if (finished == nullptr) return;
            done += finished->frames;
            conveyor.pass(finished);
            progress.update(done);
        };
        for (;;) {
            Run* r = conveyor.next();
            if (r == nullptr) break;
            if (r->frames == 0) {
                pass(stages.finish());
                conveyor.pass(r);
                break;
            }
            pass(stages.process(r));
        }
        conveyor.finish();
    }

    const RenderOptions& options_;
    InputFile input_;
    StreamShape shape_;
    fs::path target_;
    OutputFormat format_;
};

}  // namespace

void render(const RenderOptions& options) {
    if (options.bits != 8 && options.bits != 16 && options.bits != 24 && options.bits != 32)
        throw RenderError("host samples have 8, 16, 24 or 32 bits, not " + std::to_string(options.bits));
    // Binary PCM on a terminal is noise that can leave it in a strange
    // state; standard output must be a file or a pipe (gzip refuses the same way).
    if (options.output == kStandardOutput && isatty(STDOUT_FILENO))
        throw RenderError("standard output is a terminal: refusing to write audio to it; redirect it to a "
                          "file or a pipe (sonivex-render IN - | aplay), or name an OUTPUT file");
    RenderJob(options).run();
}

std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
    return text;
}

}  // namespace sonivex::render
