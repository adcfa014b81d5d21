#pragma once

#include "actions/ISamplesManager.h"

namespace Norvane::JuceNorvaneLib {

// The samples managers that exist. A manager is listed from the end of its construction to the
// start of its destruction; a listener that may outlive the manager it joined (a widget of an
// editor released after the slot's manager) leaves through LeaveSamplesManager. Any thread.
void ListSamplesManager(const ISamplesManager* inManager, bool inExists);
// Takes the listener out of the manager's listeners when the manager is listed; nothing otherwise.
void LeaveSamplesManager(ISamplesManager* inManager, ISamplesManager::IListener* inListener);

} // namespace Norvane::JuceNorvaneLib
