// What both platforms' views share: counted references, the interfaces
// they answer to, the host's frame, and a size that is always the panel's
// at its whole-number scale (the host cannot drag it to another).
#pragma once

#include <atomic>

#include "vst3/vst3_abi.h"

namespace sonivex::vst3 {

inline constexpr int kViewWidth = 300;
inline constexpr int kViewHeight = 156;

// The host's content scale as the panel draws it: 1, 2 or 3.
inline int viewScaleFor(float factor) {
    const int s = static_cast<int>(factor + 0.5f);
    return s < 1 ? 1 : s > 3 ? 3 : s;
}

class ViewBase : public IPlugView, public IPlugViewContentScaleSupport {
public:
    tresult SONIVEX_VST3_API queryInterface(const TUID iid, void** obj) override {
        if (obj == nullptr) return kInvalidArgument;
        *obj = nullptr;
        if (sameUid(iid, kFUnknownIid) || sameUid(iid, kIPlugViewIid)) *obj = static_cast<IPlugView*>(this);
        else if (sameUid(iid, kIPlugViewContentScaleSupportIid))
            *obj = static_cast<IPlugViewContentScaleSupport*>(this);
        else *obj = otherInterface(iid);
        if (*obj == nullptr) return kNoInterface;
        addRef();
        return kResultOk;
    }
    uint32 SONIVEX_VST3_API addRef() override { return references_.fetch_add(1) + 1; }
    uint32 SONIVEX_VST3_API release() override {
        const uint32 left = references_.fetch_sub(1) - 1;
        if (left == 0) delete this;
        return left;
    }

    tresult SONIVEX_VST3_API onWheel(float) override { return kResultFalse; }
    tresult SONIVEX_VST3_API onKeyDown(char16, int16, int16) override { return kResultFalse; }
    tresult SONIVEX_VST3_API onKeyUp(char16, int16, int16) override { return kResultFalse; }
    tresult SONIVEX_VST3_API getSize(ViewRect* size) override {
        if (size == nullptr) return kInvalidArgument;
        const int scale = shownScale();
        *size = {0, 0, kViewWidth * scale, kViewHeight * scale};
        return kResultOk;
    }
    tresult SONIVEX_VST3_API onSize(ViewRect* size) override { return size != nullptr ? kResultOk : kInvalidArgument; }
    tresult SONIVEX_VST3_API onFocus(TBool) override { return kResultOk; }
    tresult SONIVEX_VST3_API setFrame(IPlugFrame* frame) override {
        frame_ = frame;
        return kResultOk;
    }
    tresult SONIVEX_VST3_API canResize() override { return kResultFalse; }
    tresult SONIVEX_VST3_API checkSizeConstraint(ViewRect* rect) override {
        if (rect == nullptr) return kInvalidArgument;
        ViewRect r{};
        getSize(&r);
        rect->right = rect->left + r.right;
        rect->bottom = rect->top + r.bottom;
        return kResultOk;
    }

protected:
    virtual ~ViewBase() = default;
    // The scale the panel is (or will be) drawn at.
    virtual int shownScale() const = 0;
    // A platform's own interfaces (the X11 view's loop handlers).
    virtual void* otherInterface(const TUID) { return nullptr; }
    // Asks the host to make the window this size.
    void askForSize(int width, int height) {
        ViewRect r{0, 0, width, height};
        if (frame_ != nullptr) frame_->resizeView(this, &r);
    }

    IPlugFrame* frame_ = nullptr;

private:
    std::atomic<uint32> references_{1};
};

}  // namespace sonivex::vst3
