#include "PresetBrowser/PlaylistController.h"

namespace Norvane::JuceNorvaneLib {} // namespace Norvane::JuceNorvaneLib
