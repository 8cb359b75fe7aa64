#include "tools/render/render_job.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "engine/presets.h"
#include "engine/engine.h"
#include "tools/render/host_pcm.h"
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

// libsndfile's MPEG decoder tells stderr about every header it cannot make
// sense of; trying a file of noise must stay a one-line failure.
class DecoderNotesSilenced {
public:
    DecoderNotesSilenced() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    ~DecoderNotesSilenced() {
        std::fflush(stderr);
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    DecoderNotesSilenced(const DecoderNotesSilenced&) = delete;
    DecoderNotesSilenced& operator=(const DecoderNotesSilenced&) = delete;

private:
    int saved_ = -1;
};

class InputFile {
public:
    explicit InputFile(const std::string& name) {
        std::error_code ec;
        if (fs::is_directory(name, ec))
            throw RenderError("cannot read " + quoteName(name) + ": it is a folder");
        // libsndfile words a missing file as a "System error"; say it plainly.
        if (!fs::exists(name, ec))
            throw RenderError("cannot read " + quoteName(name) + ": " +
                              (ec ? ec.message() : "no such file"));
        {
            const DecoderNotesSilenced quiet;
            file_ = sf_open(name.c_str(), SFM_READ, &info_);
        }
        if (file_ == nullptr) throw RenderError("cannot read " + quoteName(name) + ": " + whyNot());
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile() { sf_close(file_); }

    SNDFILE* get() const { return file_; }
    const SF_INFO& info() const { return info_; }

private:
    // A system error (permissions, say) is libsndfile's to tell; anything
    // else means the bytes are not audio it can read. Its own texts for that
    // case can mislead: bytes that look like the start of an MPEG stream
    // fail as "not a regular file (possibly a pipe?)".
    static std::string whyNot() {
        const int error = sf_error(nullptr);
        const std::string text = oneLine(sf_strerror(nullptr));
        if (error == SF_ERR_SYSTEM) return text;
        const std::string what = "it is not an audio file that can be read";
        if (error == SF_ERR_UNRECOGNISED_FORMAT || error == SF_ERR_MALFORMED_FILE ||
            error == SF_ERR_UNSUPPORTED_ENCODING)
            return what + " (" + text + ")";
        return what;
    }

    SNDFILE* file_ = nullptr;
    SF_INFO info_{};
};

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

}  // namespace

void render(const RenderOptions& options) {
    InputFile input(options.input);
    const SF_INFO& info = input.info();
    if (info.channels > kMaxChannels)
        throw RenderError(quoteName(options.input) + " has " + std::to_string(info.channels) +
                          " channels; the plug-in takes at most " + std::to_string(kMaxChannels) +
                          " (mono, stereo, or up to 7.1)");
    if (info.channels < 1)
        throw RenderError("cannot read " + quoteName(options.input) + ": it has no channels");

    const bool toStandardOutput = options.output == kStandardOutput;
    fs::path target;
    if (!toStandardOutput) {
        target = resolveOutput(options.output);
        refuseSameFile(options.input, target, options.output);
    }
    const OutputFormat format = chooseOutputFormat(options.output, options.format, options.bits,
                                                   info.channels, info.samplerate);

    // With --align the stream is the input followed by the pipeline's
    // latency in silence, and the same number of frames is dropped from the
    // front of what comes back. Bypassed audio comes back at once: there is
    // no latency to take away, and taking it would cut off the input's start.
    // --limit plays the stream the way a host does, limiter on; bypassed
    // audio is untouched either way.
    std::optional<LimitedEngine> limited;
    if (options.limit && !options.bypass) limited.emplace(options, info.channels, info.samplerate);
    const sf_count_t latency =
        options.align && !options.bypass ? (limited ? limited->latency() : kPipelineLatencyFrames) : 0;
    const bool knownLength = info.frames >= 0 && info.frames < SF_COUNT_MAX - latency;

    const int channels = info.channels;
    const int bits = options.bits;
    // No buffer larger than the whole stream: a huge --block on a short file
    // costs nothing. The output does not depend on how the stream is split.
    const int block = knownLength ? static_cast<int>(std::clamp<sf_count_t>(
                                        info.frames + latency, 1, options.blockFrames))
                                  : options.blockFrames;
    // The file is read and written in runs of whole blocks, about kRunFrames
    // long, so that a small --block costs no more system calls than a large
    // one; the engine still gets exactly the --block pieces a player hands it.
    sf_count_t blocksPerRun = std::max(1, kRunFrames / block);
    if (knownLength) blocksPerRun = std::clamp<sf_count_t>((info.frames + latency + block - 1) / block, 1, blocksPerRun);
    const int run = static_cast<int>(block * blocksPerRun);
    const size_t frameBytes = static_cast<size_t>(bits / 8) * static_cast<size_t>(channels);

    auto engine = std::make_unique<Engine>();
    // Exactly what the panel's sliders do, once, before the first block.
    for (int i = 0; i < kParameterCount; ++i)
        engine->setParameter(i, options.parameters[i].value_or(kPresets[options.preset][i]));
    engine->setBypass(options.bypass);
    engine->setMatchRate(options.matchRate);

    HostPcmReader reader(input.get(), info, bits, run);

    // Where the writer writes: the output file, standard output itself for
    // raw PCM, or for a container on standard output an unnamed scratch
    // file, copied out once complete (a container's header is finished
    // last, which a pipe cannot take).
    std::optional<OutputFile> out;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> scratch(nullptr, std::fclose);
    int writerFd = -1;
    if (!toStandardOutput) {
        out.emplace(target, options.output);
        writerFd = dup(out->fd());
    } else if (format.raw) {
        writerFd = dup(STDOUT_FILENO);
    } else {
        scratch.reset(std::tmpfile());
        if (scratch == nullptr) throw RenderError(std::string("cannot write to standard output: ") + std::strerror(errno));
        writerFd = dup(fileno(scratch.get()));
    }
    if (writerFd < 0) throw RenderError("cannot write " + quoteName(options.output) + ": " + std::strerror(errno));
    PcmWriter writer(writerFd, format, bits, channels, info.samplerate, run, options.output);

    Progress progress(isatty(STDERR_FILENO) && !options.quiet,
                      knownLength ? info.frames + latency : 0);

    // Decoding and writing run on threads of their own while the engine
    // works on the runs between them: four runs in flight (one being read,
    // one written, two in the stages), whatever the file's length.
    constexpr int kRunsInFlight = 4;
    Run runs[kRunsInFlight];
    RunQueue empty, filled, processed;
    for (Run& r : runs) {
        r.pcm.resize(static_cast<size_t>(run) * frameBytes);
        empty.push(&r);
    }
    Failure failure;
    const auto stopAll = [&] {
        empty.close();
        filled.close();
        processed.close();
    };

    sf_count_t fromInput = 0;
    std::thread readerThread([&] {
        try {
            sf_count_t silenceLeft = latency;
            bool inputEnded = false;
            for (;;) {
                Run* r = empty.pop();
                if (r == nullptr) return;
                int frames = 0;
                if (!inputEnded) {
                    try {
                        frames = reader.read(r->pcm.data(), run);
                    } catch (const RenderError& e) {
                        throw RenderError("cannot read " + quoteName(options.input) + ": " + e.what());
                    }
                    inputEnded = frames < run;
                    fromInput += frames;
                }
                if (frames < run && silenceLeft > 0) {
                    const int pad = static_cast<int>(std::min<sf_count_t>(run - frames, silenceLeft));
                    fillSilence(r->pcm.data() + static_cast<size_t>(frames) * frameBytes,
                                static_cast<size_t>(pad) * static_cast<size_t>(channels), bits);
                    frames += pad;
                    silenceLeft -= pad;
                }
                r->frames = frames;
                filled.push(r);
                if (frames == 0) return;
            }
        } catch (const std::exception& e) {
            failure.set(e.what());
            stopAll();
        }
    });
    std::thread writerThread([&] {
        try {
            sf_count_t dropLeft = latency;
            for (;;) {
                Run* r = processed.pop();
                if (r == nullptr || r->frames == 0) return;
                const int frames = r->frames;
                const int drop = static_cast<int>(std::min<sf_count_t>(frames, dropLeft));
                dropLeft -= drop;
                if (frames > drop) writer.write(r->pcm.data() + static_cast<size_t>(drop) * frameBytes, frames - drop);
                empty.push(r);
            }
        } catch (const std::exception& e) {
            failure.set(e.what());
            stopAll();
        }
    });
    // However this thread leaves, the others are stopped and joined first.
    struct Joiner {
        std::thread& a;
        std::thread& b;
        const std::function<void()>& stop;
        bool finished = false;
        ~Joiner() {
            if (!finished) stop();
            if (a.joinable()) a.join();
            if (b.joinable()) b.join();
        }
    };
    const std::function<void()> stopFunction = stopAll;
    Joiner joiner{readerThread, writerThread, stopFunction};

    // With a core for each stage, the three stages work on different chunks
    // at once; the bytes are the same either way.
    std::optional<StageThreads> stages;
    if (!limited && StageThreads::worthwhile() && engine->prepareDirect(bits, channels, info.samplerate))
        stages.emplace(*engine, bits, channels, info.samplerate, run);

    sf_count_t done = 0;
    for (;;) {
        Run* r = filled.pop();
        if (r == nullptr) break;
        const int frames = r->frames;
        if (frames > 0 && stages) {
            // The stages behind are still on this run when the one before it
            // comes back finished.
            if (void* finished = stages->handOver(r->pcm.data(), frames, block, r)) {
                processed.push(static_cast<Run*>(finished));
                done += static_cast<Run*>(finished)->frames;
                progress.update(done);
            }
            continue;
        }
        if (stages) {
            if (void* finished = stages->finish()) {
                processed.push(static_cast<Run*>(finished));
                done += static_cast<Run*>(finished)->frames;
            }
        }
        for (int at = 0; at < frames; at += block) {
            unsigned char* pcm = r->pcm.data() + static_cast<size_t>(at) * frameBytes;
            if (limited)
                limited->process(pcm, std::min(block, frames - at));
            else
                engine->process(pcm, std::min(block, frames - at), bits, channels, info.samplerate);
        }
        processed.push(r);
        if (frames == 0) break;
        done += frames;
        progress.update(done);
    }
    // A normal end lets both threads finish their last run; a failure has
    // closed the queues already.
    joiner.finished = true;
    readerThread.join();
    writerThread.join();
    failure.rethrow();

    // Some decoders (FLAC's, for one) stop at damage without reporting an
    // error; a result that silently lacks the rest would be a failure passed
    // off as success. MPEG lengths can be estimates, so there it is a note.
    char counts[96] = "";
    if (knownLength && fromInput < info.frames) {
        std::snprintf(counts, sizeof counts, "ends after %lld of the %lld frames it announces",
                      static_cast<long long>(fromInput), static_cast<long long>(info.frames));
        if ((info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_MPEG)
            throw RenderError("cannot read " + quoteName(options.input) + ": it " + counts +
                              " (damaged or cut short?)");
    }

    writer.finish();
    if (out) out->commit();
    if (scratch) copyToStandardOutput(fileno(scratch.get()));
    progress.finish();

    // Notes only once the output is there, so that a failure stays one line.
    if (options.quiet) return;
    if (info.samplerate != 44100 && !options.matchRate)
        std::fprintf(stderr,
                     "sonivex-render: note: %s is %d Hz; the plug-in's filters are tuned for "
                     "44100 Hz whatever the rate, as in the player (--match-rate tunes them)\n",
                     quoteName(options.input).c_str(), info.samplerate);
    if (counts[0] != '\0')
        std::fprintf(stderr, "sonivex-render: note: %s %s\n", quoteName(options.input).c_str(),
                     counts);
}

std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r') c = ' ';
    while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
    return text;
}

}  // namespace sonivex::render
