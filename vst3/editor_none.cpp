// Until the X11 panel can be embedded, the effect offers no view, and a
// host shows its own generic controls.
#include "vst3/editor.h"

namespace sonivex::vst3 {

IPlugView* makeEditor(Plugin&) { return nullptr; }

}  // namespace sonivex::vst3
