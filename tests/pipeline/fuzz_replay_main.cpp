// Runs a fuzz target over files given on the command line (or built-in seeds
// when none are), so the normal test suite exercises the same code paths
// without libFuzzer.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
    int runs = 0;
    for (int i = 1; i < argc; ++i) {
        std::ifstream f(argv[i], std::ios::binary);
        if (!f) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        ++runs;
    }
    if (runs == 0) {
        // Deterministic pseudo-random seeds covering every format selector.
        uint32_t state = 12345;
        for (int seed = 0; seed < 200; ++seed) {
            std::vector<uint8_t> bytes(64 + seed * 37);
            for (auto& b : bytes) {
                state = state * 1664525u + 1013904223u;
                b = static_cast<uint8_t>(state >> 24);
            }
            bytes[0] = static_cast<uint8_t>(seed);
            bytes[1] = static_cast<uint8_t>(seed / 6);
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            ++runs;
        }
    }
    std::printf("%d inputs ran cleanly\n", runs);
    return 0;
}
