#include "NLookAndFeel.h"

namespace Norvane::JuceNorvaneLib {

NLookAndFeel::NLookAndFeel() = default;

NLookAndFeel::~NLookAndFeel() = default;

} // namespace Norvane::JuceNorvaneLib
