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

// Envelope and curve editors.
// Each is a least body under its final name until its own drawing and behaviour are built.

namespace Norvane::JuceNorvaneLib {

NORVANE_PENDING_WIDGET(DeprecatedVelocityCurveEditor)
NORVANE_PENDING_WIDGET(TimeRuler)
NORVANE_PENDING_WIDGET(SyncedTimeRuler)
NORVANE_PENDING_WIDGET(SyncedTimeRulerControlled)
NORVANE_PENDING_WIDGET(SyncableTimeRuler)
NORVANE_PENDING_WIDGET(MsegShapeDrawer)
NORVANE_PENDING_WIDGET(BrowsableVelocityEditor)
NORVANE_PENDING_WIDGET(NoteCurveEditor)
NORVANE_PENDING_WIDGET(BasicMultiPointEnvelopEditor)
NORVANE_PENDING_WIDGET(LoopableMultipointEnvelopEditor)
NORVANE_PENDING_WIDGET(MsegShapeTool)
NORVANE_PENDING_WIDGET(MsegPresetBrowser)
NORVANE_PENDING_WIDGET(DeprecatedParamEQ)

} // namespace Norvane::JuceNorvaneLib
