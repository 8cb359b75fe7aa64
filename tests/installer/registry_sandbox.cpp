/*
 * Moves subtrees of HKEY_CURRENT_USER aside and back by copying them recursively and deleting the
 * source. The constructor copies each existing key below a backup key named after the process and
 * only then deletes the original, so a copy that throws leaves that original in place. The
 * destructor clears what the test left and copies the backups back. saved_ links the two halves,
 * with an empty backup path marking a key that was absent.
 */
#include "tests/installer/registry_sandbox.h"

#include <exception>
#include <stdexcept>

namespace sonivex::test {
namespace {

// Test runs that share the prefix at the same time keep apart by process id.
const std::wstring kBackupRoot = L"Software\\Sonivex test backups";

std::string narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

// False stands for any failure, not just a missing key. On true the caller owns the handle and
// must close it.
bool open(const std::wstring& key, HKEY& handle) {
    return RegOpenKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, KEY_ALL_ACCESS, &handle) == ERROR_SUCCESS;
}

// Names are gathered before anyone acts on them, because deleting subkeys during an enumeration
// shifts the indexes.
std::vector<std::wstring> subkeysOf(HKEY handle) {
    std::vector<std::wstring> names;
    for (DWORD i = 0;; ++i) {
        // Key names have at most 255 characters, which leaves room for the terminator. The length
        // is set anew each round because the call overwrites it.
        wchar_t name[256];
        DWORD length = 256;
        if (RegEnumKeyExW(handle, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    return names;
}

// Copies every value and subkey of HKCU\`from` into HKCU\`to`.
void copyTree(const std::wstring& from, const std::wstring& to) {
    HKEY source;
    if (!open(from, source)) throw std::runtime_error("cannot open " + narrow(from));
    HKEY target;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, to.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &target, nullptr) !=
        ERROR_SUCCESS) {
        RegCloseKey(source);
        throw std::runtime_error("cannot create " + narrow(to));
    }
    DWORD longestName = 0;
    DWORD largestData = 0;
    RegQueryInfoKeyW(source, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longestName, &largestData,
                     nullptr, nullptr);
    // The reported longest name leaves out the terminator: 10 characters need 11. The extra data
    // byte keeps that buffer from being empty.
    std::vector<wchar_t> name(longestName + 1);
    std::vector<BYTE> data(largestData + 1);
    for (DWORD i = 0;; ++i) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD size = static_cast<DWORD>(data.size());
        DWORD type = 0;
        if (RegEnumValueW(source, i, name.data(), &nameLength, nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
            break;
        RegSetValueExW(target, name.data(), 0, type, data.data(), size);
    }
    // Both handles are closed before the recursion, so a deep tree does not pile up open keys.
    const std::vector<std::wstring> subkeys = subkeysOf(source);
    RegCloseKey(source);
    RegCloseKey(target);
    for (const std::wstring& name : subkeys) copyTree(from + L"\\" + name, to + L"\\" + name);
}

}  // namespace

// RegDeleteKeyW refuses a key that has subkeys, so the deepest go first: for a\b\c the order is c,
// b, a.
void deleteKeyTree(const std::wstring& key) {
    HKEY handle;
    if (!open(key, handle)) return;
    const std::vector<std::wstring> subkeys = subkeysOf(handle);
    RegCloseKey(handle);
    for (const std::wstring& name : subkeys) deleteKeyTree(key + L"\\" + name);
    RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
}

RegistrySandbox::RegistrySandbox(std::vector<std::wstring> keys) {
    const std::wstring backups = kBackupRoot + L"\\" + std::to_wstring(GetCurrentProcessId());
    // copyTree merges into an existing key, so leftovers under a reused process id would end up in
    // the restored keys.
    deleteKeyTree(backups);
    for (size_t i = 0; i < keys.size(); ++i) {
        Saved saved{keys[i], {}};
        HKEY handle;
        if (open(keys[i], handle)) {
            RegCloseKey(handle);
            saved.backup = backups + L"\\" + std::to_wstring(i);
            copyTree(keys[i], saved.backup);
            deleteKeyTree(keys[i]);
        }
        // Absent keys are recorded too, so that the destructor removes them if the test creates
        // them.
        saved_.push_back(saved);
    }
}

RegistrySandbox::~RegistrySandbox() {
    for (const Saved& saved : saved_) {
        deleteKeyTree(saved.key);
        try {
            if (!saved.backup.empty()) copyTree(saved.backup, saved.key);
        } catch (const std::exception&) {
            // The backup stays where it is, for someone to put back by hand.
            return;
        }
    }
    deleteKeyTree(kBackupRoot + L"\\" + std::to_wstring(GetCurrentProcessId()));
    // The root goes once no other run keeps a backup in it.
    RegDeleteKeyW(HKEY_CURRENT_USER, kBackupRoot.c_str());
}

}  // namespace sonivex::test
