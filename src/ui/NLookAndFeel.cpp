/*
 * Draws the widgets of the GUI for JUCE: its callbacks paint with colours from NColour, fonts from
 * NFont and a small table of named metrics. InitFromXML changes these colours and metrics from a
 * GUI XML node, and ApplyColours then copies the named colours to JUCE's colour ids, where the
 * drawing methods find them. One shared instance serves the users counted by AddUser and
 * RemoveUser. When the last one leaves, the deletion goes to the message thread, which counts
 * again, takes the instance away from JUCE's Desktop and destroys it with its helpers.
 * InstallAsDefault does nothing without a counted user, so AddUser comes first.
 */
#include "NLookAndFeel.h"

#include "CException.h"
#include "CLog.h"
#include "DecodedImageCache.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "JuceText.h"
#include "NColour.h"
#include "NFont.h"
#include "NorvaneImageManager.h"
#include "juce/MessageThreadCall.h"
#include "xml_tools.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

namespace {

// The keys of mMetrics, and at the same time the names a "constants" node of the GUI XML uses.
// Changing a text here changes what GUI files must write.
constexpr const char* kComboRoundedCorner = "combo-roundedcorner";
constexpr const char* kComboTwoTriangles = "combo-two-triangles";
constexpr const char* kComboTextPadding = "combo-txt-padding";
constexpr const char* kScrollbarRoundedCorner = "scrollbar-roundedcorner";
constexpr const char* kScrollbarThumbIndent = "scrollbar-thumbindent";
constexpr const char* kPopupMenuItemHeight = "popupmenu-item-height";

// Guards sUsers. It is held just long enough to read or change the count and is not recursive, so
// it must be free before DeleteWhenUnused runs.
std::mutex sUsersMutex;
std::size_t sUsers = 0;
// Whether JUCE's default look-and-feel is ours: changed on the message thread only.
std::atomic<bool> sInstalledAsDefault{false};

// The editor's text font: a cut of the system's sans-serif font to the scripts an editor shows,
// written into the bundle's fonts/ folder at build time (scripts/make_text_fonts.py). JUCE builds
// a glyph's kerning by walking every character of its font, so the first text of an editor costs
// in proportion to the font's size. Characters the cut lacks come from the system's font.
constexpr const char* kTextFontFile = "BrisquelSans.ttf";
constexpr const char* kBoldTextFontFile = "BrisquelSans-Bold.ttf";
// The system font it is cut from, served by the cut when a GUI file names it.
constexpr const char* kSystemTextFamily = "DejaVu Sans";

// The styles of the text font's faces loaded so far, by family: JUCE lists only the system's.
// Standard strings, not JUCE's: this object goes when the module is unloaded, after JUCE's count of
// its live string arrays (made with the first of them, later than this) has reported those still
// alive as leaked.
std::mutex sTextStylesMutex;
std::map<std::string, std::vector<std::string>> sTextStyles;

// The family's entry is made with its first style. A style already listed is not added again, so
// two faces that report the same family and style leave one entry.
void RememberTextStyle(const juce::String& inFamily, const juce::String& inStyle)
{
    std::lock_guard<std::mutex> lock(sTextStylesMutex);
    std::vector<std::string>& styles = sTextStyles[inFamily.toStdString()];
    const std::string style = inStyle.toStdString();
    if (std::find(styles.begin(), styles.end(), style) == styles.end())
        styles.push_back(style);
}

// Copies by length because rapidxml gives a value as a pointer and a size, and depending on the
// parse flags no terminator follows it.
std::string LookText(const rapidxml::xml_attribute<char>* inAttribute)
{
    return std::string(inAttribute->value(), inAttribute->value_size());
}

// Runs on the message thread: at once when called there (with its turn held) or when JUCE has no
// message manager, else through JUCE's queue, never waiting for the message thread.
void OnMessageThread(std::function<void()> inAction)
{
    // The turn is declared in the condition, so it stays held until the action beside it has run.
    // callAsync gets a copy of the action, which leaves this one usable if the queue refuses the
    // message.
    if (!juce::MessageManager::getInstanceWithoutCreating())
        inAction();
    else if (const auto turn = Norvane::Platform::TakeTurnIfMessageThread())
        inAction();
    else if (!juce::MessageManager::callAsync(inAction))
        inAction();
}

// The order matters: the count is checked, JUCE lets go of the look-and-feel, and then the
// look-and-feel is destroyed, taking NColour and NFont with it. The image manager follows, and the
// decoded images come last because they can be released only when nothing holds them.
void DeleteWhenUnused()
{
    {
        // The block ends the lock before anything is destroyed; it covers the count alone.
        std::lock_guard<std::mutex> lock(sUsersMutex);
        // A user that came while the deletion was on its way keeps everything.
        if (sUsers != 0)
            return;
    }
    // JUCE must not keep the look-and-feel as its default once it is deleted (and its Desktop is
    // not started only to be told so).
    if (sInstalledAsDefault.exchange(false) && juce::MessageManager::getInstanceWithoutCreating())
        juce::Desktop::getInstance().setDefaultLookAndFeel(nullptr);
    NLookAndFeel::DestroyInstance();
    NorvaneImageManager::DestroyInstance();
    // Nothing of the editors holds a decoded image any more.
    DecodedImageCache::GetInstance().ReleaseUnused();
}

// A colour with its alpha multiplied, rounded to the nearest integer and kept at most 255.
juce::Colour WithAlphaTimes(juce::Colour inColour, float inFactor)
{
    // An opaque colour (alpha 255) times 0.02 gives 5.1 and so 5; times 0.75 it gives 191.25 and
    // so 191. The limit of 255 keeps a factor above 1 from wrapping round in the 8-bit alpha.
    const int alpha = std::min(255, static_cast<int>(std::lround(inColour.getAlpha() * inFactor)));
    return inColour.withAlpha(static_cast<juce::uint8>(alpha));
}

// A font of the resources; one that cannot be loaded is logged and replaced by the fallback.
juce::Font LoadedFont(const std::string& inFileName, const juce::Font& inFallback)
{
    try
    {
        // NFont caches a font after it has loaded, so a file that fails is tried, and logged,
        // again at each call.
        return NFont::GetInstance()->GetFont(inFileName);
    }
    catch (const CException& e)
    {
        NLOG("description", kLogError, e.what());
        return inFallback;
    }
}

// A component without a parent is judged by its own state alone; otherwise a disabled parent is
// enough to have it drawn as disabled.
bool IsEnabledWithParent(const juce::Component& inComponent)
{
    const juce::Component* parent = inComponent.getParentComponent();
    return inComponent.isEnabled() && (!parent || parent->isEnabled());
}

} // namespace

NLookAndFeel::NLookAndFeel()
{
    // JUCE's own toggle buttons are used until a "user_togglebutton" node turns them off.
    mDefaultToggleButtons = true;
    mPopupMenuFont = juce::Font();
    setUsingNativeAlertWindows(true);
    // Sets the colours already here, so that widgets have them even when InitFromXML is not
    // called.
    ApplyColours();
    // The full list of metrics with their defaults. InitFromXML changes entries but does not add
    // any and throws for a name that is missing, so a new metric needs its default here before a
    // GUI file can set it.
    mMetrics = {{kComboRoundedCorner, 5.0f},     {kComboTwoTriangles, 0.0f},    {kComboTextPadding, 2.0f},
                {kScrollbarRoundedCorner, 0.0f}, {kScrollbarThumbIndent, 2.0f}, {kPopupMenuItemHeight, 42.0f}};
}

// The colours set from XML and the cached fonts end with the look-and-feel; the next instance
// starts again from the defaults.
NLookAndFeel::~NLookAndFeel()
{
    NColour::DestroyInstance();
    NFont::DestroyInstance();
}

// A null node is accepted: the loop does not run, the colours are applied again and true is
// returned. Errors come as exceptions, since true is the only value returned. An exception leaves
// the metrics and colours of the earlier children changed, without the ApplyColours that would
// bring them to JUCE.
bool NLookAndFeel::InitFromXML(const rapidxml::xml_node<char>* inNode, const DeclarativeUI::UIBuilderContext& inContext)
{
    for (const auto* child = inNode ? inNode->first_node() : nullptr; child; child = child->next_sibling())
    {
        // Text and comments between the elements are nodes too for rapidxml; they are passed over
        // instead of being refused as unknown names.
        if (child->type() != rapidxml::node_element)
            continue;
        const std::string name(child->name(), child->name_size());
        if (name == "user_togglebutton")
        {
            // One flag for both drawToggleButton and drawTickBox, so that the box and its button
            // change style together.
            mDefaultToggleButtons = false;
        }
        else if (name == "colour")
        {
            const auto* colourName = child->first_attribute("name");
            xml_tools::CheckRequiredAttribute(colourName, NLOG_FILE, __LINE__, "name");
            const auto* value = child->first_attribute("value");
            xml_tools::CheckRequiredAttribute(value, NLOG_FILE, __LINE__, "value");
            // This reaches NColour alone. JUCE's colour ids keep their old values until
            // ApplyColours runs after the loop.
            NColour::GetInstance()->SetColour(LookText(colourName), NColour::GetColourFromAttribute(value, inContext));
        }
        else if (name == "constants")
        {
            const auto* metricName = child->first_attribute("name");
            xml_tools::CheckRequiredAttribute(metricName, NLOG_FILE, __LINE__, "name");
            const auto* value = child->first_attribute("value");
            xml_tools::CheckRequiredAttribute(value, NLOG_FILE, __LINE__, "value");
            // Looked up with find because the index operator would silently add an entry for a
            // misspelt name.
            const auto metric = mMetrics.find(LookText(metricName));
            if (metric == mMetrics.end())
                throw CException("Attribute " + LookText(metricName) + " not initialized on lookandfeel CTOR",
                                 "Norvane::JuceNorvaneLib::NLookAndFeel::InitFromXML", __LINE__);
            // The longest leading part that reads as a number; 0 when there is none. A value that is
            // not finite or beyond the pixel limit is refused by name.
            const std::string text = LookText(value);
            metric->second = static_cast<float>(DeclarativeUI::UIBuilderUtils::CheckedInRange(
                LookText(metricName), std::strtod(text.c_str(), nullptr), -DeclarativeUI::UIBuilderUtils::kMaxPixels,
                DeclarativeUI::UIBuilderUtils::kMaxPixels));
        }
        else if (name == "skin")
        {
            xml_tools::CheckRequiredAttribute(child->first_attribute("name"), NLOG_FILE, __LINE__, "name");
            NColour::GetInstance()->SetSkinColours(child, inContext);
        }
        else
        {
            NTHROW("[XML] Invalid Node in LookAndFeel: " + name);
        }
    }
    // Once, after the last child, so "colour" and "skin" nodes may stand in any order.
    ApplyColours();
    return true;
}

// Writes both tables over whatever the colour ids held, so a colour set on this object by
// setColour for one of these ids is lost at the next call.
void NLookAndFeel::ApplyColours()
{
    NColour& colours = *NColour::GetInstance();
    // Several ids share one name: "combobox-text" colours the text, the button and the arrow of a
    // combo box, and "popupmenu-text" serves the items, the headers and also the separator lines,
    // which drawPopupMenuItem draws in the header's colour.
    const std::pair<int, const char*> named[] = {
        {juce::PopupMenu::backgroundColourId, "popupmenu-bg"},
        {juce::PopupMenu::headerTextColourId, "popupmenu-text"},
        {juce::PopupMenu::textColourId, "popupmenu-text"},
        {juce::PopupMenu::highlightedBackgroundColourId, "popupmenu-active-bg"},
        {juce::PopupMenu::highlightedTextColourId, "popupmenu-active-text"},
        {juce::ScrollBar::backgroundColourId, "scrollbar-bg"},
        {juce::ScrollBar::thumbColourId, "scrollbar-thumb"},
        {juce::ComboBox::backgroundColourId, "combobox-bg"},
        {juce::ComboBox::textColourId, "combobox-text"},
        {juce::ComboBox::buttonColourId, "combobox-text"},
        {juce::ComboBox::arrowColourId, "combobox-text"},
    };
    for (const auto& [id, name] : named)
        setColour(id, colours.GetColour(name));
    // Colours as 0xAARRGGBB that no name in a GUI file reaches. An alpha of 00 makes the outline
    // of combo boxes and of slider text boxes invisible.
    const std::pair<int, juce::uint32> fixed[] = {
        {juce::TextButton::buttonColourId, 0xff111111},
        {juce::TextButton::textColourOffId, 0xffffffff},
        {juce::TextButton::textColourOnId, 0xff99b9e7},
        {juce::ComboBox::outlineColourId, 0x00000000},
        {juce::Label::textColourId, 0xffd3d3d3},
        {juce::TextEditor::backgroundColourId, 0xff000000},
        {juce::TextEditor::outlineColourId, 0xff808080},
        {juce::TextEditor::focusedOutlineColourId, 0xffd3d3d3},
        {juce::TextEditor::shadowColourId, 0xff555555},
        {juce::TextEditor::highlightColourId, 0xffffffff},
        {juce::TextEditor::highlightedTextColourId, 0xff000000},
        {juce::TextEditor::textColourId, 0xffffffff},
        {juce::CaretComponent::caretColourId, 0xffffffff},
        {juce::TooltipWindow::backgroundColourId, 0xff103d6a},
        {juce::TooltipWindow::textColourId, 0xffd3d3d3},
        {juce::TooltipWindow::outlineColourId, 0xff9ae6ff},
        {juce::Slider::textBoxOutlineColourId, 0x00000000},
    };
    for (const auto& [id, argb] : fixed)
        setColour(id, juce::Colour(argb));
}

// A name that is not in the table reads as 0, whereas InitFromXML throws for it; a misspelt key in
// the drawing code therefore shows as a missing size, not as an error.
float NLookAndFeel::GetMetric(const std::string& inName) const
{
    const auto found = mMetrics.find(inName);
    return found == mMetrics.end() ? 0.0f : found->second;
}

// Fonts

juce::Font NLookAndFeel::GetIconFont()
{
    return LoadedFont("fontawesome-webfont.ttf", juce::Font(15.0f));
}

juce::Font NLookAndFeel::GetMenuFont()
{
    // The metric counts as points, not as JUCE's font height. JUCE converts it with the typeface's
    // own ratio, so getHeight of the result is in general not the 42 of the default.
    return LoadedFont("RobotoCondensed-Regular.ttf", juce::Font()).withPointHeight(GetMetric(kPopupMenuItemHeight));
}

juce::Font NLookAndFeel::GetBrandFont()
{
    return LoadedFont("Norvane.ttf", juce::Font(15.0f));
}

// Text in the default sans-serif font, or in the family the cut was made from, gets the bundled
// face. There are a regular and a bold face but no italic, so italic text goes to JUCE, as does
// text whose face failed to load.
juce::Typeface::Ptr NLookAndFeel::getTypefaceForFont(const juce::Font& inFont)
{
    const juce::String name = inFont.getTypefaceName();
    if ((name == juce::Font::getDefaultSansSerifFontName() || name == kSystemTextFamily) && !inFont.isItalic())
        if (juce::Typeface::Ptr face = GetTextFace(inFont.isBold()))
            return face;
    return juce::LookAndFeel_V3::getTypefaceForFont(inFont);
}

// Returns a copy made under the lock. A family has no styles here until GetTextFace has loaded one
// of its faces, so the list can be empty at first.
juce::StringArray NLookAndFeel::GetTextFontStyles(const juce::String& inFamily)
{
    std::lock_guard<std::mutex> lock(sTextStylesMutex);
    juce::StringArray styles;
    const auto found = sTextStyles.find(inFamily.toStdString());
    if (found != sTextStyles.end())
        for (const std::string& style : found->second)
            styles.add(juce::String::fromUTF8(style.c_str()));
    return styles;
}

juce::Typeface::Ptr NLookAndFeel::GetTextFace(bool inBold)
{
    // JUCE asks from whichever thread draws text first (the OpenGL thread among them).
    std::lock_guard<std::mutex> lock(mTextFacesMutex);
    // The flag is set before the files are tried, so a face that fails is not tried again at every
    // text: it costs one warning and its pointer stays null. The lock on the faces is taken first
    // and the one on the styles inside it, in RememberTextStyle; the reverse order elsewhere could
    // deadlock.
    if (!mTextFacesLoaded)
    {
        mTextFacesLoaded = true;
        // The order must match the index in the return below: 0 is regular, 1 is bold.
        const char* const files[2] = {kTextFontFile, kBoldTextFontFile};
        for (int i = 0; i < 2; ++i)
        {
            // Each file has its own try, so a missing bold face leaves the regular one in use.
            try
            {
                // LoadFont and not GetFont, because this can run on any thread while NFont's cache
                // belongs to the message thread.
                mTextFaces[i] = NFont::LoadFont(files[i]);
                if (mTextFaces[i])
                    RememberTextStyle(mTextFaces[i]->getName(), mTextFaces[i]->getStyle());
            }
            catch (const CException& e)
            {
                NLOG("gui", kLogWarning, e.what(), "; the system's sans-serif font is used");
            }
        }
    }
    // Null when the file could not be loaded; the caller then falls back to JUCE's choice.
    return mTextFaces[inBold ? 1 : 0];
}

// Marks the font as made, so getPopupMenuFont returns it as it is, without the menu scale.
void NLookAndFeel::SetPopupMenuFont(const juce::Font& inFont)
{
    mPopupMenuFont = inFont;
    mPopupMenuFontMade = true;
}

// Clears the mark, so the next getPopupMenuFont builds the font anew from GetMenuFont. That also
// replaces a font given to SetPopupMenuFont: of the two setters, the last call wins.
void NLookAndFeel::SetPopupMenuScale(float inScale)
{
    mPopupMenuScale = inScale;
    mPopupMenuFontMade = false;
}

// Glow

void NLookAndFeel::DrawGlow(juce::Graphics& g, const juce::Path& inPath, float inGlowSize, juce::Colour inColour)
{
    // From the widest and faintest to the narrowest.
    const std::pair<float, float> passes[] = {{0.02f, 1.0f}, {0.04f, 0.8f}, {0.06f, 0.65f}, {0.1f, 0.4f}};
    // Each pair is an alpha factor and a width factor. An opaque colour with a glow size of 10
    // gives strokes 10, 8, 6.5 and 4 wide with alphas 5, 10, 15 and 26. They overlap, so the glow
    // grows stronger towards the path.
    for (const auto& [alpha, width] : passes)
    {
        g.setColour(WithAlphaTimes(inColour, alpha));
        g.strokePath(inPath, juce::PathStrokeType(inGlowSize * width, juce::PathStrokeType::curved,
                                                  juce::PathStrokeType::rounded));
    }
}

void NLookAndFeel::StrokePathWithGlow(juce::Graphics& g, const juce::Path& inPath, float inLineThickness,
                                      float inGlowSize, juce::Colour inColour)
{
    // The glow goes first so that the line lies on top of it. DrawGlow leaves its own faint colour
    // set in the context, so the full colour must be set after it.
    DrawGlow(g, inPath, inGlowSize, inColour);
    g.setColour(inColour);
    g.strokePath(inPath,
                 juce::PathStrokeType(inLineThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void NLookAndFeel::FillPathWithGlow(juce::Graphics& g, const juce::Path& inPath, float inGlowSize, juce::Colour inColour)
{
    DrawGlow(g, inPath, inGlowSize, inColour);
    g.setColour(inColour);
    g.fillPath(inPath);
}

// Scroll bars

void NLookAndFeel::drawScrollbar(juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                 bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool, bool)
{
    // Without a thumb there is nothing to scroll, and the track is left out as well.
    if (thumbSize <= 0)
        return;
    // Both metrics count in tenths of the bar's thickness. On a bar 10 wide the default indent of
    // 2 gives an inset of 2 and a thumb 6 wide. A corner metric of 5 would give the track a radius
    // of 5 and the thumb one of 3, which makes their ends half circles; the default of 0 keeps
    // them square.
    const float thickness = static_cast<float>(isScrollbarVertical ? width : height);
    const float corner = GetMetric(kScrollbarRoundedCorner) * 0.1f;
    const float inset = thickness * GetMetric(kScrollbarThumbIndent) * 0.1f;
    const float trackRadius = thickness * corner;
    const float thumbRadius = (thickness - 2.0f * inset) * corner;
    const juce::Colour track = bar.findColour(juce::ScrollBar::backgroundColourId);
    if (!track.isTransparent())
    {
        g.setColour(track);
        g.fillRoundedRectangle(juce::Rectangle<int>(x, y, width, height).toFloat(), trackRadius);
    }
    // The inset comes from the thickness in both directions, so the gap is the same on the thumb's
    // four sides. Only the direction across the bar starts from x or y; along it
    // thumbStartPosition is the start.
    const juce::Rectangle<float> thumb =
        isScrollbarVertical
            ? juce::Rectangle<float>(x + inset, thumbStartPosition + inset, width - 2.0f * inset, thumbSize - 2.0f * inset)
            : juce::Rectangle<float>(thumbStartPosition + inset, y + inset, thumbSize - 2.0f * inset, height - 2.0f * inset);
    g.setColour(bar.findColour(juce::ScrollBar::thumbColourId));
    g.fillRoundedRectangle(thumb, thumbRadius);
}

int NLookAndFeel::getMinimumScrollbarThumbSize(juce::ScrollBar& bar)
{
    // A vertical bar 5 wide and 200 high gives 10, and one lower than 10 gives its own height. A
    // horizontal bar 200 by 5 gives 5, its thickness.
    return std::min(bar.getWidth() * 2, bar.getHeight());
}

int NLookAndFeel::getDefaultScrollbarWidth()
{
    return 5;
}

// Buttons

void NLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&, bool,
                                        bool shouldDrawButtonAsDown)
{
    const float w = static_cast<float>(button.getWidth());
    const float h = static_cast<float>(button.getHeight());
    // The fill depends on the pressed state alone; the colour JUCE passes in is not used. It stays
    // one pixel inside the button, which leaves room for the outline of the pressed state.
    g.setColour(juce::Colour(shouldDrawButtonAsDown ? 0xff111116u : 0xff1b1b20u));
    g.fillRoundedRectangle(1.0f, 1.0f, w - 2.0f, h - 2.0f, 2.0f);
    if (shouldDrawButtonAsDown)
    {
        g.setColour(juce::Colour(0xff00bcfau));
        g.drawRoundedRectangle(0.0f, 0.0f, w, h, 1.0f, 1.0f);
    }
    g.setColour(juce::Colours::black);
}

void NLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool shouldDrawButtonAsDown)
{
    // Grey remains for a disabled button. The "on" colour stands here for a button held down, not
    // for its toggle state.
    juce::Colour colour(0xff808080u);
    if (IsEnabledWithParent(button))
        colour = button.findColour(shouldDrawButtonAsDown ? juce::TextButton::textColourOnId
                                                          : juce::TextButton::textColourOffId);
    g.setColour(colour);
    g.setFont(getTextButtonFont(button, button.getHeight()));
    g.drawFittedText(button.getButtonText(), 4, 4, button.getWidth() - 8, button.getHeight() - 8,
                     juce::Justification::centred, 1);
}

void NLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button, bool shouldDrawButtonAsHighlighted,
                                    bool shouldDrawButtonAsDown)
{
    if (mDefaultToggleButtons)
    {
        // The class is named in the call because a plain call would come back to this method.
        // JUCE's version draws its box through the virtual drawTickBox, which passes it on to JUCE
        // under the same flag.
        juce::LookAndFeel_V2::drawToggleButton(g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
        return;
    }
    // The box is as high as the button but at most 20, and the text starts 8 after it: a button 16
    // high has a box of 16 and text at 24, one 30 high a box of 20 and text at 28.
    const float box = std::min(static_cast<float>(button.getHeight()), 20.0f);
    drawTickBox(g, button, 0.0f, 0.0f, box, box, button.getToggleState(), button.isEnabled(),
                shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    g.setColour(juce::Colours::white.withAlpha(button.isEnabled() ? 1.0f : 0.5f));
    const int textX = static_cast<int>(std::floor(box)) + 8;
    g.drawFittedText(button.getButtonText(), textX, 0, button.getWidth() - textX - 2, button.getHeight(),
                     juce::Justification::centredLeft, 1);
}

void NLookAndFeel::drawTickBox(juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                               bool ticked, bool isEnabled, bool shouldDrawButtonAsHighlighted,
                               bool shouldDrawButtonAsDown)
{
    if (mDefaultToggleButtons)
    {
        juce::LookAndFeel_V2::drawTickBox(g, component, x, y, w, h, ticked, isEnabled, shouldDrawButtonAsHighlighted,
                                          shouldDrawButtonAsDown);
        return;
    }
    g.setColour(juce::Colour(0xff2a2a2au));
    g.fillRoundedRectangle(x, y, w, h, 5.0f);
    if (!ticked)
        return;
    // The tick is fitted into 13 by 11 with its proportions kept. In a box of 20 at the origin
    // that area starts at (3, 5). Its colour is read from NColour at each drawing, so it does not
    // depend on ApplyColours.
    const juce::Path tick = getTickShape(1.0f);
    g.setColour(NColour::GetInstance()->GetColour("drumlet-blue"));
    g.fillPath(tick, tick.getTransformToScaleToFit(x + w / 2.0f - 7.0f, y + h / 2.0f - 5.0f, 13.0f, 11.0f, true));
}

// Text editors and tree views

FocusBlinkingCaret::FocusBlinkingCaret(juce::Component* inOwner)
    : juce::CaretComponent(inOwner), mOwner(inOwner), mBlink(*this)
{
}

// Called at each move of the caret. Starting the timer again restarts its interval, so the caret
// stays visible while the user types and blinks once it rests. A caret without an owner behaves as
// if it had the focus.
void FocusBlinkingCaret::setCaretPosition(const juce::Rectangle<int>& inCharacterArea)
{
    if (mOwner == nullptr || mOwner->hasKeyboardFocus(false))
        mBlink.startTimer(kBlinkMs);
    else
        mBlink.stopTimer();
    setVisible(ShouldBeShown());
    setBounds(inCharacterArea.withWidth(2));
}

// Adds the modal check to the focus check. The timer depends on the focus alone, so while another
// modal component blocks the owner each tick keeps the caret hidden, and the blinking resumes by
// itself afterwards.
bool FocusBlinkingCaret::ShouldBeShown() const
{
    return mOwner == nullptr || (mOwner->hasKeyboardFocus(false) && !mOwner->isCurrentlyBlockedByAnotherModalComponent());
}

void FocusBlinkingCaret::Blink::timerCallback()
{
    // Switches the caret on and off while it should be shown, and hides it at the next tick when
    // it should not.
    mCaret.setVisible(mCaret.ShouldBeShown() && !mCaret.isVisible());
}

juce::CaretComponent* NLookAndFeel::createCaretComponent(juce::Component* keyFocusOwner)
{
    // JUCE's caller takes ownership of the new caret.
    return new FocusBlinkingCaret(keyFocusOwner);
}

void NLookAndFeel::drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (!IsEnabledWithParent(editor))
        return;
    // The focus of a child counts too, but a read-only editor keeps the plain outline even when it
    // has the focus.
    const bool focused = editor.hasKeyboardFocus(true) && !editor.isReadOnly();
    juce::Colour shadow = editor.findColour(juce::TextEditor::shadowColourId);
    if (focused)
    {
        g.setColour(editor.findColour(juce::TextEditor::focusedOutlineColourId));
        shadow = WithAlphaTimes(shadow, 0.75f);
    }
    else
    {
        g.setColour(editor.findColour(juce::TextEditor::outlineColourId));
    }
    g.drawRect(0, 0, width, height, 1);
    g.setOpacity(1.0f);
    // The bevel is given a height two pixels greater than the editor's, so two of its three bottom
    // lines fall below the visible area.
    juce::LookAndFeel_V2::drawBevel(g, 0, 0, width, height + 2, 3, shadow, shadow);
}

void NLookAndFeel::drawTreeviewPlusMinusBox(juce::Graphics& g, const juce::Rectangle<float>& area,
                                            juce::Colour backgroundColour, bool isOpen, bool)
{
    const int ix = static_cast<int>(area.getX());
    const int iy = static_cast<int>(area.getY());
    const int iw = static_cast<int>(area.getWidth());
    const int ih = static_cast<int>(area.getHeight());
    g.setColour(backgroundColour);
    g.drawRoundedRectangle(area.getX(), static_cast<float>(iy + (ih - iw) / 2), static_cast<float>(iw),
                           static_cast<float>(ih), 5.0f, 1.0f);
    const int cx = ix + iw / 2;
    const int cy = iy + ih / 2;
    // The horizontal bar is the minus of an open item; a closed one gets the vertical bar as well,
    // which makes it a plus.
    g.fillRect(cx - 4, cy - 1, 8, 2);
    if (!isOpen)
        g.fillRect(cx - 1, cy - 4, 2, 8);
}

// Bubbles and alert boxes

void NLookAndFeel::drawBubble(juce::Graphics& g, juce::BubbleComponent&, const juce::Point<float>& tip,
                              const juce::Rectangle<float>& body)
{
    // The arrow's base follows the smaller side of the body and stops at 15: a body 100 by 30
    // gives the least of 30, 9 and 15, so 9.
    const float arrowBase = std::min({0.3f * body.getWidth(), 0.3f * body.getHeight(), 15.0f});
    // The arrow is drawn only where the tip lies inside the maximum area: the body alone would hide
    // it, so the area reaches out to the tip.
    juce::Path bubble;
    bubble.addBubble(body.reduced(2.0f), body.getUnion({tip.x, tip.y, 1.0f, 1.0f}), tip, 5.0f, arrowBase);
    g.setColour(juce::Colours::white);
    g.fillPath(bubble);
    g.setColour(juce::Colours::lightgrey.darker(0.4f));
    g.strokePath(bubble, juce::PathStrokeType(1.0f));
}

void NLookAndFeel::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                juce::TextLayout& textLayout)
{
    juce::Graphics::ScopedSaveState state(g);
    // The outline leaves the corners and the strip to the right of the tab unpainted, so the
    // window must not count as opaque. getAlertBoxWindowFlags asks for the semi-transparent window
    // this needs.
    alert.setOpaque(false);
    // The name is only measured here, to size the tab at the top left. A title 90 wide gives e =
    // 120: the tab's top edge runs from x = 10 to 130, then curves down to the box's top edge at y
    // = 18 by x = 150.
    const int titleWidth = juce::roundToInt(getAlertWindowFont().withHeight(15.0f).getStringWidthFloat(alert.getName()));
    const float e = static_cast<float>((4 * titleWidth) / 3);
    const float w = static_cast<float>(alert.getWidth());
    const float h = static_cast<float>(alert.getHeight());
    juce::Path outline;
    outline.startNewSubPath(10.0f, 0.0f);
    outline.lineTo(e + 10.0f, 0.0f);
    outline.cubicTo(e + 20.0f, 0.0f, e + 20.0f, 18.0f, e + 30.0f, 18.0f);
    outline.lineTo(w - 10.0f, 18.0f);
    outline.cubicTo(w - 5.0f, 18.0f, w, 23.0f, w, 28.0f);
    outline.lineTo(w, h - 10.0f);
    outline.cubicTo(w, h - 5.0f, w, h, w - 10.0f, h);
    outline.lineTo(10.0f, h);
    outline.cubicTo(5.0f, h, 0.0f, h - 5.0f, 0.0f, h - 10.0f);
    outline.lineTo(0.0f, 10.0f);
    outline.cubicTo(0.0f, 5.0f, 5.0f, 0.0f, 10.0f, 0.0f);
    outline.closeSubPath();
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff1d364bu), 0.0f, 0.0f, juce::Colour(0xff182633u), 0.0f, h,
                                           false));
    g.fillPath(outline);
    g.setColour(juce::Colours::white);
    g.strokePath(outline, juce::PathStrokeType(1.0f));
    textLayout.draw(g, textArea.toFloat());
}

int NLookAndFeel::getAlertBoxWindowFlags()
{
    return juce::ComponentPeer::windowIsSemiTransparent;
}

int NLookAndFeel::getAlertWindowButtonHeight()
{
    return 20;
}

// Popup menus

void NLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int, int)
{
    g.fillAll(findColour(juce::PopupMenu::backgroundColourId));
}

void NLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                     bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                     const juce::String& text, const juce::String& shortcutKeyText,
                                     const juce::Drawable* icon, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        // A line one pixel high, 5 in from both sides, just above the middle: a row 12 high drops
        // 12 / 2 - 1 = 5 pixels and draws in the next one.
        juce::Rectangle<int> r = area.withTrimmedLeft(5).withTrimmedRight(5);
        r.removeFromTop(r.getHeight() / 2 - 1);
        g.setColour(findColour(juce::PopupMenu::headerTextColourId));
        g.fillRect(r.removeFromTop(1));
        return;
    }
    // The item's own colour comes before the menu's, the highlight replaces both, and an inactive
    // item then fades whichever was chosen to an alpha of 0.3.
    juce::Colour colour = textColour ? *textColour : findColour(juce::PopupMenu::textColourId);
    juce::Rectangle<int> r = area.reduced(1);
    if (isHighlighted)
    {
        g.setColour(findColour(juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect(r);
        colour = findColour(juce::PopupMenu::highlightedTextColourId);
    }
    if (!isActive)
        colour = colour.withAlpha(0.3f);
    g.setColour(colour);

    // A copy, so the kept menu font does not change. Its height comes from the row, not from the
    // menu scale: a row 28 high gives text of 20.
    juce::Font font = getPopupMenuFont();
    font.setHeight(static_cast<float>(area.getHeight()) / 1.4f);
    g.setFont(font);

    const int rowHeight = r.getHeight();
    // This column is cut off even without an icon or a tick, so the texts of the items line up. A
    // row 30 high leaves r 28 high: the column is 35 wide, and 7 off each side leaves an icon area
    // of 21 by 14.
    const juce::Rectangle<float> iconArea =
        r.removeFromLeft(std::min((rowHeight * 5) / 4, r.getWidth())).reduced(rowHeight / 4).toFloat();
    if (icon)
    {
        // The icon belongs to the menu and is const, so a copy is recoloured.
        std::unique_ptr<juce::Drawable> copy = icon->createCopy();
        if (auto* glyph = dynamic_cast<juce::DrawableText*>(copy.get()))
        {
            // A text icon gets a square box as wide as the icon area, centred on it vertically,
            // and a font height to match, so the letter's size follows the row.
            const float side = iconArea.getWidth();
            glyph->setColour(colour);
            glyph->setBoundingBox(juce::Rectangle<float>(iconArea.getX(), iconArea.getCentreY() - side / 2.0f, side, side));
            glyph->setFontHeight(side);
            glyph->drawWithin(g, iconArea, juce::RectanglePlacement::centred, 1.0f);
        }
        else
        {
            // Black parts take on the text's colour, so they follow the highlight and the faded
            // state; other colours stay. A small icon is not enlarged.
            copy->replaceColour(juce::Colours::black, colour);
            copy->drawWithin(g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                             1.0f);
        }
    }
    else if (isTicked)
    {
        // Reached only without an icon: a ticked item that has one shows the icon alone.
        const juce::Path tick = getTickShape(1.0f);
        g.fillPath(tick, tick.getTransformToScaleToFit(iconArea, true));
    }

    if (hasSubMenu)
    {
        // The arrow's size comes from the menu font, not from the font fitted to the row. An
        // ascent of 20 gives a triangle 12 high and 7.2 wide in a strip of 12, which is cut from r
        // so that the text ends before it.
        const float arrow = 0.6f * getPopupMenuFont().getAscent();
        const juce::Rectangle<int> strip = r.removeFromRight(std::min(static_cast<int>(arrow), r.getWidth()));
        const float x = static_cast<float>(strip.getX());
        const float cy = static_cast<float>(r.getY()) + static_cast<float>(r.getHeight()) / 2.0f;
        juce::Path triangle;
        triangle.addTriangle(x, cy - arrow / 2.0f, x, cy + arrow / 2.0f, x + 0.6f * arrow, cy);
        g.fillPath(triangle);
    }

    r.removeFromRight(std::min(3, r.getWidth()));
    g.drawFittedText(text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        // The shortcut is three quarters of the text's height, 15 beside a text of 20, at the
        // right end of the same rectangle. The limits are those JUCE sets for font heights.
        juce::Font shortcutFont = font;
        shortcutFont.setHeight(juce::jlimit(0.1f, 10000.0f, font.getHeight() * 0.75f));
        shortcutFont.setHorizontalScale(0.95f);
        g.setFont(shortcutFont);
        g.drawText(shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

juce::Font NLookAndFeel::getPopupMenuFont()
{
    // Built at the first use and then kept. A "popupmenu-item-height" read later has no effect on
    // a font already made until SetPopupMenuScale clears the mark.
    if (!mPopupMenuFontMade)
    {
        juce::Font font = GetMenuFont();
        font.setHeight(font.getHeight() * mPopupMenuScale);
        mPopupMenuFont = font;
        mPopupMenuFontMade = true;
    }
    return mPopupMenuFont;
}

void NLookAndFeel::drawMenuBarBackground(juce::Graphics& g, int, int, bool, juce::MenuBarComponent&)
{
    g.fillAll(juce::Colour(0xff1c1c1cu));
}

// Combo boxes

void NLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int buttonY, int, int buttonH,
                                juce::ComboBox& box)
{
    // With the default padding of 2, a box of 100 by 20 is filled over 96 by 16.
    const float padding = GetMetric(kComboTextPadding);
    g.setColour(box.findColour(juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle(padding, padding, width - 2.0f * padding, height - 2.0f * padding,
                           GetMetric(kComboRoundedCorner));
    // A disabled box keeps its background but has no arrows.
    if (!IsEnabledWithParent(box))
        return;
    // The arrows stand at the left end, whatever button position JUCE passes in x. With a side of
    // 20 and a top of 0 the lower one spans x from 6 to 14, with its base at y = 11 and its tip at
    // 15; the optional upper one has its tip at 5 and its base at 9.
    const float side = static_cast<float>(buttonH);
    const float top = static_cast<float>(buttonY);
    juce::Path arrows;
    if (GetMetric(kComboTwoTriangles) != 0.0f)
        arrows.addTriangle(0.5f * side, top + 0.25f * side, 0.7f * side, top + 0.45f * side, 0.3f * side,
                           top + 0.45f * side);
    arrows.addTriangle(0.5f * side, top + 0.75f * side, 0.7f * side, top + 0.55f * side, 0.3f * side,
                       top + 0.55f * side);
    g.setColour(box.findColour(juce::ComboBox::arrowColourId));
    g.fillPath(arrows);
}

juce::Font NLookAndFeel::getComboBoxFont(juce::ComboBox& box)
{
    // A box 16 high gets text of 13.6; from a height of 20 on the text stays at 17.
    return juce::Font(std::min(0.85f * static_cast<float>(box.getHeight()), 17.0f));
}

void NLookAndFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    // The 15 pixels at the left keep the text clear of the arrows that drawComboBox draws there.
    label.setBounds(15, 1, box.getWidth() - 15, box.getHeight() - 2);
    label.setFont(getComboBoxFont(box));
}

// Sliders

void NLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float minSliderPos, float maxSliderPos, const juce::Slider::SliderStyle style,
                                    juce::Slider& slider)
{
    // Only the plain bar is drawn here; the other styles are left to JUCE.
    if (style != juce::Slider::LinearBar)
    {
        juce::LookAndFeel_V2::drawLinearSlider(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                               slider);
        return;
    }
    g.setColour(slider.findColour(juce::Slider::thumbColourId));
    // sliderPos is a position in pixels, not the slider's value, so the bar's width is its
    // distance from x, with the fraction cut off: from 0 to 37.8 gives 37.
    g.fillRect(x, y, static_cast<int>(sliderPos - static_cast<float>(x)), height);
}

// Windows

void NLookAndFeel::drawCornerResizer(juce::Graphics& g, int w, int h, bool, bool)
{
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    // The multiples of 4 are the dark lines and come first; each light one then lies one pixel
    // beside its dark one, over its soft edge. In a corner of 16 by 16, k = 8 runs from (8, 14) to
    // (14, 8).
    for (const int k : {4, 8, 12, 5, 9, 13})
    {
        g.setColour(juce::Colour(k % 4 == 0 ? 0xff555555u : 0xffd3d3d3u));
        g.drawLine(fw - k, fh - 2.0f, fw - 2.0f, fh - k, 1.0f);
    }
}

void NLookAndFeel::drawDocumentWindowTitleBar(juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                              int titleSpaceX, int titleSpaceW, const juce::Image* icon, bool)
{
    g.setColour(juce::Colour(0xff111015u));
    g.fillRect(0, 0, w, h);
    constexpr int kIconHeight = 20;
    int titleX = titleSpaceX;
    int titleW = titleSpaceW;
    // The height is checked because the width below is divided by it.
    if (icon && icon->isValid() && icon->getHeight() > 0)
    {
        // Keeps the icon's proportions at a height of 20 and adds 4: an icon of 32 by 16 takes 44.
        // With a titleSpaceX of 5 the title then starts at 54 and has 49 less to fill.
        const int iconW = icon->getWidth() * kIconHeight / icon->getHeight() + 4;
        g.setOpacity(window.isActiveWindow() ? 1.0f : 0.6f);
        g.drawImageWithin(*icon, titleSpaceX, (h - kIconHeight) / 2, iconW, kIconHeight,
                          juce::RectanglePlacement::centred, false);
        titleX = iconW + 2 * titleSpaceX;
        titleW = titleSpaceW - iconW - titleSpaceX;
    }
    // Also ends the opacity set for the icon, so the title is not dimmed in an inactive window.
    g.setColour(juce::Colours::white);
    // The height of 15 replaces the one GetMenuFont took from its metric; only the typeface
    // carries over.
    g.setFont(GetMenuFont().boldened().withHeight(15.0f));
    g.drawText(window.getName(), titleX, (h - kIconHeight) / 2, titleW, kIconHeight, juce::Justification::centredLeft,
               true);
}

juce::Button* NLookAndFeel::createDocumentWindowButton(int buttonType)
{
    // Only the close button has images of its own; JUCE makes the others.
    if (buttonType != juce::DocumentWindow::closeButton)
        return juce::LookAndFeel_V3::createDocumentWindowButton(buttonType);
    auto image = [](const char* inName) {
        return DecodedImageCache::GetInstance().GetFromFile(NorvaneImageManager::GetInstance()->GetFullPath(inName));
    };
    const juce::Image normal = image("bitmap/predefined/CrossBtn_Inactive.png");
    auto* button = new juce::ImageButton("Close");
    // The image sets the button's size, is rescaled with it and keeps its proportions. The empty
    // colours mean that no tint is laid over the three images. JUCE's caller takes ownership of
    // the button.
    button->setImages(true, true, true, normal, 1.0f, {}, image("bitmap/predefined/CrossBtn_Hover.png"), 1.0f, {},
                      image("bitmap/predefined/CrossBtn_Pressed.png"), 1.0f, {});
    return button;
}

// Tooltips

void NLookAndFeel::drawTooltip(juce::Graphics&, const juce::String&, int, int)
{
    NLOG("gui", kLogError, "A reactiver si c'est necessaire");
}

// Users

void NLookAndFeel::AddUser()
{
    // Each call needs one RemoveUser to match it, since the shared instance is deleted when the
    // count returns to 0.
    std::lock_guard<std::mutex> lock(sUsersMutex);
    ++sUsers;
}

void NLookAndFeel::RemoveUser()
{
    {
        std::lock_guard<std::mutex> lock(sUsersMutex);
        // A call too many is ignored: the count is unsigned and would wrap round to its largest
        // value.
        if (sUsers == 0)
            return;
        if (--sUsers != 0)
            return;
    }
    // Outside the block above, because DeleteWhenUnused may run at once on this thread and takes
    // the same mutex, which would deadlock if it were still held.
    OnMessageThread(DeleteWhenUnused);
}

std::size_t NLookAndFeel::GetUserCount()
{
    std::lock_guard<std::mutex> lock(sUsersMutex);
    return sUsers;
}

void NLookAndFeel::InstallAsDefault()
{
    OnMessageThread([] {
        // Checked inside the action because it may run later from the queue. If the last user has
        // left by then, GetInstance would bring the look-and-feel back with nobody left to have it
        // deleted.
        if (sInstalledAsDefault || !juce::MessageManager::getInstanceWithoutCreating() || GetUserCount() == 0)
            return;
        juce::Desktop::getInstance().setDefaultLookAndFeel(GetInstance());
        // Fonts looked up before take their typefaces from this look-and-feel from now on.
        juce::Typeface::clearTypefaceCache();
        // Tells DeleteWhenUnused that JUCE holds the pointer and must be made to drop it first.
        sInstalledAsDefault = true;
    });
}

bool NLookAndFeel::IsInstalledAsDefault()
{
    return sInstalledAsDefault;
}

} // namespace Norvane::JuceNorvaneLib
