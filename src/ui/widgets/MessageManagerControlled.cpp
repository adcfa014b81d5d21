/*
 * Asks for a description of the hovered parameter and merges the answer with the value texts that
 * arrive separately. RequestDescription stores the hovered id and name and starts the timer, each
 * tick sends the id, and UpdateViewFromModel receives the text. mDescription steers the rest: it
 * is empty, the waiting placeholder, a finished text, or a text ending in '@' that asks for the
 * value to be joined on. The ShowNotification and ShowPopup overrides read that state to decide
 * whether to merge, replace or drop what they are given.
 */
#include "widgets/MessageManagerControlled.h"

#include "CLog.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"

#include <cstring>
#include <limits>

namespace Norvane::JuceNorvaneLib {

MessageManagerControlled::MessageManagerControlled(const std::string& inName,
                                                   DeclarativeUI::IParameterControllerGenerator* inGenerator,
                                                   const std::vector<int32_t>& inParamIds)
    : MessageManager(inName)
    , IViewControlled(inGenerator, inParamIds, this)
{
}

MessageManagerControlled::~MessageManagerControlled()
{
    // Stopped here while the members that the tick reads still exist; the base destructor runs
    // after they are gone.
    stopTimer(kDescriptionTimer);
}

MessageManager* MessageManagerControlled::Create(rapidxml::xml_node<char>* inNode, const std::string& inTitle,
                                                 DeclarativeUI::UIBuilderContext& ioContext)
{
    std::unique_ptr<MessageManager> made;
    if (inNode->first_node("multiple_params"))
    {
        const DeclarativeUI::ParametersAttributes parameters(inNode, inTitle, ioContext, "param");
        made = std::make_unique<MessageManagerControlled>(inTitle, ioContext.mGenerator, parameters.mIds);
    }
    else
        made = std::make_unique<MessageManager>(inTitle);
    rapidxml::xml_node<char>* style = DeclarativeUI::UIBuilderUtils::GetPredefinedStyleNode(
        inNode->first_attribute("predefined-style"), ioContext.mPredefinedStyles, ioContext.mStringConstants);
    // The common attributes when the element places the manager; a bare element keeps the defaults.
    const auto given = [&](const char* inName) {
        return DeclarativeUI::UIBuilderUtils::GetAttribute(inName, inNode, style) != nullptr;
    };
    if (given("x") || given("center-x") || given("offset-x"))
        DeclarativeUI::SmartComponent::GetSmartComponentAttribute(inNode, made.get(), ioContext);
    // The upper bound keeps the unsigned result within what an int can hold.
    made->mShowDescription = static_cast<int>(DeclarativeUI::UIBuilderUtils::GetIntAttributeBounded(
        "show-description", inNode, nullptr, uint64_t{0}, ioContext, uint64_t{std::numeric_limits<int32_t>::max()}));
    made->mPopupActive = DeclarativeUI::UIBuilderUtils::GetBoolAttribute("popup-active", inNode, nullptr, true, ioContext);
    made->mTextPopupActive =
        DeclarativeUI::UIBuilderUtils::GetBoolAttribute("text-popup-active", inNode, nullptr, false, ioContext);
    made->mPopupBgColour =
        NColour::GetColourAttribute("popup-bg-color", inNode, style, juce::Colour(0xff000000u), ioContext);
    // The fallback is the manager's text colour as it stands here, so whatever sets that colour
    // has to run earlier.
    made->mPopupTextColour = NColour::GetColourAttribute("popup-text-color", inNode, style, made->mTextColour, ioContext);
    // Ownership passes to the caller; up to this point an exception frees the manager.
    return made.release();
}

std::string MessageManagerControlled::EncodeParamId(int32_t inParamId)
{
    // The cast maps negative ids to the top of the unsigned range: -2 becomes "4294967294".
    return std::to_string(static_cast<uint32_t>(inParamId));
}

void MessageManagerControlled::RequestDescription(DeclarativeUI::IViewControlled* inControl)
{
    if (!inControl)
    {
        // Both are reset before the calls below, because the ShowNotification override reads them:
        // with no id and no description it passes the empty text on, which blanks the line.
        mHoveredParamId = -1;
        mDescription.clear();
        if (mPopupActive || mTextPopupActive)
            HideMessages();
        else
            ShowNotification(std::string());
        stopTimer(kDescriptionTimer);
        return;
    }
    const int32_t id = inControl->GetParameterController(-1)->GetParamId();
    // Staying on the same parameter keeps the answer already received and the running timer.
    if (id == mHoveredParamId)
        return;
    mHoveredParamId = id;
    // The placeholder is not empty, so in modes 0 and 2 the overrides hold back plain value texts
    // until an answer replaces it.
    mDescription = kWaitingForEngine;
    mHoveredParamName = inControl->GetTooltipName(-1);
    startTimer(kDescriptionTimer, kDescriptionPeriodMs);
}

void MessageManagerControlled::SendHoveredParamId()
{
    // The view only points into this string, which therefore has to outlive the call; the size
    // leaves out the terminator.
    const std::string data = EncodeParamId(mHoveredParamId);
    SetParamData(GetParamIdFromIdx(0), ParamDataView{data.data(), static_cast<uint32_t>(data.size())},
                 false);
}

void MessageManagerControlled::timerCallback(int inTimerId)
{
    if (inTimerId != kDescriptionTimer)
    {
        MessageManager::timerCallback(inTimerId);
        return;
    }
    Guard("timerCallback", [this] { SendHoveredParamId(); });
}

void MessageManagerControlled::UpdateViewFromModel(int32_t inParamId)
{
    // An answer that arrives after the mouse has left is ignored, and the size check guards the
    // index 1 lookup.
    if (mHoveredParamId == -1 || GetEntries().size() < 2 || inParamId != GetParamIdFromIdx(1))
        return;
    const ParamDataView data = GetParameterController(inParamId)->GetData();
    const char* bytes = static_cast<const char*>(data.mData);
    // The text ends at the first null byte or at the given size, whichever comes first, so the
    // data need not be terminated.
    mDescription = bytes ? std::string(bytes, strnlen(bytes, data.mSize)) : std::string();
    // An empty answer lets the next plain value through, and one ending in '@' waits for the value
    // that the overrides will join to it.
    if (mDescription.empty() || DescriptionEndsWithAt())
        return;
    if (!mPopupActive && !mTextPopupActive)
    {
        if (mShowDescription == 0)
            ShowNotificationAlways(mHoveredParamName + ": " + mDescription);
        return;
    }
    // Calls the base version directly, since the override would drop these entries while a
    // finished description is stored.
    MessageManager::ShowPopup(
        {ParamTooltipEntry{mHoveredParamId, mHoveredParamName, mDescription, ParamTooltipEntry::kNoColour, false}});
    if (mShowDescription == 0)
        ShowNotificationAlways(mHoveredParamName);
}

void MessageManagerControlled::ShowNotification(const std::string& inText)
{
    // The marker becomes a comma and the value follows: "Level@" with "3 dB" gives "Level, 3 dB".
    // This uses the marker up, so another merge needs a fresh answer in mDescription.
    if (mShowDescription == 0 && DescriptionEndsWithAt())
    {
        mDescription.back() = inText.empty() ? ' ' : ',';
        mDescription += " " + inText;
        MessageManager::ShowNotification(mDescription);
        return;
    }
    // Mode 2 puts the value in brackets, as in "Cutoff: Filter frequency [440 Hz]", and leaves the
    // brackets out when there is no value.
    if (mShowDescription == 2 && !mDescription.empty() && mDescription != kWaitingForEngine)
    {
        ShowNotificationAlways(mHoveredParamName + ": " + mDescription + (inText.empty() ? "" : " [" + inText + "]"));
        return;
    }
    // In mode 0 a finished description therefore keeps its place and the plain value is dropped.
    if (mHoveredParamId == -1 || mDescription.empty() || mShowDescription == 1)
        MessageManager::ShowNotification(inText);
}

void MessageManagerControlled::ShowPopup(const std::vector<ParamTooltipEntry>& inEntries)
{
    // The description without its marker comes first and the values follow. mDescription itself is
    // untouched here, so the next call merges again.
    if (DescriptionEndsWithAt())
    {
        std::vector<ParamTooltipEntry> entries;
        entries.push_back(ParamTooltipEntry{mHoveredParamId, mHoveredParamName,
                                            mDescription.substr(0, mDescription.size() - 1),
                                            ParamTooltipEntry::kNoColour, false});
        entries.insert(entries.end(), inEntries.begin(), inEntries.end());
        MessageManager::ShowPopup(entries);
    }
    else if (mHoveredParamId == -1 || mDescription.empty())
        MessageManager::ShowPopup(inEntries);
}

} // namespace Norvane::JuceNorvaneLib
