#pragma once

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"
#include "widgets/IKeyboard.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Norvane::JuceNorvaneLib {

// The keyboard of the GUI XML element "soft-keyboard": one component that draws every key itself
// from four images stretched over spans computed from its width, key i bound to the parameter
// base id + i. A press writes velocity / 127 to the key's parameter, the release 0, a drag plays
// the key under the pointer; a key is drawn pressed whenever its parameter is above 0. Keys below
// the first active note are dimmed and ignore the mouse.
class SoftKeyboard : public DeclarativeUI::SmartComponent, public DeclarativeUI::IViewControlled, public IKeyboard
{
public:
    // Right x is inclusive for hit tests, exclusive for drawing.
    struct Span
    {
        int32_t mLeft = 0;
        int32_t mRight = 0;
    };

    static SoftKeyboard* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                                DeclarativeUI::UIBuilderContext& ioContext);

    SoftKeyboard(const std::string& inName, DeclarativeUI::IParameterControllerGenerator* inGenerator,
                 const std::vector<int32_t>& inParamIds, const std::string& inWhitePressed,
                 const std::string& inWhiteReleased, const std::string& inBlackPressed,
                 const std::string& inBlackReleased, int32_t inFirstMidiNote, int32_t inFirstActiveMidiNote,
                 int32_t inNbKeys, int32_t inWhiteMargin);
    ~SoftKeyboard() override;

    void mouseDown(const juce::MouseEvent& inEvent) override;
    void mouseDrag(const juce::MouseEvent& inEvent) override;
    void mouseUp(const juce::MouseEvent& inEvent) override;
    void UpdateAfterChildrenLoading() override;
    void PaintBackground(juce::Graphics& g) override;
    void UpdateRelativeChildBounds() override;
    void UpdateViewFromModel(int32_t inParamId) override;
    // Black keys reach 127 at the black-key height.
    int32_t ComputeVelocity(bool inIsBlackKey, bool inForceWhiteRule, int32_t& inY, int32_t& inHeight) override;

    // Key spans and black-key height from the component's size.
    void Layout();
    // The key index under a point, black keys first; -1 for none.
    int32_t KeyAt(int32_t inX, int32_t inY) const;
    juce::Image* GetKeyImage(int32_t inKey);
    bool IsActive(int32_t inKey) const;
    bool IsPressed(int32_t inKey) const { return inKey >= 0 && inKey < mNbKeys && mPressed[static_cast<size_t>(inKey)]; }
    bool IsBlackKey(int32_t inKey) const { return IsBlackNote(mFirstMidiNote + inKey); }

    const std::vector<Span>& GetSpans() const { return mSpans; }
    int32_t GetBlackKeyHeight() const { return mBlackKeyHeight; }
    int32_t GetWhiteKeyCount() const { return mWhiteKeyCount; }
    int32_t GetBlackKeyCount() const { return mBlackKeyCount; }
    const std::map<int32_t, int32_t>& GetHeld() const { return mHeld; }

private:
    // The key where the gesture began, -1 when that is no key or an inactive one.
    int32_t PressedKey(const juce::MouseEvent& inEvent) const;
    void WriteKey(int32_t inKey, int32_t inVelocity);

    float mReferenceWidthFactor = 1.0f;
    std::vector<int32_t> mParamIds;
    int32_t mFirstMidiNote;
    int32_t mFirstActiveMidiNote;
    int32_t mNbKeys;
    int32_t mWhiteMargin;
    int32_t mWhiteKeyCount = 0;
    int32_t mBlackKeyCount = 0;
    std::vector<bool> mPressed;
    std::vector<Span> mSpans;
    int32_t mBlackKeyHeight = 0;
    std::map<int32_t, int32_t> mHeld;

    // The key images stretched to the sizes they are drawn at, each made once: stretching all the
    // keys at every paint was a third of the editor's first frame. Only for a paint at one physical
    // pixel per unit; emptied when the keys are laid out again.
    struct StretchedKey
    {
        juce::Image mSource;
        int32_t mWidth = 0;
        int32_t mHeight = 0;
        juce::Image mImage;
    };
    const juce::Image& StretchedKeyImage(const juce::Image& inSource, int32_t inWidth, int32_t inHeight);
    std::vector<StretchedKey> mStretchedKeys;
};

} // namespace Norvane::JuceNorvaneLib
