#pragma once

#include "CSingleton.h"
#include "DeclarativeUI/UIBuilderContext.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace Norvane::JuceNorvaneLib {

// Drawn and placed like JUCE's caret, but it blinks on a timer of its own that runs only while its
// text editor has the keyboard focus (JUCE's keeps blinking, unseen, in every editable text editor).
// The text editor places its caret whenever it gains or loses the focus, which starts or stops
// the blink.
class FocusBlinkingCaret : public juce::CaretComponent
{
public:
    explicit FocusBlinkingCaret(juce::Component* inOwner);
    void setCaretPosition(const juce::Rectangle<int>& inCharacterArea) override;
    bool IsBlinking() const { return mBlink.isTimerRunning(); }

private:
    static constexpr int kBlinkMs = 380;
    struct Blink : juce::Timer
    {
        explicit Blink(FocusBlinkingCaret& inCaret) : mCaret(inCaret) {}
        void timerCallback() override;
        FocusBlinkingCaret& mCaret;
    };
    bool ShouldBeShown() const;

    juce::Component* mOwner;
    Blink mBlink;
};

// The single look-and-feel of the process: the named colours handed to JUCE's colour identifiers,
// a few metrics of combo boxes, scroll bars and popup menus, the fonts of menus and icons, glowing
// strokes, and the dark drawing of the JUCE widgets that the editors use directly. Message thread
// only.
//
// Its life is counted: every edit controller and every open editor that draws with it is a user
// (AddUser / RemoveUser, or a ScopedUser); the last user to leave deletes it, the named colours,
// the fonts and the image cache with it, in whatever order the users come and go.
class NLookAndFeel : public juce::LookAndFeel_V3, public CSingleton<NLookAndFeel>
{
public:
    NLookAndFeel();
    ~NLookAndFeel() override;

    // Applies a GUI file's "lookandfeel" node (null allowed): toggle-button style, colours,
    // metrics and skins; then ApplyColours. Throws CException on an invalid child.
    virtual bool InitFromXML(const rapidxml::xml_node<char>* inNode, const DeclarativeUI::UIBuilderContext& inContext);
    virtual juce::Font GetIconFont();
    virtual juce::Font GetMenuFont();
    virtual juce::Font GetBrandFont();
    virtual void SetPopupMenuFont(const juce::Font& inFont);
    // The menus' font becomes the menu font at its height times inScale; its file is read when a
    // menu first asks for it, not when the editor is sized.
    void SetPopupMenuScale(float inScale);
    virtual void StrokePathWithGlow(juce::Graphics& g, const juce::Path& inPath, float inLineThickness, float inGlowSize,
                                    juce::Colour inColour);
    virtual void FillPathWithGlow(juce::Graphics& g, const juce::Path& inPath, float inGlowSize, juce::Colour inColour);
    virtual void DrawGlow(juce::Graphics& g, const juce::Path& inPath, float inGlowSize, juce::Colour inColour);
    // Copies the named colours into JUCE's colour identifiers.
    virtual void ApplyColours();

    // A metric by name; 0 for a name that is not one of the six.
    float GetMetric(const std::string& inName) const;
    const std::map<std::string, float>& GetMetrics() const { return mMetrics; }
    bool UsesDefaultToggleButtons() const { return mDefaultToggleButtons; }

    // Scroll bars.
    void drawScrollbar(juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                       int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    int getMinimumScrollbarThumbSize(juce::ScrollBar&) override;
    // The default sans-serif font (upright) comes from the bundle's text font when it has one.
    juce::Typeface::Ptr getTypefaceForFont(const juce::Font& inFont) override;
    // The styles of the bundle's text font, once a face of it is loaded: JUCE knows only the
    // system's fonts.
    static juce::StringArray GetTextFontStyles(const juce::String& inFamily);
    int getDefaultScrollbarWidth() override;

    // Buttons.
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;
    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                          bool shouldDrawButtonAsDown) override;
    void drawTickBox(juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked, bool isEnabled,
                     bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // Text editors and tree views.
    void drawTextEditorOutline(juce::Graphics&, int width, int height, juce::TextEditor&) override;
    // A FocusBlinkingCaret.
    juce::CaretComponent* createCaretComponent(juce::Component* keyFocusOwner) override;
    void drawTreeviewPlusMinusBox(juce::Graphics&, const juce::Rectangle<float>& area, juce::Colour backgroundColour,
                                  bool isOpen, bool isMouseOver) override;

    // Bubbles and alert boxes.
    void drawBubble(juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                    const juce::Rectangle<float>& body) override;
    void drawAlertBox(juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                      juce::TextLayout&) override;
    int getAlertBoxWindowFlags() override;
    int getAlertWindowButtonHeight() override;

    // Popup menus.
    void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem(juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void drawMenuBarBackground(juce::Graphics&, int width, int height, bool, juce::MenuBarComponent&) override;

    // Combo boxes.
    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                      int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;
    void positionComboBoxText(juce::ComboBox&, juce::Label&) override;

    // Sliders.
    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                          float maxSliderPos, const juce::Slider::SliderStyle, juce::Slider&) override;

    // Windows.
    void drawCornerResizer(juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    void drawDocumentWindowTitleBar(juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX,
                                    int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton(int buttonType) override;

    // Tooltips: the editors show theirs with their own components.
    void drawTooltip(juce::Graphics&, const juce::String& text, int width, int height) override;

    // Users of the look-and-feel (edit controllers, open editors). It is made when first drawn with
    // (GetInstance, on the message thread), not when a user comes: an instance that never opens an
    // editor never makes it. The last user to leave deletes it, on the message thread (at once when
    // it leaves there), with the colours, fonts and images.
    static void AddUser();
    static void RemoveUser();
    static std::size_t GetUserCount();
    // Makes it JUCE's default look-and-feel (starts JUCE's Desktop), on the message thread; nothing
    // when nobody uses it or when it is the default already.
    static void InstallAsDefault();
    static bool IsInstalledAsDefault();

    // An editor's hold on the look-and-feel for as long as it lives.
    class ScopedUser
    {
    public:
        ScopedUser() { AddUser(); }
        ~ScopedUser() { RemoveUser(); }
        ScopedUser(const ScopedUser&) = delete;
        ScopedUser& operator=(const ScopedUser&) = delete;
    };

protected:
    bool mDefaultToggleButtons = true;
    std::map<std::string, float> mMetrics;
    juce::Font mPopupMenuFont;
    float mPopupMenuScale = 1.0f;
    bool mPopupMenuFontMade = true;

private:
    // The bundle's text font, regular and bold, loaded together at the first text; empty when the
    // bundle lacks them.
    juce::Typeface::Ptr GetTextFace(bool inBold);
    std::mutex mTextFacesMutex;
    bool mTextFacesLoaded = false;
    juce::Typeface::Ptr mTextFaces[2];
};

} // namespace Norvane::JuceNorvaneLib
