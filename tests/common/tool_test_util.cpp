/*
 * Starts programs in a child process and converts between host PCM bytes and audio files through
 * libsndfile. Integer samples pass through libsndfile's int convention, with the sample in the top
 * bits of 32, so writeHostFile and readHostFile undo each other's scaling. musicPcm makes
 * repeatable input for these helpers. pipelineOutput runs such input through a fresh Engine in
 * blocks and returns the processed bytes in the input's own format, ready for a byte comparison.
 */
#include "tests/common/tool_test_util.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "engine/engine.h"

namespace sonivex::tooltest {

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Throws when libsndfile refuses the format, so a fixture that cannot be made stops the test at
// its cause. The caller owns the handle and has to sf_close it.
SNDFILE* openForWrite(const std::string& path, int format, int channels, int rate) {
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = rate;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr) throw std::runtime_error("fixture " + path + ": " + sf_strerror(nullptr));
    return f;
}

}  // namespace

RunResult run(const std::string& program, const std::vector<std::string>& args,
              long fileSizeLimit) {
    // Removed with both capture files when run returns, so their contents are copied into the
    // result first. Files also spare the parent from draining pipes: a child with much output
    // never blocks while waitpid waits for it.
    TempDir capture;
    const std::string outPath = capture.file("stdout"), errPath = capture.file("stderr");
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        if (fileSizeLimit > 0) {
            // Ignored, SIGXFSZ turns into a plain EFBIG from write().
            signal(SIGXFSZ, SIG_IGN);
            // Soft and hard limit are equal, and the limit outlives execv, so an unprivileged
            // program cannot raise it again.
            const rlimit limit{static_cast<rlim_t>(fileSizeLimit),
                               static_cast<rlim_t>(fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails, so a program that cannot be started shows up as exit code
        // 127. _exit keeps the child from running the test process's exit handlers or flushing its
        // copied stdio buffers.
        _exit(127);
    }
    RunResult result;
    int status = 0;
    // The wait comes before the reading: the program has then written all it is going to write.
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.out = slurp(outPath);
    result.err = slurp(errPath);
    return result;
}

Bytes readBytes(const std::string& path) {
    const std::string s = slurp(path);
    return Bytes(s.begin(), s.end());
}

void writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void writeIntFile(const std::string& path, int format, int channels, int rate,
                  const std::vector<int>& samples) {
    SNDFILE* f = openForWrite(path, format, channels, rate);
    // sf_writef_int counts frames, not samples: 6 samples in 2 channels are 3 frames.
    sf_writef_int(f, samples.data(), static_cast<sf_count_t>(samples.size() / channels));
    sf_close(f);
}

void writeFloatFile(const std::string& path, int format, int channels, int rate,
                    const std::vector<float>& samples) {
    SNDFILE* f = openForWrite(path, format, channels, rate);
    sf_writef_float(f, samples.data(), static_cast<sf_count_t>(samples.size() / channels));
    sf_close(f);
}

void writeHostFile(const std::string& path, int majorFormat, int bits, int channels, int rate,
                   const Bytes& pcm) {
    // Samples over all channels, not frames.
    const size_t n = pcm.size() / static_cast<size_t>(bits / 8);
    if (bits == 32) {
        std::vector<float> f(n);
        std::memcpy(f.data(), pcm.data(), pcm.size());
        writeFloatFile(path, majorFormat | SF_FORMAT_FLOAT, channels, rate, f);
        return;
    }
    std::vector<int> v(n);
    for (size_t i = 0; i < n; ++i) {
        if (bits == 8) {
            // Unsigned bytes are centred on 128: 0 becomes -2147483648, 128 becomes 0 and 255
            // becomes 2130706432. Multiplying avoids shifting a negative number.
            v[i] = (static_cast<int>(pcm[i]) - 128) * (1 << 24);
        } else if (bits == 24) {
            const unsigned char* p = pcm.data() + 3 * i;
            // Little-endian bytes go into the upper three bytes of the int, which puts the sign
            // bit in place: FF FF FF (-1) becomes 0xFFFFFF00, or -256.
            v[i] = static_cast<int>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                    static_cast<uint32_t>(p[2]) << 24);
        } else {
            int16_t s;
            std::memcpy(&s, pcm.data() + 2 * i, 2);
            v[i] = s * (1 << 16);
        }
    }
    // WAV stores 8-bit samples unsigned, other containers get the signed subtype. The ints in v
    // suit both, as libsndfile converts them.
    const int subtype = bits == 24                     ? SF_FORMAT_PCM_24
                        : bits == 16                   ? SF_FORMAT_PCM_16
                        : majorFormat == SF_FORMAT_WAV ? SF_FORMAT_PCM_U8
                                                       : SF_FORMAT_PCM_S8;
    writeIntFile(path, majorFormat | subtype, channels, rate, v);
}

HostFile readHostFile(const std::string& path, int bits) {
    HostFile file;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &file.info);
    if (f == nullptr)
        throw std::runtime_error("cannot read back " + path + ": " + sf_strerror(nullptr));
    const size_t n =
        static_cast<size_t>(file.info.frames) * static_cast<size_t>(file.info.channels);
    file.pcm.resize(n * static_cast<size_t>(bits / 8));
    if (bits == 32) {
        std::vector<float> v(n);
        sf_readf_float(f, v.data(), file.info.frames);
        std::memcpy(file.pcm.data(), v.data(), file.pcm.size());
    } else if (bits == 16) {
        std::vector<short> v(n);
        sf_readf_short(f, v.data(), file.info.frames);
        std::memcpy(file.pcm.data(), v.data(), file.pcm.size());
    } else if (bits == 24) {
        std::vector<int> v(n);
        sf_readf_int(f, v.data(), file.info.frames);
        // Takes the upper three bytes, lowest first, the reverse of writeHostFile: 0xFFFFFF00
        // gives FF FF FF again.
        for (size_t i = 0; i < n; ++i)
            for (int b = 0; b < 3; ++b)
                file.pcm[3 * i + b] = static_cast<unsigned char>(static_cast<uint32_t>(v[i]) >> (8 * (b + 1)));
    } else {
        std::vector<int> v(n);
        sf_readf_int(f, v.data(), file.info.frames);
        // The shift keeps the sign and 128 moves the range back to unsigned: -2147483648 becomes
        // -128, then 0.
        for (size_t i = 0; i < n; ++i) file.pcm[i] = static_cast<unsigned char>((v[i] >> 24) + 128);
    }
    sf_close(f);
    return file;
}

Bytes musicPcm(int bits, int channels, int frames, uint32_t seed) {
    const size_t n = static_cast<size_t>(frames) * static_cast<size_t>(channels);
    Bytes pcm(n * static_cast<size_t>(bits / 8));
    uint32_t state = seed;
    for (size_t i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps at 32 bits, so one seed gives the same noise on every run. The
        // upper 24 bits are then scaled to -1 up to just below 1.
        state = state * 1664525u + 1013904223u;
        const double noise = static_cast<double>(state >> 8) / 8388608.0 - 1.0;
        // The samples of one frame share one time. It is counted at 44100 frames a second whatever
        // rate the file gets, so the tones shift in pitch at other rates.
        const double t = static_cast<double>(i / static_cast<size_t>(channels)) / 44100.0;
        const double ch = static_cast<double>(i % static_cast<size_t>(channels));
        // Loud enough low and high content that every stage has work to do.
        const double x = 0.45 * std::sin(2 * 3.14159265358979 * (60 + 20 * ch) * t) +
                         0.2 * std::sin(2 * 3.14159265358979 * 3500 * t) + 0.1 * noise;
        // The three amplitudes add up to 0.75 at most, so no integer format overflows: 8-bit
        // samples stay within 95 of the centre, 128.
        if (bits == 8) {
            pcm[i] = static_cast<unsigned char>(128 + std::lround(x * 127));
        } else if (bits == 16) {
            const auto s = static_cast<int16_t>(std::lround(x * 32767));
            std::memcpy(pcm.data() + 2 * i, &s, 2);
        } else if (bits == 24) {
            const auto s = static_cast<uint32_t>(static_cast<int32_t>(std::lround(x * 8388607)));
            for (int b = 0; b < 3; ++b) pcm[3 * i + b] = static_cast<unsigned char>(s >> (8 * b));
        } else {
            const auto f = static_cast<float>(x);
            std::memcpy(pcm.data() + 4 * i, &f, 4);
        }
    }
    return pcm;
}

Bytes pipelineOutput(const Bytes& input, int bits, int channels, int rate, const Settings& settings,
                     int blockFrames, Stream stream) {
    const size_t frameBytes = static_cast<size_t>(bits / 8 * channels);
    Bytes pcm = input;
    // The extra silence pushes the last input frames out of the pipeline's delay. Silence is 128
    // in unsigned 8-bit and zero bytes in the other formats.
    pcm.resize(pcm.size() + kPipelineLatencyFrames * frameBytes, bits == 8 ? 128 : 0);
    auto pipeline = std::make_unique<Engine>();
    // The position in this array is the parameter's index for setParameter, so the order must
    // match the engine's parameter numbers.
    const float values[kParameterCount] = {settings.bass, settings.exciter, settings.stereo, settings.volume};
    for (int i = 0; i < kParameterCount; ++i) pipeline->setParameter(i, values[i]);
    pipeline->setBypass(settings.bypass);
    pipeline->setMatchRate(settings.matchRate);
    const int frames = static_cast<int>(pcm.size() / frameBytes);
    // blockFrames must be above 0 or the loop never advances. The last block may be short: 2500
    // frames in blocks of 1024 are processed as 1024, 1024 and 452.
    for (int at = 0; at < frames; at += blockFrames) {
        const int n = std::min(blockFrames, frames - at);
        // Processes in place: pcm holds the input before the call and the output after it.
        pipeline->process(pcm.data() + static_cast<size_t>(at) * frameBytes, n, bits,
                                channels, rate);
    }
    // Bypassed audio is not delayed: nothing to take off.
    if (stream == Stream::kAligned) {
        // Both branches leave exactly the input's length. Bypassed output loses the added silence
        // at its end, processed output the latency at its front.
        if (settings.bypass)
            pcm.resize(input.size());
        else
            pcm.erase(pcm.begin(), pcm.begin() + static_cast<long>(kPipelineLatencyFrames * frameBytes));
    }
    return pcm;
}

}  // namespace sonivex::tooltest
