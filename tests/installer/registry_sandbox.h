// Keys of the current user's registry that a test may change freely: moved
// aside (with everything below them) when the sandbox is made, and put back
// as they were when it goes, whatever the test did to them meanwhile. The
// Wine prefix is shared with other test programs, which must find these
// keys as they left them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace sonivex::test {

class RegistrySandbox {
public:
    // `keys`: paths under HKEY_CURRENT_USER, none inside another.
    explicit RegistrySandbox(std::vector<std::wstring> keys);
    RegistrySandbox(const RegistrySandbox&) = delete;
    RegistrySandbox& operator=(const RegistrySandbox&) = delete;
    ~RegistrySandbox();

private:
    struct Saved {
        std::wstring key;
        std::wstring backup;  // empty: the key did not exist
    };
    std::vector<Saved> saved_;
};

// Deletes HKCU\`key` and everything below it; a missing key is fine.
void deleteKeyTree(const std::wstring& key);

}  // namespace sonivex::test
