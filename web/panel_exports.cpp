// The skinned panel for the page: the same Panel, controls and portable
// skin backend the snapshot tool and the X11 shells draw with, so the canvas
// shows their pixels. The page owns the canvas, the pointer and the timer;
// the sound runs in the audio worklet, so the sink hands every setting to
// the page, which passes it on.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gui/bmp_decode.h"
#include "gui/panel_scale.h"
#include "gui/skin_bitmap_portable.h"
#include "panel/panel.h"
#include "panel/panel_layout.h"

namespace {

// Setting kinds the page hears about.
enum SinkKind { kSinkParameter = 0, kSinkBypass = 1, kSinkClearClip = 2, kSinkResetClip = 3 };

EM_JS(void, tellPage, (int kind, int index, float value), {
    if (Module.onSink) Module.onSink(kind, index, value);
});
EM_JS(void, showPageAbout, (), {
    if (Module.onAbout) Module.onAbout();
});

// A picture as the canvas takes it: RGBA, opaque.
void toRgba(const sonivex::RgbImage& image, std::vector<std::uint8_t>& out) {
    out.resize(image.pixels.size() * 4);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const std::uint32_t p = image.pixels[i];
        out[4 * i] = (p >> 16) & 0xFF;
        out[4 * i + 1] = (p >> 8) & 0xFF;
        out[4 * i + 2] = p & 0xFF;
        out[4 * i + 3] = 0xFF;
    }
}

// Counts the copies onto the window, so the page redraws the canvas only
// after something was drawn.
class CountingSkin final : public sonivex::PortableSkinBitmap {
public:
    explicit CountingSkin(std::string path) : PortableSkinBitmap(std::move(path)) {}
    void blit(const sonivex::ViewRect& source, const sonivex::ViewRect& destination) override {
        ++drawn;
        PortableSkinBitmap::blit(source, destination);
    }
    void setScale(int scale) override {
        ++drawn;
        PortableSkinBitmap::setScale(scale);
    }
    unsigned drawn = 0;
};

class WebPanel final : public sonivex::ParameterSink, public sonivex::PanelShell {
public:
    bool open(int scale) {
        panel_.setScale(scale);
        skin_ = new CountingSkin(kBuiltinSkin);
        panel_.build(skin_, &windowToken_);
        if (!skin_->drawable()) return false;
        // The player's bring-up with nothing stored: the first preset on
        // its button and on the stages.
        const std::optional<float> none[sonivex::kParameterCount];
        panel_.controller().loadSettings(std::nullopt, none);
        panel_.controller().refreshPresetIndicator();
        panel_.draw();
        return true;
    }

    sonivex::Panel& panel() { return panel_; }
    CountingSkin* skin() { return skin_; }
    std::vector<std::string>& skins() { return skins_; }

    const std::uint8_t* rgba() {
        toRgba(skin_->windowPixels(), rgba_);
        return rgba_.data();
    }

    // The clip light as the worklet last reported it, shown at the next tick.
    void noteClip(bool lit) {
        clipRequest_ = true;
        clipLit_ = lit;
    }

    // ParameterSink
    void setParameter(int index, float v) override { tellPage(kSinkParameter, index, v); }
    void setBypass(bool bypassed) override { tellPage(kSinkBypass, 0, bypassed ? 1.0f : 0.0f); }
    void clearClipLight() override {
        clipRequest_ = false;
        tellPage(kSinkClearClip, 0, 0.0f);
    }
    void resetClipState() override {
        clipRequest_ = false;
        tellPage(kSinkResetClip, 0, 0.0f);
    }
    bool takeClipLight(bool& lit) override {
        if (!clipRequest_) return false;
        clipRequest_ = false;
        lit = clipLit_;
        return true;
    }

    // PanelShell: the page shows the about box; the skins are the page's
    // files, in the order it listed them.
    void showAboutBox(sonivex::WindowHandle) override { showPageAbout(); }
    int countSkinFiles() override { return static_cast<int>(skins_.size()); }
    const char* listedSkinFile(int n) override {
        return n >= 1 && n <= static_cast<int>(skins_.size()) ? skins_[static_cast<std::size_t>(n - 1)].c_str() : nullptr;
    }
    const char* selectSkinFile(int n) override {
        if (n < 1 || n > static_cast<int>(skins_.size())) return nullptr;
        selected_ = skins_[static_cast<std::size_t>(n - 1)];
        sonivex::RgbImage check;
        if (sonivex::readSkinFile(selected_.c_str(), sonivex::kSkinSize, check) != sonivex::SkinFileRead::kLoaded)
            return nullptr;
        return selected_.c_str();
    }

    static constexpr const char* kBuiltinSkin = "/skins/builtin.bmp";

private:
    sonivex::Panel panel_{this, this};
    CountingSkin* skin_ = nullptr;  // the panel's root owns it
    int windowToken_ = 0;
    std::vector<std::uint8_t> rgba_;
    std::vector<std::string> skins_;
    std::string selected_;
    bool clipRequest_ = false;
    bool clipLit_ = false;
};

WebPanel* web = nullptr;
sonivex::BmpProblem skinProblem = sonivex::BmpProblem::kNone;
std::vector<std::uint8_t> aboutPixels;
int aboutWidth = 0;
int aboutHeight = 0;

}  // namespace

extern "C" {

// Builds the panel on the built-in skin (written to /skins by the page).
EMSCRIPTEN_KEEPALIVE int web_panel_open(int scale) {
    if (web != nullptr) return 1;
    web = new WebPanel();
    if (web->open(sonivex::panelScaleFrom(scale))) return 1;
    delete web;
    web = nullptr;
    return 0;
}

EMSCRIPTEN_KEEPALIVE void web_panel_add_skin(const char* path) { web->skins().emplace_back(path); }

// A skin file chosen on the page: 0 when it cannot be read, 2 when it is
// smaller than the panel's layout needs; the panel keeps its picture then.
EMSCRIPTEN_KEEPALIVE int web_panel_load_skin(const char* path) {
    sonivex::RgbImage check;
    const sonivex::SkinFileRead read = sonivex::readSkinFile(path, sonivex::kSkinSize, check, &skinProblem);
    if (read != sonivex::SkinFileRead::kLoaded) return read == sonivex::SkinFileRead::kTooSmall ? 2 : 0;
    web->panel().controller().noteSkin(path);
    web->panel().root()->loadSkin(path, 0);
    return 1;
}

// Why the last skin file refused was unreadable, as a sentence.
EMSCRIPTEN_KEEPALIVE const char* web_skin_problem() { return sonivex::bmpProblemText(skinProblem); }

// The skin file the panel shows, empty for the built-in one.
EMSCRIPTEN_KEEPALIVE const char* web_panel_skin() { return web->skin()->filePath(); }

EMSCRIPTEN_KEEPALIVE void web_panel_set_scale(int scale) {
    web->panel().setScale(scale);
    web->panel().draw();
}
EMSCRIPTEN_KEEPALIVE int web_panel_width() { return web->skin()->windowPixels().width; }
EMSCRIPTEN_KEEPALIVE int web_panel_height() { return web->skin()->windowPixels().height; }
EMSCRIPTEN_KEEPALIVE unsigned web_panel_drawn() { return web->skin()->drawn; }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* web_panel_rgba() { return web->rgba(); }

EMSCRIPTEN_KEEPALIVE int web_panel_press(float x, float y) { return web->panel().press({x, y}) ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE void web_panel_move(float x, float y) { web->panel().move({x, y}); }
EMSCRIPTEN_KEEPALIVE int web_panel_release(float x, float y) { return web->panel().release({x, y}) ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE void web_panel_lose_capture() {
    if (web->panel().captured()) web->panel().release({-1.0f, -1.0f});
}
EMSCRIPTEN_KEEPALIVE void web_panel_tick() { web->panel().tick(); }
EMSCRIPTEN_KEEPALIVE void web_panel_note_clip(int lit) { web->noteClip(lit != 0); }

// The bypass button pressed as a click would: the key for A/B.
EMSCRIPTEN_KEEPALIVE void web_panel_toggle_bypass() {
    sonivex::Panel& panel = web->panel();
    if (panel.captured()) return;
    const sonivex::ViewRect& f = panel.controls().bypassButton->frame();
    const float n = static_cast<float>(panel.scale());
    const sonivex::Point centre{n * (f.left + f.right) / 2, n * (f.top + f.bottom) / 2};
    panel.press(centre);
    panel.release(centre);
}

// The about picture at the panel's scale, as RGBA; null when unreadable.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* web_about_rgba(const char* path) {
    sonivex::RgbImage original;
    if (!sonivex::loadBmpFile(path, original)) return nullptr;
    const sonivex::RgbImage picture = sonivex::scaledImage(original, web->panel().scale());
    aboutWidth = picture.width;
    aboutHeight = picture.height;
    toRgba(picture, aboutPixels);
    return aboutPixels.data();
}
EMSCRIPTEN_KEEPALIVE int web_about_width() { return aboutWidth; }
EMSCRIPTEN_KEEPALIVE int web_about_height() { return aboutHeight; }

}
