// A view with a place on the window, a region of the skin, and children that
// it draws over itself and hands the pointer to. The root of the panel also
// owns the skin image that every view copies from.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gui/geometry.h"
#include "gui/skin_bitmap.h"
#include "gui/view.h"

namespace sonivex {

class ContainerView : public View {
public:
    // A view built with a parent appends itself to the parent's children.
    ContainerView(std::int32_t tag, const ViewRect& frame, const ViewRect& source,
                  ContainerView* parent);
    // Destroys the children in order, then the skin.
    ~ContainerView() override;

    void draw() override;
    bool contains(const Point& p) const override;
    bool containsX(const Point& p) const override;
    bool containsY(const Point& p) const override;

    // Root only: replace the skin image from a file and redraw everything.
    // A path the skin refuses (null, too long) changes nothing at all.
    virtual void loadSkin(const char* path, std::int32_t reserved);
    // This view's own pixels, without its children.
    virtual void drawSelf();

    // Pointer routing; see the .cpp for the rules.
    virtual bool dispatchMouseDown(const Point& p);
    virtual bool dispatchMouseMove(const Point& p);
    virtual bool dispatchMouseUp(const Point& p);

    // Takes ownership; a child already present is not added twice.
    void addChild(View* child);
    // The root takes ownership of the skin; nothing is drawn before this.
    void attachSkin(SkinBitmap* skin);
    // Copy a region of the skin to the window through the root's skin.
    void blit(const ViewRect& source, const ViewRect& destination);

    std::int32_t tag() const { return tag_; }
    const ViewRect& frame() const { return frame_; }
    const ViewRect& source() const { return source_; }
    std::int32_t left() const { return left_; }
    std::int32_t top() const { return top_; }
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    ContainerView* parent() const { return parent_; }
    const std::vector<View*>& children() const { return children_; }
    View* trackedChild() const { return tracked_; }
    SkinBitmap* skin() const { return skin_.get(); }

protected:
    std::int32_t tag_;
    ViewRect frame_;
    ViewRect source_;
    std::int32_t left_;
    std::int32_t top_;
    std::int32_t width_;
    std::int32_t height_;

private:
    ContainerView* parent_;
    std::vector<View*> children_;
    View* tracked_ = nullptr;
    std::unique_ptr<SkinBitmap> skin_;
};

}  // namespace sonivex
