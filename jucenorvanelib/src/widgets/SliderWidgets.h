#pragma once

#include "widgets/DoubleSlider.h"
#include "widgets/PendingWidget.h"
#include "widgets/Slider.h"
#include "widgets/sliders/HoverableSlider.h"
#include "widgets/sliders/OpenGLSlider.h"
#include "widgets/sliders/ISlider.h"
#include "widgets/sliders/SliderViews.h"
#include "widgets/sliders/Sliders.h"

// Knobs, faders and the slider views.
// Each is a least body under its final name until its own drawing and behaviour are built.

namespace Norvane::JuceNorvaneLib {


} // namespace Norvane::JuceNorvaneLib
