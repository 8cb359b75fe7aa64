// sonivex-url-catcher: stands in for the web browser while the about box is
// tested. The test makes it the prefix's handler for http addresses; every
// launch appends its address, one line, to the file named by
// SONIVEX_URL_LOG, which the launching test sets and inherits to it.
//
// Several launches can run at once (a double click starts two). The C
// runtime's append mode seeks to the end and then writes, so two of them
// could write over each other's line; the file is therefore opened without
// sharing, and a launch that finds it held waits its turn.
#include <windows.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    const char* log = std::getenv("SONIVEX_URL_LOG");
    if (log == nullptr) return 2;
    const std::string line = std::string(argc > 1 ? argv[1] : "") + "\n";
    HANDLE file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        file = CreateFileA(log, FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_SHARING_VIOLATION) break;
        Sleep(10);
    }
    if (file == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    const BOOL closed = CloseHandle(file);
    return ok && closed && written == line.size() ? 0 : 1;
}
