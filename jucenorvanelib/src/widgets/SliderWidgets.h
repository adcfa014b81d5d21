#pragma once

#include "widgets/DoubleSlider.h"
#include "widgets/Slider.h"
#include "widgets/sliders/HoverableSlider.h"
#include "widgets/sliders/OpenGLSlider.h"
#include "widgets/sliders/ISlider.h"
#include "widgets/sliders/SliderViews.h"
#include "widgets/sliders/Sliders.h"

// Knobs, faders and the slider views.
