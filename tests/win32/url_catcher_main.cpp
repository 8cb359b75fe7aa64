// sonivex-url-catcher: stands in for the web browser while the about box is
// tested. The test makes it the prefix's handler for http addresses; every
// launch appends its address, one line, to the file named by
// SONIVEX_URL_LOG, which the launching test sets and inherits to it.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const char* log = std::getenv("SONIVEX_URL_LOG");
    if (log == nullptr) return 2;
    std::FILE* f = std::fopen(log, "a");
    if (f == nullptr) return 1;
    std::fprintf(f, "%s\n", argc > 1 ? argv[1] : "");
    return std::fclose(f) == 0 ? 0 : 1;
}
