#pragma once

#include "widgets/CpuMeter.h"
#include "widgets/PendingWidget.h"
#include "widgets/SampleWaveformViewer.h"
#include "widgets/SampleMarker.h"
#include "widgets/VuMeterViews.h"
#include "widgets/meters/CalveroWaveDrawer.h"
#include "widgets/meters/DynaList.h"
#include "widgets/cables/CableManager.h"
#include "widgets/cables/EffectPedals.h"
#include "widgets/cables/StackableCableJacks.h"
#include "widgets/cables/Stomps.h"
#include "widgets/meters/ImageVuMeter.h"
#include "widgets/meters/GraduationComponent.h"
#include "widgets/meters/Led.h"
#include "widgets/meters/LiveClock.h"
#include "widgets/meters/Oscilloscope.h"
#include "widgets/meters/FeedbackTracer.h"
#include "widgets/meters/StatusBars.h"
#include "widgets/meters/VuMeter.h"
#include "widgets/meters/VuMeterClip.h"
#include "widgets/meters/VuMeterPeakDisplay.h"
#include "widgets/meters/WaveformDisplay.h"
#include "widgets/eq/Histogram.h"
#include "widgets/eq/Joystick.h"
#include "widgets/eq/MultiBandEQ.h"
#include "widgets/eq/ParamEQ.h"
#include "widgets/pads/Matrix.h"
#include "widgets/pads/ModuleManager.h"
#include "widgets/pads/ReverbScreen.h"
#include "widgets/pads/VocalFilterComponentXY.h"
#include "widgets/pads/VoiceModulator.h"
#include "widgets/pads/XYParameterPin.h"

// Meters, panels, routing and EQ views.
// Each is a least body under its final name until its own drawing and behaviour are built.

namespace Norvane::JuceNorvaneLib {


} // namespace Norvane::JuceNorvaneLib
