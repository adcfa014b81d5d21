#pragma once

#include "widgets/Button.h"
#include "widgets/NTopLevelComponent.h"

#include <rapidxml/rapidxml.hpp>

#include <memory>
#include <string>

namespace Norvane::JuceNorvaneLib {

namespace DeclarativeUI {
class UIBuilderContext;
}


// A pop-up with a title bar, a title text and a close button ("window" of the GUI XML). The title
// bar is a fraction of the window's height, so that it scales with the window. Message thread only.
class NWindow : public NTopLevelComponent
{
public:
    // What a "window" element says; colours left at transparent white are unset.
    struct Attributes
    {
        bool mCloseOnClick = false;
        bool mCloseOnEscape = false;
        bool mDarkeningParent = false;
        bool mResizeOnNewResOnly = false;
        bool mCenterOnOpening = true;
        std::string mTitle;
        int mTitleHeight = 26;
        bool mShowCloseButton = true;
        juce::Colour mTitleBgColour;
        juce::Colour mTitleTextColour;
        juce::Colour mCloseButtonHoverColour{0x00ffffffu};
        juce::Colour mTitleSeparatorColour;
        float mTitleTextX = -1.0f;
        int mCloseButtonSize = 0;
        std::string mCloseButtonImage;

        // The defaults with the named colours of the window's title.
        Attributes();
    };

    NWindow(const std::string& inName, const Attributes& inAttributes);
    // Stops listening to the close button, which the tree destroys after the window's own parts.
    ~NWindow() override;

    // The creator of "window".
    static NWindow* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                           DeclarativeUI::UIBuilderContext& ioContext);
    // The side of the close button: the size asked for, else the largest square that leaves a
    // margin of 5 in the title bar (at most 40), never taller than the bar.
    static int DefaultCloseButtonSide(int inTitleHeight, int inAskedSize);

    void UpdateAfterChildrenLoading() override;
    void UpdateRelativeChildBounds() override;
    void PaintBackground(juce::Graphics& g) override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;

    Button* GetCloseButton() const { return mCloseButton; }
    const std::string& GetTitle() const { return mTitle; }
    // The title bar's height now (0 before the window has a height).
    int GetTitleBarHeight() const;

private:
    // Takes the title bar's share of the height once the window has one.
    void UpdateTitleHeightRatio();

    std::string mTitle;
    int mTitleHeight;
    float mTitleHeightRatio = 0.0f;
    bool mShowCloseButton;
    Button* mCloseButton = nullptr;
    std::unique_ptr<Button> mOwnedCloseButton; // until the button is registered as a child
    float mTitleTextX;
    juce::Colour mTitleBgColour;
    juce::Colour mTitleTextColour;
    juce::Colour mTitleSeparatorColour;
};

} // namespace Norvane::JuceNorvaneLib
