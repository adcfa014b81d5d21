/*
 * Draws the module's widgets just as JUCE's third-generation look does. The overrides from
 * drawScrollbar to drawTooltip pass their arguments on unchanged to LookAndFeel_V3 and return what
 * it returns, so each is a place where one widget's look can be changed without touching the rest.
 * JUCE calls them while it paints or lays out components; they keep no state between calls.
 */
#include "NLookAndFeel.h"

namespace Norvane::JuceNorvaneLib {

NLookAndFeel::NLookAndFeel() = default;
NLookAndFeel::~NLookAndFeel() = default;
bool NLookAndFeel::InitFromXML(const rapidxml::xml_node<char>*, const DeclarativeUI::UIBuilderContext&) { return true; }
// The three font getters build a new font per call, so changing a returned font affects nobody
// else. The 15 is JUCE's font height, which is not a size in points.
juce::Font NLookAndFeel::GetIconFont() { return juce::Font(15.0f); }
juce::Font NLookAndFeel::GetMenuFont() { return juce::Font(15.0f); }
juce::Font NLookAndFeel::GetBrandFont() { return juce::Font(15.0f); }
void NLookAndFeel::SetPopupMenuFont(const juce::Font& inFont) { mPopupMenuFont = inFont; }
void NLookAndFeel::StrokePathWithGlow(juce::Graphics&, const juce::Path&, float, float, juce::Colour) {}
void NLookAndFeel::FillPathWithGlow(juce::Graphics&, const juce::Path&, float, juce::Colour) {}
void NLookAndFeel::DrawGlow(juce::Graphics&, const juce::Path&, float, juce::Colour) {}
void NLookAndFeel::ApplyColours() {}
float NLookAndFeel::GetMetric(const std::string&) const { return 0.0f; }
void NLookAndFeel::AddUser() {}
void NLookAndFeel::RemoveUser() {}
std::size_t NLookAndFeel::GetUserCount() { return 0; }
void NLookAndFeel::InstallAsDefault() {}
bool NLookAndFeel::IsInstalledAsDefault() { return false; }
void NLookAndFeel::drawScrollbar(juce::Graphics& a0, juce::ScrollBar& a1, int x, int y, int width, int height, bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown)
{
    // The base class is named explicitly in this and the following overrides. A plain call would
    // be dispatched virtually, land here again and recurse without end. The thumb position and
    // size are pixels along the bar's long side.
    juce::LookAndFeel_V3::drawScrollbar(a0, a1, x, y, width, height, isScrollbarVertical, thumbStartPosition, thumbSize, isMouseOver, isMouseDown);
}
int NLookAndFeel::getMinimumScrollbarThumbSize(juce::ScrollBar& a0)
{
    return juce::LookAndFeel_V3::getMinimumScrollbarThumbSize(a0);
}
int NLookAndFeel::getDefaultScrollbarWidth()
{
    // JUCE's viewports take their bar thickness from this value, so another number moves layout
    // and not just painting.
    return juce::LookAndFeel_V3::getDefaultScrollbarWidth();
}
void NLookAndFeel::drawButtonBackground(juce::Graphics& a0, juce::Button& a1, const juce::Colour& backgroundColour, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // JUCE's text button paints this first and then calls drawButtonText, so the label lies on
    // top. The colour passed in has already been picked for the button's on or off state.
    juce::LookAndFeel_V3::drawButtonBackground(a0, a1, backgroundColour, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}
void NLookAndFeel::drawButtonText(juce::Graphics& a0, juce::TextButton& a1, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    juce::LookAndFeel_V3::drawButtonText(a0, a1, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}
void NLookAndFeel::drawToggleButton(juce::Graphics& a0, juce::ToggleButton& a1, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The base implementation draws its box through the virtual drawTickBox, so control comes back
    // to the override below, and a change there shows in toggle buttons too.
    juce::LookAndFeel_V3::drawToggleButton(a0, a1, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}
void NLookAndFeel::drawTickBox(juce::Graphics& a0, juce::Component& a1, float x, float y, float w, float h, bool ticked, bool isEnabled, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    juce::LookAndFeel_V3::drawTickBox(a0, a1, x, y, w, h, ticked, isEnabled, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}
void NLookAndFeel::drawTextEditorOutline(juce::Graphics& a0, int width, int height, juce::TextEditor& a3)
{
    // JUCE's text editor calls this after its content has been painted, so an opaque fill here
    // would hide the text.
    juce::LookAndFeel_V3::drawTextEditorOutline(a0, width, height, a3);
}
void NLookAndFeel::drawTreeviewPlusMinusBox(juce::Graphics& a0, const juce::Rectangle<float>& area, juce::Colour backgroundColour, bool isOpen, bool isMouseOver)
{
    juce::LookAndFeel_V3::drawTreeviewPlusMinusBox(a0, area, backgroundColour, isOpen, isMouseOver);
}
void NLookAndFeel::drawBubble(juce::Graphics& a0, juce::BubbleComponent& a1, const juce::Point<float>& tip, const juce::Rectangle<float>& body)
{
    juce::LookAndFeel_V3::drawBubble(a0, a1, tip, body);
}
void NLookAndFeel::drawAlertBox(juce::Graphics& a0, juce::AlertWindow& a1, const juce::Rectangle<int>& textArea, juce::TextLayout& a3)
{
    juce::LookAndFeel_V3::drawAlertBox(a0, a1, textArea, a3);
}
int NLookAndFeel::getAlertBoxWindowFlags()
{
    // These flags decide the native window style of an alert, not what is painted in it.
    return juce::LookAndFeel_V3::getAlertBoxWindowFlags();
}
int NLookAndFeel::getAlertWindowButtonHeight()
{
    // Alert windows use this height when they place their buttons, so it affects layout as well.
    return juce::LookAndFeel_V3::getAlertWindowButtonHeight();
}
void NLookAndFeel::drawPopupMenuBackground(juce::Graphics& a0, int width, int height)
{
    juce::LookAndFeel_V3::drawPopupMenuBackground(a0, width, height);
}
void NLookAndFeel::drawPopupMenuItem(juce::Graphics& a0, const juce::Rectangle<int>& area, bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText, const juce::Drawable* icon, const juce::Colour* textColour)
{
    // The icon and the text colour are pointers because an item may have neither; null is handed
    // on as it came, and code added here must test before using them.
    juce::LookAndFeel_V3::drawPopupMenuItem(a0, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text, shortcutKeyText, icon, textColour);
}
juce::Font NLookAndFeel::getPopupMenuFont()
{
    // JUCE's base class both measures and draws menu items with this font, so a different font in
    // the drawing code alone would make text and item width disagree.
    return juce::LookAndFeel_V3::getPopupMenuFont();
}
void NLookAndFeel::drawMenuBarBackground(juce::Graphics& a0, int width, int height, bool a3, juce::MenuBarComponent& a4)
{
    juce::LookAndFeel_V3::drawMenuBarBackground(a0, width, height, a3, a4);
}
void NLookAndFeel::drawComboBox(juce::Graphics& a0, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    juce::LookAndFeel_V3::drawComboBox(a0, width, height, isButtonDown, buttonX, buttonY, buttonW, buttonH, box);
}
juce::Font NLookAndFeel::getComboBoxFont(juce::ComboBox& a0)
{
    return juce::LookAndFeel_V3::getComboBoxFont(a0);
}
void NLookAndFeel::positionComboBoxText(juce::ComboBox& a0, juce::Label& a1)
{
    // The base implementation places the label and also gives it the font from getComboBoxFont, so
    // the two overrides belong together.
    juce::LookAndFeel_V3::positionComboBoxText(a0, a1);
}
void NLookAndFeel::drawLinearSlider(juce::Graphics& a0, int x, int y, int width, int height, float sliderPos, float minSliderPos, float maxSliderPos, const juce::Slider::SliderStyle a8, juce::Slider& a9)
{
    // The slider positions are pixel coordinates, not slider values. The minimum and maximum
    // positions matter for styles with two or three thumbs.
    juce::LookAndFeel_V3::drawLinearSlider(a0, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, a8, a9);
}
void NLookAndFeel::drawCornerResizer(juce::Graphics& a0, int w, int h, bool isMouseOver, bool isMouseDragging)
{
    juce::LookAndFeel_V3::drawCornerResizer(a0, w, h, isMouseOver, isMouseDragging);
}
void NLookAndFeel::drawDocumentWindowTitleBar(juce::DocumentWindow& a0, juce::Graphics& a1, int w, int h, int titleSpaceX, int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft)
{
    // The icon may be null for a window without one.
    juce::LookAndFeel_V3::drawDocumentWindowTitleBar(a0, a1, w, h, titleSpaceX, titleSpaceW, icon, drawTitleTextOnLeft);
}
juce::Button* NLookAndFeel::createDocumentWindowButton(int buttonType)
{
    // The button is newly allocated and passes to the caller, the document window, which owns and
    // deletes it; keep no pointer to it here.
    return juce::LookAndFeel_V3::createDocumentWindowButton(buttonType);
}
void NLookAndFeel::drawTooltip(juce::Graphics& a0, const juce::String& text, int width, int height)
{
    // Width and height are the size of the tooltip component, settled before this is called, so
    // larger text would be clipped.
    juce::LookAndFeel_V3::drawTooltip(a0, text, width, height);
}

} // namespace Norvane::JuceNorvaneLib
