#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SignalsSlots.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <rapidxml/rapidxml.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// Several envelopes share one editing area with three alternative panels: the parameter list is
// the envelope selector, then one mode parameter per envelope; the current envelope's mode chooses
// the panel shown. Nothing is opened or closed unless exactly three panels are registered.
// Message thread only.
class EnvelopePanelManager : public DeclarativeUI::IViewControlled, public DeclarativeUI::ISmartComponentListener
{
public:
    // Throws CException for a wrong parameter count, an unknown panel or more than three panels.
    static EnvelopePanelManager* Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                        DeclarativeUI::UIBuilderContext& ioContext,
                                        DeclarativeUI::IParameterControllerGenerator* inGenerator);

    EnvelopePanelManager(const std::string& inTitle, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                         const std::vector<int32_t>& inParamIds, int32_t inEnvelopeCount);
    ~EnvelopePanelManager() override;

    // Throws past three panels.
    void AddPanel(DeclarativeUI::SmartComponent* inPanel);
    void UpdateViewFromModel(int32_t inParamId) override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;
    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder*) override;

    int32_t GetCurrentEnvelope() const { return mCurrentEnvelope; }
    int32_t GetShownPanel() const { return mShownPanel; }

private:
    void ChooseFrom(size_t inPosition);

    std::vector<int32_t> mParamIds;
    int32_t mEnvelopeCount;
    int32_t mCurrentEnvelope = 0;
    std::vector<DeclarativeUI::SmartComponent*> mPanels;
    int32_t mShownPanel = -1;
};

// The same with two panels (and up to two preset components) chosen by an on/off parameter of
// the current envelope.
class MsegPanelManager : public DeclarativeUI::IViewControlled, public DeclarativeUI::ISmartComponentListener
{
public:
    static MsegPanelManager* Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                    DeclarativeUI::UIBuilderContext& ioContext,
                                    DeclarativeUI::IParameterControllerGenerator* inGenerator);

    MsegPanelManager(const std::string& inTitle, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                     const std::vector<int32_t>& inParamIds, int32_t inEnvelopeCount);
    ~MsegPanelManager() override;

    void AddPanel(DeclarativeUI::SmartComponent* inPanel);
    void AddPresets(DeclarativeUI::SmartComponent* inPresets);
    void UpdateViewFromModel(int32_t inParamId) override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;
    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder*) override;

    int32_t GetCurrentEnvelope() const { return mCurrentEnvelope; }

private:
    void ChooseFrom(size_t inPosition);

    std::vector<int32_t> mParamIds;
    int32_t mEnvelopeCount;
    int32_t mCurrentEnvelope = 0;
    std::vector<DeclarativeUI::SmartComponent*> mPanels;
    std::vector<DeclarativeUI::SmartComponent*> mPresets;
};

// Three components (four with a sync parameter) of which the one matching a discrete selector is
// open; with a sync parameter, the third choice opens the fourth component while synced.
class EnvelopeTabbedGroup : public DeclarativeUI::IViewControlled, public DeclarativeUI::ISmartComponentListener
{
public:
    // Throws for a wrong parameter count, an unknown component or too few components.
    static EnvelopeTabbedGroup* Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                       DeclarativeUI::UIBuilderContext& ioContext,
                                    DeclarativeUI::IParameterControllerGenerator* inGenerator);

    EnvelopeTabbedGroup(const std::string& inTitle, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                        const std::vector<int32_t>& inParamIds, bool inSyncedParam);
    ~EnvelopeTabbedGroup() override;

    // Components past the fourth are ignored.
    void AddComponent(DeclarativeUI::SmartComponent* inComponent);
    // The number of components the group needs: 3, or 4 with a sync parameter.
    size_t RequiredComponents() const { return mSyncedParam ? 4u : 3u; }
    void UpdateViewFromModel(int32_t inParamId) override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}
    void onSmartComponentDeleted(DeclarativeUI::SmartComponent* inComponent) override;
    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder*) override;

    int32_t GetShownIndex() const { return mShownIndex; }
    bool IsSynced() const { return mSynced; }

private:
    void SetOpen(size_t inIndex, bool inOpen);

    std::vector<int32_t> mParamIds;
    bool mSyncedParam;
    std::vector<DeclarativeUI::SmartComponent*> mComponents;
    int32_t mShownIndex = 0;
    bool mSynced = false;
};

// Keeps unison voices × polyphony within 32 voices: the polyphony is lowered when the budget is
// passed and the polyphony items above the budget are disabled through "DisableItem" (item,
// disabled). The parameter list is the unison mode, the unison voice count and the polyphony.
class UnisonPolyConstrainer : public DeclarativeUI::ISmartComponentListener,
                              public DeclarativeUI::IViewControlled,
                              public DeclarativeUI::Signals
{
public:
    // The voice counts of the items of a voice-count parameter.
    static constexpr std::array<int32_t, 10> kVoiceCounts{1, 2, 3, 4, 5, 6, 7, 8, 16, 32};
    static constexpr int32_t kMaxVoices = 32;

    // Throws for a parameter count other than three or a "max-unison-voices" below 1.
    static UnisonPolyConstrainer* Create(rapidxml::xml_node<char>* inElement, const std::string& inTitle,
                                         DeclarativeUI::UIBuilderContext& ioContext,
                                        DeclarativeUI::IParameterControllerGenerator* inGenerator);

    UnisonPolyConstrainer(const std::string& inTitle, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                          const std::vector<int32_t>& inParamIds, bool inInvertPolyMode, int32_t inMaxUnisonVoices);

    void UpdateViewFromModel(int32_t inParamId) override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent*, const juce::MouseEvent&) override {}

    bool IsUnisonMode() const { return mUnisonMode; }
    int32_t GetUnisonVoices() const { return mUnisonVoices; }
    int32_t GetPolyphony() const { return mPolyphony; }

private:
    void Apply();
    // The table's voice count of an item; -1 (logged) for an index outside the table.
    int32_t VoicesOf(int32_t inParamId) const;
    void Write(int32_t inParamId, float inValue);

    std::vector<int32_t> mParamIds;
    bool mInvertPolyMode;
    int32_t mMaxUnisonVoices;
    bool mUnisonMode = false;
    int32_t mUnisonVoices = 1;
    int32_t mPolyphony = 1;
    DeclarativeUI::Signal<void(int, int)> mDisableItem;
};

} // namespace Norvane::JuceNorvaneLib
