// A build without a window system to embed into (the sanitizer trees): the
// plug-ins offer no panel, and hosts show their own controls.
#include "clap/panel_view.h"

namespace sonivex::clap {

const char* panelApi() { return nullptr; }
std::unique_ptr<PanelView> makePanelView(PanelPeer&) { return nullptr; }

}  // namespace sonivex::clap
