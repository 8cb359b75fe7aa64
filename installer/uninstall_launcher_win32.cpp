// "Uninstall Sonivex.exe", what Add or Remove Programs and administrators'
// scripts start. The uninstaller proper, which the installer writes beside
// it, is an NSIS uninstaller: started without _?= it hands over to a copy of
// itself in the temp folder and exits with 0 at once, before anything is
// removed and whatever then goes wrong. This program runs such a copy
// itself, with _?= naming the install folder, waits for it and exits with
// its exit code, so that a silent uninstall returns when it is done and says
// how it went.
//
// It is a plain program rather than an NSIS one because its own file must
// leave the install folder while it waits: a running program's file cannot
// be deleted, but it can be moved, and the uninstaller moves it into the
// temporary folder it runs from. An NSIS program keeps its own file open
// without sharing deletion, which forbids the move as well.
#include <windows.h>

#include <string>

namespace {

// The uninstaller's own code for a run that could not start.
constexpr DWORD kExitAborted = 2;

// The uninstaller proper, in the same folder as this program.
constexpr wchar_t kUninstallerCore[] = SONIVEX_UNINSTALLER_CORE;
// The name of the copy it runs from; the uninstaller moves this program in
// beside it under this program's own name.
constexpr wchar_t kCopyName[] = L"Un.exe";
// How long the temporary copy's removal is retried, at most.
constexpr int kCleanUpAttempts = 20;
constexpr DWORD kCleanUpPauseMs = 25;

std::wstring ownPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring folderOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// The arguments after the program's name, which is quoted or ends at the
// first space, as NSIS reads its own command line.
std::wstring argumentsOf(const wchar_t* commandLine) {
    const wchar_t* p = commandLine;
    if (*p == L'"') {
        ++p;
        while (*p != L'\0' && *p != L'"') ++p;
        if (*p == L'"') ++p;
    } else {
        while (*p != L'\0' && *p != L' ' && *p != L'\t') ++p;
    }
    while (*p == L' ' || *p == L'\t') ++p;
    return p;
}

bool silent(const std::wstring& arguments) {
    const std::wstring padded = L" " + arguments + L" ";
    return padded.find(L" /S ") != std::wstring::npos;
}

void tell(const std::wstring& arguments, const std::wstring& text) {
    if (!silent(arguments)) MessageBoxW(nullptr, text.c_str(), L"Sonivex 1.1 for Winamp Uninstall", MB_OK | MB_ICONSTOP);
}

// A new, empty folder in the temp folder, or "" when none can be made.
std::wstring newTemporaryFolder() {
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    if (n == 0 || n > MAX_PATH) return {};
    wchar_t name[MAX_PATH] = {};
    // GetTempFileName makes a file of a name nobody else has; the folder
    // takes its place.
    if (GetTempFileNameW(temp, L"snv", 0, name) == 0) return {};
    DeleteFileW(name);
    if (!CreateDirectoryW(name, nullptr)) return {};
    return name;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    std::wstring arguments = argumentsOf(GetCommandLineW());
    // The install folder is this program's own, unless a script names it
    // with _?= as it would for any NSIS uninstaller (last, unquoted).
    std::wstring folder = folderOf(ownPath());
    const std::wstring padded = L" " + arguments;
    const std::size_t given = padded.rfind(L" _?=");
    if (given != std::wstring::npos) {
        folder = padded.substr(given + 4);
        arguments = given == 0 ? std::wstring() : padded.substr(1, given - 1);
    }
    if (folder.empty()) {
        tell(arguments, L"The uninstaller cannot find its own folder; nothing was removed.");
        return static_cast<int>(kExitAborted);
    }

    const std::wstring temporary = newTemporaryFolder();
    if (temporary.empty()) {
        tell(arguments, L"The uninstaller cannot create a folder in the temporary folder; nothing was removed.");
        return static_cast<int>(kExitAborted);
    }
    // Not the install folder: a folder that is some program's current
    // directory cannot be removed.
    SetCurrentDirectoryW(temporary.c_str());
    const std::wstring copy = temporary + L"\\" + kCopyName;
    const std::wstring core = folder + L"\\" + kUninstallerCore;
    if (!CopyFileW(core.c_str(), copy.c_str(), TRUE)) {
        RemoveDirectoryW(temporary.c_str());
        tell(arguments, core + L" is missing or cannot be read; nothing was removed.");
        return static_cast<int>(kExitAborted);
    }

    std::wstring commandLine = L"\"" + copy + L"\" ";
    if (!arguments.empty()) commandLine += arguments + L" ";
    commandLine += L"_?=" + folder;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    DWORD code = kExitAborted;
    if (CreateProcessW(copy.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, temporary.c_str(),
                       &startup, &process)) {
        CloseHandle(process.hThread);
        WaitForSingleObject(process.hProcess, INFINITE);
        if (!GetExitCodeProcess(process.hProcess, &code)) code = kExitAborted;
        CloseHandle(process.hProcess);
    } else {
        tell(arguments, L"The uninstaller cannot be started; nothing was removed.");
    }

    // The copy's file is let go of a moment after its process has ended.
    // When the uninstall went through, this program's own file is in the
    // folder too and keeps it until this program has ended.
    SetCurrentDirectoryW(folderOf(temporary).c_str());  // nor this one, to be removed now
    const std::wstring self = ownPath();
    const std::wstring movedHere = temporary + self.substr(folderOf(self).size());
    const auto there = [](const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; };
    for (int attempt = 0; attempt < kCleanUpAttempts; ++attempt) {
        DeleteFileW(copy.c_str());
        if (RemoveDirectoryW(temporary.c_str())) break;
        if (!there(copy) && there(movedHere)) break;
        Sleep(kCleanUpPauseMs);
    }
    return static_cast<int>(code);
}
