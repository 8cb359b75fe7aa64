// The module's one factory, listing the stereo and the mono effect, and the
// entry points a host looks up by name.
#include <cstring>
#include <new>
#include <type_traits>

#include "vst3/plugin.h"
#include "vst3/utf16.h"

namespace sonivex::vst3 {
namespace {

constexpr const char* kVendor = "Kestrow Systems";
constexpr const char* kUrl = "http://www.kestrow-systems.example/";
constexpr const char* kEmail = "mailto:sonivex@kestrow-systems.example";
constexpr const char* kCategory = "Audio Module Class";
constexpr const char* kSubCategories = "Fx";
constexpr const char* kSdkVersion = "VST 3.7.14";

#ifndef SONIVEX_VERSION
// Used when the build does not define SONIVEX_VERSION itself, so the class records still carry a
// version string.
#define SONIVEX_VERSION "0.0.0"
#endif

// Lives as long as the module; hosts count references on it all the same.
class Factory final : public IPluginFactory3 {
public:
    // All four ids get the same pointer, which works because the factory has a single chain of
    // bases. No addRef is needed on success, since the count is a constant.
    tresult SONIVEX_VST3_API queryInterface(const TUID iid, void** obj) override {
        if (obj == nullptr) return kInvalidArgument;
        if (sameUid(iid, kFUnknownIid) || sameUid(iid, kIPluginFactoryIid) || sameUid(iid, kIPluginFactory2Iid) ||
            sameUid(iid, kIPluginFactory3Iid)) {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // The factory is a static object, so release must not delete it; the fixed 1 tells a host that
    // it is still alive, however its calls are paired.
    uint32 SONIVEX_VST3_API addRef() override { return 1; }
    uint32 SONIVEX_VST3_API release() override { return 1; }

    tresult SONIVEX_VST3_API getFactoryInfo(PFactoryInfo* info) override {
        if (info == nullptr) return kInvalidArgument;
        // Zeroes the host's record first, so that what the copies below leave unwritten is not
        // stray memory.
        std::memset(info, 0, sizeof *info);
        copyText(info->vendor, kVendor);
        copyText(info->url, kUrl);
        copyText(info->email, kEmail);
        info->flags = PFactoryInfo::kUnicode;
        return kResultOk;
    }
    int32 SONIVEX_VST3_API countClasses() override { return kVariantCount; }

    // The record's type picks the instance of describe, so the three calls cannot drift apart in
    // what they report.
    tresult SONIVEX_VST3_API getClassInfo(int32 index, PClassInfo* info) override { return describe(index, info); }
    tresult SONIVEX_VST3_API getClassInfo2(int32 index, PClassInfo2* info) override { return describe(index, info); }
    tresult SONIVEX_VST3_API getClassInfoUnicode(int32 index, PClassInfoW* info) override {
        return describe(index, info);
    }
    // The context is accepted but not kept, so no reference to it is taken.
    tresult SONIVEX_VST3_API setHostContext(FUnknown*) override { return kResultOk; }

    // cid is compared as a binary class id, not as text. An id that matches no variant ends in
    // kNoInterface with *obj already null.
    tresult SONIVEX_VST3_API createInstance(FIDString cid, FIDString iid, void** obj) override {
        if (cid == nullptr || iid == nullptr || obj == nullptr) return kInvalidArgument;
        *obj = nullptr;
        for (const Variant& v : kVariants) {
            if (!sameUid(cid, v.cid)) continue;
            auto* plugin = new (std::nothrow) Plugin(v.channels);
            if (plugin == nullptr) return kOutOfMemory;
            const tresult r = plugin->queryInterface(iid, obj);
            // Drops the creation reference. After a successful query the count goes 1, 2, 1 and
            // the host owns the plug-in; after a refused one it goes 1, 0 and the plug-in is
            // destroyed here.
            plugin->release();
            return r;
        }
        return kNoInterface;
    }

private:
    // A class's record in each of the three shapes a host may ask for; the
    // later two add what the first lacks, the last in UTF-16.
    template <typename Info>
    static tresult describe(int32 index, Info* info) {
        // Valid indexes run from 0 to kVariantCount - 1, matching countClasses; the check must
        // precede any use of kVariants[index].
        if (info == nullptr || index < 0 || index >= kVariantCount) return kInvalidArgument;
        std::memset(info, 0, sizeof *info);
        // An id is 16 raw bytes that may include zeros, so a string copy could stop short.
        std::memcpy(info->cid, kVariants[index].cid.bytes, 16);
        info->cardinality = kManyInstances;
        copyText(info->category, kCategory);
        copyText(info->name, kVariants[index].name);
        // Must be resolved at compile time: PClassInfo lacks these fields, and an ordinary if
        // would not compile for it.
        if constexpr (!std::is_same_v<Info, PClassInfo>) {
            copyText(info->subCategories, kSubCategories);
            copyText(info->vendor, kVendor);
            copyText(info->version, SONIVEX_VERSION);
            copyText(info->sdkVersion, kSdkVersion);
        }
        return kResultOk;
    }
};

Factory gFactory;

}  // namespace
}  // namespace sonivex::vst3

#if defined(_WIN32)
#define SONIVEX_VST3_EXPORT extern "C" __declspec(dllexport)
#else
// Keeps the entry points findable by name even when the module is built with hidden visibility;
// extern "C" keeps the names unmangled.
#define SONIVEX_VST3_EXPORT extern "C" __attribute__((visibility("default")))
#endif

// Each call returns the same object.
SONIVEX_VST3_EXPORT sonivex::vst3::IPluginFactory* SONIVEX_VST3_API GetPluginFactory() {
    return &sonivex::vst3::gFactory;
}

// The module holds no process-wide state to set up or tear down.
#if defined(_WIN32)
SONIVEX_VST3_EXPORT bool SONIVEX_VST3_API InitDll() { return true; }
SONIVEX_VST3_EXPORT bool SONIVEX_VST3_API ExitDll() { return true; }
#else
// The argument is the module's library handle, which nothing here needs. Returning false would
// make the host give up loading.
SONIVEX_VST3_EXPORT bool ModuleEntry(void*) { return true; }
SONIVEX_VST3_EXPORT bool ModuleExit() { return true; }
#endif
