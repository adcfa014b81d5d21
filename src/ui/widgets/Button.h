#pragma once

#include "DeclarativeUI/SmartComponent.h"
#include "widgets/IToggleStateSource.h"

#include <rapidxml/rapidxml.hpp>

#include <string>

namespace Norvane::JuceNorvaneLib {

// What a "button" element says about its states: images, kind, colours and texts while on.
// Colours left at transparent white are unset.
struct ButtonToggleAttributes
{
    std::string mImageOn;
    std::string mImageHoverOn;
    std::string mImageOff;
    std::string mImageDisable;
    std::string mImageHoverOff;
    bool mToggle = true;
    bool mTriggerOnMouseDown = false;
    bool mRightClickOnly = false;
    juce::Colour mTextColourOn{0x00ffffffu};
    juce::Colour mTextColourHover{0x00ffffffu};
    juce::Colour mBackgroundOn{0x00ffffffu};
    juce::Colour mBorderOn{0x00ffffffu};
    juce::Colour mBorderHover{0x00ffffffu};
    juce::Colour mHoverColourOn{0x00ffffffu};
    std::string mTextOn;
    std::string mIconTextOn;
    bool mGlowWhenOn = false;
    int mInnerShadowOn = 0;
};

// The icon glyph of a button: a short text in an icon font beside, above or below the label, or in
// a box of its own. Sizes are pixels as read; after loading, fractions of the button's width (x, w,
// font size, margins) and height (y, h). A margin of -1 is none.
struct ButtonIconAttributes
{
    bool mIsIcon = false;
    std::string mIconText;
    std::string mFontName;
    juce::Font mFont;
    float mFontSizeRead = 0.0f;
    float mFontSize = 0.0f;
    float mBoxX = 0.0f;
    float mBoxY = 0.0f;
    float mBoxW = 0.0f;
    float mBoxH = 0.0f;
    float mMarginBefore = -1.0f;
    float mMarginAfter = -1.0f;
    bool mVertical = false;
    bool mTextBeforeIcon = false;
    bool mMarginsRelative = true;
    bool mAutomaticLayout = true;
    float mRotation = 0.0f; // radians
};

// The on/off button: a toggle that keeps its state between clicks, or a momentary button that is
// on only while pressed. Its images, texts and colours follow the state, the hover state and the
// enabled state. Its state is the toggle-state source of the decorations around it (a shadow
// follows it). Message thread only.
class Button : public DeclarativeUI::SmartComponent, public IToggleStateSource
{
public:
    explicit Button(const std::string& inName, bool inToggle = true);
    ~Button() override;

    // The creator of "button" and "icon-button".
    static Button* Create(rapidxml::xml_node<char>* inNode, const std::string& inName,
                          DeclarativeUI::UIBuilderContext& ioContext);
    // Reads the state attributes of an element (and of its predefined style).
    static ButtonToggleAttributes GetToggleAttribute(rapidxml::xml_node<char>* inNode,
                                                     DeclarativeUI::UIBuilderContext& ioContext);
    // Registers the images (throws when one does not resolve), sizes the button from "img-on"
    // where it has no size yet, and stores the rest of the record.
    void SetToggleAttributes(const ButtonToggleAttributes& inAttributes);

    // Every user change goes through here, so that a derived class sees it.
    virtual void SetToggleState(bool inOn);
    bool GetToggleState() const override { return mOn; }
    bool IsToggle() const { return mToggle; }
    void SetToggledText(const std::string& inText);
    // The text colours of the on and the off state; the current state's colour is applied at once.
    void SetStateTextColours(juce::Colour inOn, juce::Colour inOff);
    // The text colour while hovered (transparent white: none).
    void SetHoverTextColour(juce::Colour inColour) { mTextColourHover = inColour; }

    // The icon side: the attributes of "icon-button" (or of a button with "is-icon" 1), applied to
    // the button with the drawing defaults of an icon button.
    static ButtonIconAttributes GetIconAttribute(rapidxml::xml_node<char>* inNode,
                                                 DeclarativeUI::UIBuilderContext& ioContext);
    void SetButtonAttributes(const ButtonIconAttributes& inAttributes);
    // Reads and applies the icon attributes when the element is the icon kind of its class (its
    // name is inIconElement) or says "is-icon" 1.
    void ReadIconAttributesOf(rapidxml::xml_node<char>* inNode, const char* inIconElement,
                              DeclarativeUI::UIBuilderContext& ioContext);
    // The glyph text shown ("icon-text"); an empty text hides the icon.
    void SetIconText(const std::string& inText);
    const std::string& GetIconText() const { return mIcon.mIconText; }
    bool ShowsIcon() const { return mIcon.mIsIcon; }
    const ButtonIconAttributes& GetIconAttributes() const { return mIcon; }
    // Lays out the icon box and the label box and sizes the icon font to the button's width.
    void UpdateTextLayout();
    // Draws the icon glyph in its box (the end of the background painting).
    void DrawIconText(juce::Graphics& g);
    // The image shown for a state: "img-disable" while disabled (when there is one), else the
    // hover image while hovered, else the state's image; null when that key has none.
    juce::Image* GetCurrentImage(bool inOn);
    // True for a null image and for one whose every pixel is fully transparent.
    static bool IsFullyTransparentImage(const juce::Image& inImage);

    void mouseEnter(const juce::MouseEvent& inEvent) override;
    void mouseExit(const juce::MouseEvent& inEvent) override;
    void mouseDown(const juce::MouseEvent& inEvent) override;
    void mouseUp(const juce::MouseEvent& inEvent) override;
    bool hitTest(int inX, int inY) override;
    void enablementChanged() override;
    void UpdateAfterChildrenLoading() override;
    void InitAfterAllGUILoaded(DeclarativeUI::UIBuilder* inBuilder) override;
    void PaintBackground(juce::Graphics& g) override;
    void PaintDisabledOverlay(juce::Graphics& g) override;
    void UpdateRelativeChildBounds() override;
    const AttributeRegistry& GetAttributes() const override;

protected:
    bool CreateSignalOnDemand(const std::string& inName) override;
    bool CreateSlotOnDemand(const std::string& inName) override;

    // The inner-shadow style of the drawing for a state, when the drawing has a border and a shadow.
    void ApplyInnerShadow(bool inOn);
    // The text colour and border while hovered or not.
    void ApplyHoverColours(bool inHovered);
    // On a change of state: the label or icon texts of the new state.
    void SwapStateTexts(bool inOn);
    // The icon font height before loading: the icon size read, else the drawing's own font height.
    float GetIconFontHeight() const;
    // The icon font at that height; the default font when the font file is missing (logged).
    juce::Font LoadIconFont() const;
    // Once loaded, turns the icon sizes read in pixels into fractions of the button's size: the
    // font size and the box's x and w when there is a width, its y and h when there is a height.
    // A size still 0 keeps them in pixels until the first layout that has one.
    void ConvertIconSizes();

    bool mToggle = true;
    bool mOn = false;
    bool mRightClickOnly = false;
    bool mHasTextColours = false;
    juce::Colour mTextColourOff{0x00ffffffu};
    juce::Colour mTextColourOn{0x00ffffffu};
    juce::Colour mTextColourHover{0x00ffffffu};
    bool mHasBackgroundColours = false;
    bool mHasBorderColours = false;
    juce::Colour mBackgroundOn{0x00ffffffu};
    juce::Colour mBackgroundOff{0x00000000u};
    juce::Colour mForegroundSaved{0x00000000u};
    juce::Colour mBorderOn{0x00ffffffu};
    juce::Colour mBorderOff{0x00000000u};
    juce::Colour mBorderHover{0x00ffffffu};
    juce::Colour mHoverColourSaved{0x00ffffffu};
    bool mHoverColourSavedValid = false;
    juce::Colour mHoverColourOn{0x00ffffffu};
    std::string mTextOn;
    std::string mTextOff;
    std::string mIconTextOn;
    std::string mIconTextOff;
    bool mGlowWhenOn = false;
    int mInnerShadowOff = 1;
    int mInnerShadowOn = 0;
    ButtonIconAttributes mIcon;
    bool mFontFollowsWidth = true;
    bool mIconLoaded = false;
    bool mIconWidthInPixels = false;
    bool mIconHeightInPixels = false;

    std::unique_ptr<DeclarativeUI::SignalInt> mSignalToggleStateChanged;
    std::unique_ptr<DeclarativeUI::SignalInt> mSignalToggleStateChangedInverted;
    std::unique_ptr<DeclarativeUI::SignalVoid> mSignalToggleOn;
    std::unique_ptr<DeclarativeUI::SignalVoid> mSignalToggleOff;
    std::unique_ptr<DeclarativeUI::SignalInt> mSignalToggleStatus;
};

} // namespace Norvane::JuceNorvaneLib
