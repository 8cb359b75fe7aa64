#include "tools/render/render_job.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "engine/presets.h"
#include "engine/engine.h"
#include "tools/render/host_pcm.h"
#include "tools/render/output_file.h"
#include "tools/render/pcm_writer.h"
#include "tools/render/render_error.h"

namespace sonivex::render {
namespace {

// Host PCM is little-endian; the pipeline reads and writes it in the
// machine's order.
static_assert(std::endian::native == std::endian::little, "the host PCM format is little-endian");

namespace fs = std::filesystem;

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
        file_ = sf_open(name.c_str(), SFM_READ, &info_);
        if (file_ == nullptr)
            throw RenderError("cannot read " + quoteName(name) + ": " +
                              oneLine(sf_strerror(nullptr)));
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile() { sf_close(file_); }

    SNDFILE* get() const { return file_; }
    const SF_INFO& info() const { return info_; }

private:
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
    if (fs::is_directory(target, ec))
        throw RenderError("cannot write " + quoteName(output) + ": it is a folder");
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

void fillSilence(unsigned char* pcm, size_t samples, int bits) {
    // 8-bit host samples are unsigned around 128; 16-bit zero and float +0.0
    // are all-zero bytes.
    if (bits == 8)
        std::memset(pcm, 128, samples);
    else
        std::memset(pcm, 0, samples * static_cast<size_t>(bits / 8));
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

    const fs::path target = resolveOutput(options.output);
    refuseSameFile(options.input, target, options.output);
    const OutputFormat format =
        chooseOutputFormat(options.output, options.bits, info.channels, info.samplerate);

    const int channels = info.channels;
    const int bits = options.bits;
    const int block = options.blockFrames;
    const size_t frameBytes = static_cast<size_t>(bits / 8) * static_cast<size_t>(channels);

    auto engine = std::make_unique<Engine>();
    // Exactly what the panel's sliders do, once, before the first block.
    for (int i = 0; i < kParameterCount; ++i)
        engine->setParameter(i, options.parameters[i].value_or(kPresets[options.preset][i]));
    engine->setBypass(options.bypass);
    engine->setMatchRate(options.matchRate);

    HostPcmReader reader(input.get(), info, bits, block);
    std::vector<unsigned char> pcm(static_cast<size_t>(block) * frameBytes);

    OutputFile out(target, options.output);
    const int fd = out.fd();
    out.releaseFd();
    PcmWriter writer(fd, format, bits, channels, info.samplerate, block, options.output);

    // With --align the stream is the input followed by the pipeline's
    // latency in silence, and the same number of frames is dropped from the
    // front of what comes back. Bypassed audio comes back at once: there is
    // no latency to take away, and taking it would cut off the input's start.
    const sf_count_t latency = options.align && !options.bypass ? kPipelineLatencyFrames : 0;
    sf_count_t silenceLeft = latency;
    sf_count_t dropLeft = latency;
    const bool knownLength = info.frames >= 0 && info.frames < SF_COUNT_MAX - latency;
    Progress progress(isatty(STDERR_FILENO) && !options.quiet,
                      knownLength ? info.frames + latency : 0);

    sf_count_t done = 0, fromInput = 0;
    bool inputEnded = false;
    for (;;) {
        int frames = 0;
        if (!inputEnded) {
            try {
                frames = reader.read(pcm.data(), block);
            } catch (const RenderError& e) {
                throw RenderError("cannot read " + quoteName(options.input) + ": " + e.what());
            }
            inputEnded = frames < block;
            fromInput += frames;
        }
        if (frames < block && silenceLeft > 0) {
            const int pad = static_cast<int>(std::min<sf_count_t>(block - frames, silenceLeft));
            fillSilence(pcm.data() + static_cast<size_t>(frames) * frameBytes,
                        static_cast<size_t>(pad) * static_cast<size_t>(channels), bits);
            frames += pad;
            silenceLeft -= pad;
        }
        if (frames == 0) break;

        engine->process(pcm.data(), frames, bits, channels, info.samplerate);

        const int drop = static_cast<int>(std::min<sf_count_t>(frames, dropLeft));
        dropLeft -= drop;
        if (frames > drop)
            writer.write(pcm.data() + static_cast<size_t>(drop) * frameBytes, frames - drop);
        done += frames;
        progress.update(done);
    }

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
    out.commit();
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
