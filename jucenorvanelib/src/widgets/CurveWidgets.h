#pragma once

#include "widgets/PendingWidget.h"
#include "widgets/curves/EnvelopeEditor.h"
#include "widgets/curves/EnvelopeMixer.h"
#include "widgets/curves/ModulationCurve.h"
#include "widgets/curves/BasicCurveEditor.h"
#include "widgets/curves/VelocityCurveEditor.h"
#include "widgets/curves/CurveEditor.h"
#include "widgets/curves/CurveSmallView.h"
#include "widgets/curves/ADSREnvelope.h"
#include "widgets/msegs/BasicMultiPointEnvelopEditor.h"
#include "widgets/msegs/LoopableMultipointEnvelopEditor.h"
#include "widgets/msegs/MsegPresetBrowser.h"
#include "widgets/msegs/MsegShapeDrawer.h"
#include "widgets/msegs/NoteCurveEditor.h"
#include "widgets/timeruler/TimeRuler.h"

// Envelope and curve editors.
// Each is a least body under its final name until its own drawing and behaviour are built.

namespace Norvane::JuceNorvaneLib {

NORVANE_PENDING_WIDGET(DeprecatedVelocityCurveEditor)
NORVANE_PENDING_WIDGET(BrowsableVelocityEditor)
NORVANE_PENDING_WIDGET(DeprecatedParamEQ)

} // namespace Norvane::JuceNorvaneLib
