/*
 * A text field built from a box and an inner juce::TextEditor. The box receives the mouse and
 * forwards it, draws the frame, and draws the text itself while the editor is hidden. Text from
 * the editor or from outside passes through SetText, which filters it, shows it and reports a
 * change. Return, Escape and a press outside end an edit and tell the listeners whether it was
 * accepted. Keyboard focus moves between box and editor, so mFocused, the colours and a
 * desktop-wide mouse watcher are brought up to date wherever that happens.
 */
#include "widgets/TextBox.h"

#include "Preset/PresetNameCharacters.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "JuceText.h"
#include "widgets/ControlAttributes.h"
#include "xml_tools.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace Norvane::JuceNorvaneLib {

namespace {

using XmlNode = rapidxml::xml_node<char>;
using XmlAttribute = rapidxml::xml_attribute<char>;
namespace Utils = DeclarativeUI::UIBuilderUtils;

constexpr const char* kAttributesLocation = "Norvane::JuceNorvaneLib::TextBox::GetTextBoxAttribute";
constexpr const char* kFilenameCharacters = "\\/:*?\"<>|";

using ControlAttributes::IsUnset;
using ControlAttributes::kUnsetColour;

juce::String Juce(const std::string& inText)
{
    return Norvane::ToJuceString(inText);
}

TextBox& Self(AttributesHolder& inHolder)
{
    return AttributeRegistry::Cast<TextBox>(inHolder);
}

const TextBox& Self(const AttributesHolder& inHolder)
{
    return AttributeRegistry::Cast<TextBox>(inHolder);
}

} // namespace

// ---- Filters and the outside-click watcher --------------------------------------------------

juce::String RemoveCharactersFilter::filterNewText(juce::TextEditor& inEditor, const juce::String& inNewInput)
{
    // Unwanted characters go first, so they use up none of the room. The room is the limit less
    // the characters that will remain, since the new text replaces the selection: with a limit of
    // 10, 8 characters present and 3 selected, 10 - (8 - 3) = 5 may enter. With no room left,
    // substring gives an empty text.
    juce::String text = inNewInput.removeCharacters(Juce(mCharacters));
    if (mMaxLength > 0)
        text = text.substring(0, mMaxLength - (inEditor.getTotalNumChars() - inEditor.getHighlightedRegion().getLength()));
    return text;
}

void GlobalMouseHandler::mouseDown(const juce::MouseEvent& inEvent)
{
    mBox->OnGlobalMouseDown(inEvent);
}

// ---- Reading and construction -----------------------------------------------------------------

TextBoxAttributes TextBox::GetTextBoxAttribute(XmlNode* inNode, DeclarativeUI::UIBuilderContext& ioContext)
{
    const XmlNode* style = Utils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                         ioContext.mPredefinedStyles, ioContext.mStringConstants);
    const std::string element(inNode->name(), inNode->name_size());
    // Attributes are looked up with both the element and its predefined style at hand, so a style
    // can supply what the element leaves out.
    auto find = [&](const char* inName) { return Utils::GetAttribute(inName, inNode, style); };
    auto flag = [&](const char* inName, bool inDefault) {
        return Utils::GetBoolAttribute(inName, inNode, style, inDefault, ioContext);
    };

    TextBoxAttributes a;
    if (const XmlAttribute* type = find("data-type"))
    {
        const std::string text = ControlAttributes::Text(type);
        // The index in this array becomes mDataType, which is later compared with kFilename,
        // kLimitedString, kDec and kHex. The order here must therefore agree with those constants.
        const char* const names[] = {"string", "filename", "limited-string", "dec", "hex"};
        int32_t found = -1;
        for (int32_t index = 0; index < 5; ++index)
            if (text == names[index])
                found = index;
        if (found < 0)
            throw CException(element + ": unknown data type '" + text + "'", kAttributesLocation, __LINE__);
        a.mDataType = found;
    }
    if (const XmlAttribute* password = find("password-char"))
    {
        const juce::String text = Juce(ApplyStringConstants(ControlAttributes::Text(password), ioContext.mStringConstants));
        const juce::CharPointer_UTF16 units = text.toUTF16();
        // The size includes the terminating null, so one UTF-16 unit makes 2 * 2 = 4 bytes. An
        // empty text (2 bytes) is refused, and so is a character that needs a surrogate pair (6
        // bytes).
        if (units.sizeInBytes() != 2 * sizeof(juce::CharPointer_UTF16::CharType))
            throw CException(element + ": password-char: must be only one unicode character.", kAttributesLocation,
                             __LINE__);
        a.mPasswordChar = text[0];
    }
    a.mEditable = flag("editable", false);
    a.mShowScrollbar = flag("show-scrollbar", false);
    if (const auto [found, length] = Utils::GetOptionalDoubleAttribute("max-length", inNode, style, ioContext); found)
        a.mMaxLength = static_cast<int32_t>(length);
    // Without a "multiline" attribute, "return-starts-new-line" is not read at all and keeps its
    // default.
    if (find("multiline"))
    {
        a.mMultiline = flag("multiline", false);
        a.mReturnStartsNewLine = flag("return-starts-new-line", false);
    }
    a.mImmediateTextUpdate = flag("immediate-text-update", true);
    auto colour = [&](const char* inName, juce::Colour& outColour) {
        ControlAttributes::ReadSetColour(find(inName), ioContext, outColour,
                                         "Cannot use transparentwhite colour for attribute " + std::string(inName) +
                                             " on component " + element + " as it is the default value",
                                         kAttributesLocation);
    };
    colour("highlight-color", a.mHighlightColour);
    colour("highlighted-text-color", a.mHighlightedTextColour);
    colour("focused-border-color", a.mFocusedBorderColour);
    a.mEmptyText = Utils::GetStringAttribute("empty-text", inNode, style, std::string(), ioContext.mStringConstants);
    a.mDontEditOnSimpleClick = flag("dont-edit-on-simple-click", false);
    a.mDiscreteOffset = Utils::GetIntAttributeBounded("discrete-offset", inNode, style, int32_t{0}, ioContext,
                                                      std::numeric_limits<int32_t>::max());
    a.mEllipsize = flag("ellipsize", false);
    a.mHideEditorIfNotFocused = flag("hide-editor-if-not-focused", false);
    return a;
}

TextBox* TextBox::Create(XmlNode* inNode, const std::string& inName, DeclarativeUI::UIBuilderContext& ioContext)
{
    return new TextBox(inName, GetTextBoxAttribute(inNode, ioContext));
}

TextBox::TextBox(const std::string& inName, const TextBoxAttributes& inAttributes)
    : SmartComponent(inName), mDataType(inAttributes.mDataType), mEditor(Juce(inName + " TextEditor"), 0)
{
    mDontEditOnSimpleClick = inAttributes.mDontEditOnSimpleClick;
    mTextDisplay = false;
    // SetEditMode ends in ApplyEnablement, which copies this colour or the disabled one into
    // mBgColour, so it has to be set first.
    mNormalBackgroundColour = mBgColour;
    SetEditMode(inAttributes.mEditable);

    mEditor.setVisible(true);
    addChildComponent(mEditor);
    mEditor.addListener(this);
    // Clicks on the editor land on the box, whose mouse methods decide whether editing is allowed
    // and then pass the event on.
    mEditor.setInterceptsMouseClicks(false, false);
    setWantsKeyboardFocus(true);

    mMaxLength = inAttributes.mMaxLength;
    // These filters act on what is typed or pasted. FilterInputText applies matching rules to text
    // set by the program. The hexadecimal set includes a lower-case x so that a "0x" prefix can be
    // typed.
    switch (mDataType)
    {
    case kFilename:
        SetFilter(new RemoveCharactersFilter(kFilenameCharacters, mMaxLength), {}, Juce(kFilenameCharacters), mMaxLength);
        break;
    case kLimitedString: SetInputRestrictions(mMaxLength, PresetNameCharacters); break;
    case kDec: SetInputRestrictions(mMaxLength, "0123456789"); break;
    case kHex: SetInputRestrictions(mMaxLength, "0123456789ABCDEFabcdefx"); break;
    default: SetInputRestrictions(mMaxLength, std::string()); break;
    }
    if (inAttributes.mPasswordChar != 0)
        mEditor.setPasswordCharacter(inAttributes.mPasswordChar);
    // The box paints background and border itself, so the editor's own must not cover them.
    const juce::Colour transparent(0x00000000u);
    for (int id : {juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                   juce::TextEditor::focusedOutlineColourId, juce::TextEditor::shadowColourId})
        mEditor.setColour(id, transparent);

    mShowScrollbar = inAttributes.mShowScrollbar;
    mEditor.setScrollbarsShown(mShowScrollbar);
    mBgColour = juce::Colour(0xff000000u);
    SetTextColour(juce::Colour(0xffffffffu));
    mBorderColour = juce::Colour(0xffffffffu);

    // An unset colour leaves the editor with the one it already has from its look and feel.
    if (!IsUnset(inAttributes.mHighlightColour))
        mEditor.setColour(juce::TextEditor::highlightColourId, inAttributes.mHighlightColour);
    if (!IsUnset(inAttributes.mHighlightedTextColour))
        mEditor.setColour(juce::TextEditor::highlightedTextColourId, inAttributes.mHighlightedTextColour);
    if (!IsUnset(inAttributes.mFocusedBorderColour))
        mFocusedBorderColour = inAttributes.mFocusedBorderColour;

    if (inAttributes.mMultiline)
        mEditor.setMultiLine(true, true);
    mEditor.setReturnKeyStartsNewLine(inAttributes.mReturnStartsNewLine);
    SetFocused(false);
    mImmediateTextUpdate = inAttributes.mImmediateTextUpdate;
    mDiscreteOffset = inAttributes.mDiscreteOffset;
    mEllipsize = inAttributes.mEllipsize;
    mHideEditorIfNotFocused = inAttributes.mHideEditorIfNotFocused;
    if (!inAttributes.mEmptyText.empty())
        SetEmptyText(inAttributes.mEmptyText);
}

TextBox::~TextBox()
{
    // The desktop keeps a plain pointer to the watcher, a member of this box, so it has to be
    // unregistered before the members are destroyed.
    WatchOutsideClicks(false);
    mEditor.removeListener(this);
}

// ---- The value ----------------------------------------------------------------------------------

bool TextBox::ParseNumber(const std::string& inText, bool inHex, uint32_t& outNumber)
{
    // Reads leading white space, one optional sign and then digits up to the first character that
    // is none: "12ab" is 12 in decimal and 0x12ab in hexadecimal. outNumber is left untouched when
    // there is no digit.
    const uint64_t base = inHex ? 16 : 10;
    std::size_t at = 0;
    while (at < inText.size() && std::isspace(static_cast<unsigned char>(inText[at])))
        ++at;
    bool negative = false;
    if (at < inText.size() && (inText[at] == '-' || inText[at] == '+'))
        negative = inText[at++] == '-';
    // The prefix is skipped only when a hexadecimal digit follows. In "0x" alone, the 0 is read as
    // the number and the x ends it.
    if (inHex && at + 2 < inText.size() && inText[at] == '0' && (inText[at + 1] == 'x' || inText[at + 1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(inText[at + 2])))
        at += 2;
    uint64_t number = 0;
    bool digits = false;
    bool tooBig = false;
    for (; at < inText.size(); ++at)
    {
        const char c = inText[at];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (inHex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (inHex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            break;
        digits = true;
        number = number * base + static_cast<uint64_t>(digit);
        // Clamping inside the loop keeps the 64-bit value from overflowing, however long the text:
        // the largest next step is 0xffffffff * 16 + 15. The text "4294967296" thus ends as
        // 4294967295.
        if (number > 0xffffffffull)
        {
            tooBig = true;
            number = 0xffffffffull;
        }
    }
    if (!digits)
    {
        NLOG("gui", kLogError, "the text entered in textbox is non ", inHex ? "hexa" : "", "decimal : ", inText);
        return false;
    }
    // A negative number wraps to 32 bits as an unsigned conversion does: "-1" becomes 0x100000000
    // - 1 = 4294967295, and the mask turns "-0" back into 0. A clamped number ignores its sign.
    if (tooBig)
        NLOG("gui", kLogWarning, "the integer entered in textbox is too big : ", inText, ".");
    else if (negative)
        number = (0x100000000ull - number) & 0xffffffffull;
    outNumber = static_cast<uint32_t>(number);
    return true;
}

std::string TextBox::FilterInputText(const std::string& inText, int32_t inDataType)
{
    // An empty field is a valid value, also for numbers, and must not reach ParseNumber, which
    // would log it as an error.
    if (inText.empty())
        return inText;
    if (inDataType != kDec && inDataType != kHex)
    {
        if (!mInputFilter)
            return inText;
        juce::String text = Juce(inText);
        // An empty character list or a limit of 0 means no restriction. The cut comes last, so
        // characters that are dropped do not count towards the length.
        if (mFilterAllowed.isNotEmpty())
            text = text.retainCharacters(mFilterAllowed);
        if (mFilterRemoved.isNotEmpty())
            text = text.removeCharacters(mFilterRemoved);
        if (mFilterMaxLength > 0)
            text = text.substring(0, mFilterMaxLength);
        return text.toStdString();
    }
    const bool hex = inDataType == kHex;
    uint32_t number = 0;
    // Text that holds no number empties the field.
    if (!ParseNumber(inText, hex, number))
        return std::string();
    // Numbers are stored in one normal form: "007" becomes "7", and "FF" in a hexadecimal field
    // becomes "0xff". The longest results, "4294967295" and "0xffffffff", have 10 characters and
    // fit with their terminator.
    char text[16];
    std::snprintf(text, sizeof(text), hex ? "0x%x" : "%u", number);
    return text;
}

std::string TextBox::Ellipsize(const std::string& inText)
{
    const juce::Font font = mEditor.getFont();
    std::string text = inText;
    // Shortens the text from its end until its width, rounded up, fits the editor. If 12 of 20
    // plain characters fit, the last 3 of those make way for the dots and 9 remain in front of
    // them. With fewer than 3 left, the dots are simply added.
    while (!text.empty() && std::ceil(font.getStringWidthFloat(Juce(text))) > static_cast<float>(mEditor.getWidth()))
        text.pop_back();
    if (text.size() == inText.size())
        return inText;
    mEllipsized = true;
    return (text.size() < 3 ? text : text.substr(0, text.size() - 3)) + "...";
}

// The common entry for typed and programmed text. mText keeps the full filtered value, while the
// editor may show a shortened one.
void TextBox::SetText(const std::string& inText)
{
    mEllipsized = false;
    const std::string previous = GetText();
    if (inText != previous)
        mText = FilterInputText(inText, mDataType);
    const std::string shown = mEllipsize ? Ellipsize(mText) : mText;
    // The false suppresses the editor's change message. With it, textEditorTextChanged would
    // commit the shown text, and a shortened text would replace the real value.
    mEditor.setText(Juce(shown), false);
    // An empty box keeps its editor visible even without focus, because the editor is what shows
    // the empty text.
    if (mHideEditorIfNotFocused && !mFocused)
        ApplyHiddenEditor(mText.empty());
    // The comparison uses the filtered value. Setting "007" while "7" is held puts "7" back into
    // the editor but reports no change. Listeners hear of a change before the signal is emitted.
    if (mText != previous)
    {
        OnTextChanged();
        Emit(mSignalTextChanged, mText);
    }
}

void TextBox::SetTextAndCaret(const std::string& inText)
{
    SetText(inText);
    // Index 0 is the start of a single-line text; with several lines it is the first character of
    // the line the caret is on.
    const int lineStart = mEditor.isMultiLine() ? mEditor.getTextIndexAt(0, mEditor.getCaretRectangle().getY()) : 0;
    mEditor.setCaretPosition(lineStart);
    mTooltip = mText;
}

void TextBox::CommitEditorText()
{
    SetText(mEditor.getText().toStdString());
}

void TextBox::OnEditionEnded(bool inValidated)
{
    ForEachListener(
        [&](DeclarativeUI::ISmartComponentListener* l) { l->onSmartComponentTextEdited(this, inValidated); });
}

void TextBox::OnTextChanged()
{
    ForEachListener([&](DeclarativeUI::ISmartComponentListener* l) { l->onSmartComponentTextChanged(this); });
}

// ---- Editing state ------------------------------------------------------------------------------

void TextBox::ApplyHiddenEditor(bool inEditorShown)
{
    // Exactly one of the two draws the text: the editor while it is visible, otherwise the box
    // through mTextDisplay.
    mEditor.setVisible(inEditorShown);
    mTextDisplay = !inEditorShown;
}

void TextBox::SetFocused(bool inFocused)
{
    mFocused = inFocused;
    ApplyFocusColours(inFocused);
    // This has to come before the focus is grabbed below, since a hidden editor is not showing and
    // would be passed over.
    if (mHideEditorIfNotFocused)
        ApplyHiddenEditor(inFocused || mEditor.isEmpty());
    if (inFocused)
    {
        if (mEditor.isShowing())
            GrabEditorFocus();
        return;
    }
    // Leaving the edit drops the selection but keeps the caret where it was.
    mEditor.setHighlightedRegion(juce::Range<int>::emptyRange(mEditor.getCaretPosition()));
    // The box takes the focus only from its own editor (to remove the caret): a box that turns
    // read-only while another component holds the focus leaves it there.
    const bool wants = getWantsKeyboardFocus();
    // While the editor has the focus, focusOfChildComponentChanged has switched this wish off.
    // Without switching it on here, the grab would not settle on the box and the caret would stay
    // in the editor.
    setWantsKeyboardFocus(true);
    if (isShowing() && hasKeyboardFocus(true))
        grabKeyboardFocus();
    setWantsKeyboardFocus(wants);
    WatchOutsideClicks(mEditor.hasKeyboardFocus(true));
}

void TextBox::ApplyFocusColours(bool inFocused)
{
    if (inFocused)
    {
        mBorderColour = mFocusedBorderColour;
        // Without a colour for the focused border, the caret takes the text colour.
        mEditor.setColour(juce::CaretComponent::caretColourId,
                          IsUnset(mFocusedBorderColour) ? mTextColour : mFocusedBorderColour);
    }
    else
        mBorderColour = mUnfocusedBorderColour;
    repaint();
}

void TextBox::MoveCaretToEnd()
{
    if (!IsActive())
        return;
    mEditor.moveCaretToEnd(false);
    repaint();
}

void TextBox::SetEditMode(bool inEditable)
{
    mEditModeSettled = false;
    if (!inEditable)
    {
        // Turning read-only keeps what was typed: the text is committed and the focus dropped
        // while mEditable still has its old value, and the editor is disabled after that.
        CommitEditorText();
        SetFocused(false);
    }
    mEditModeSettled = true;
    mEditor.setEnabled(inEditable);
    mEditable = inEditable;
    ApplyEnablement();
}

void TextBox::ApplyEnablement()
{
    // mBgColour is overwritten on each change of state, which is why the normal colour has a field
    // of its own to return from.
    mBgColour = IsActive() ? mNormalBackgroundColour : mDisableColour;
    SmartComponent::enablementChanged();
}

void TextBox::enablementChanged()
{
    Guard("enablementChanged", [this] { ApplyEnablement(); });
}

void TextBox::SetEmptyText(const std::string& inText)
{
    mEmptyText = inText;
    // The colour is derived from the text colour at this moment, with an alpha of 0xb3 / 255,
    // about 70 %. SetTextColour and UpdateAfterChildrenLoading therefore call this again to keep
    // the two in step.
    mEditor.setTextToShowWhenEmpty(Juce(inText), mTextColour.withAlpha(static_cast<juce::uint8>(0xb3)));
}

void TextBox::SetInputRestrictions(int32_t inMaxLength, const std::string& inAllowedCharacters)
{
    // JUCE's filter also reads a length of 0 as no limit and an empty list as all characters, so
    // typed and programmed text follow the same rules.
    SetFilter(new juce::TextEditor::LengthAndCharacterRestriction(inMaxLength, Juce(inAllowedCharacters)),
              Juce(inAllowedCharacters), {}, inMaxLength);
}

void TextBox::SetFilter(juce::TextEditor::InputFilter* inFilter, juce::String inAllowed, juce::String inRemoved,
                        int32_t inMaxLength)
{
    mFilterMaxLength = inMaxLength;
    mInputFilter = inFilter;
    // The true hands ownership to the editor, which deletes the filter when it is replaced or when
    // the editor goes. mInputFilter must not be deleted here.
    mEditor.setInputFilter(mInputFilter, true);
    mFilterAllowed = std::move(inAllowed);
    mFilterRemoved = std::move(inRemoved);
}

juce::Font TextBox::ScaledFont() const
{
    juce::Font font = GetFont();
    // A relative font size is a fraction of the text area's height: with a height of 200, mRelH
    // 0.5 and mRelFontSize 0.2 the font is 20 high.
    if (mResizeFont && mRelFontSize >= 0.0f)
        font.setHeight(static_cast<float>(getHeight()) * mRelH * mRelFontSize);
    return font;
}

void TextBox::UpdateEditorBounds()
{
    const auto width = static_cast<float>(getWidth());
    const auto height = static_cast<float>(getHeight());
    const int left = static_cast<int>((mTextX + mRelX) * width);
    const int top = static_cast<int>((mTextY + mRelY) * height);
    // A text width above 0 is a fraction of the area's width; otherwise the text takes what lies
    // right of its offset. With a width of 200, mRelW 1 and mTextX 0.05, the editor is 190 wide
    // when mTextW is 0 and 100 wide when it is 0.5. The height follows the same rule.
    const int w = static_cast<int>(mTextW > 0.0f ? mTextW * (width * mRelW) : width * mRelW - mTextX * width);
    const int h = static_cast<int>(mTextH > 0.0f ? mTextH * (height * mRelH) : height * mRelH - mTextY * height);
    mEditor.setBounds(left, top, w, h);
    const juce::Font font = ScaledFont();
    if (!mEditor.isMultiLine())
    {
        mEditor.setBorder(juce::BorderSize<int>(0));
        // A single line is centred by its top indent: an editor 30 high with a font of 14 gets (30
        // - 14) / 2 = 8. The border is set to 0 first because it would add to the indent.
        mEditor.setIndents(4, (mEditor.getHeight() - static_cast<int>(font.getHeight())) / 2);
    }
    mEditor.applyFontToAllText(font);
}

void TextBox::UpdateRelativeChildBounds()
{
    SmartComponent::UpdateRelativeChildBounds();
    UpdateEditorBounds();
}

void TextBox::UpdateAfterChildrenLoading()
{
    UpdateEditorBounds();
    mEditor.setColour(juce::TextEditor::textColourId, mTextColour);
    if (!mEmptyText.empty())
        SetEmptyText(mEmptyText);
    // mBorder is read here before it is switched on below. From then on the border is always
    // enabled, and a box that had none gets the unset colour in both states instead.
    if (mBorder)
        mUnfocusedBorderColour = mBorderColour;
    else
        mUnfocusedBorderColour = mFocusedBorderColour = juce::Colour(kUnsetColour);
    // The background set up to now becomes the normal one. This must precede ApplyEnablement,
    // which may replace mBgColour with the disabled colour.
    mNormalBackgroundColour = mBgColour;
    mBorder = true;
    ApplyEnablement();
}

void TextBox::SetTextColour(const juce::Colour& inColour)
{
    SmartComponent::SetTextColour(inColour);
    mEditor.setColour(juce::TextEditor::textColourId, mTextColour);
    if (!mEmptyText.empty())
        SetEmptyText(mEmptyText);
    const juce::String text = mEditor.getText();
    // A new text colour applies to text inserted later, and setting an equal text does nothing.
    // Emptying the editor first makes the same text go in again in the new colour; neither step
    // sends a change message.
    mEditor.setText({}, false);
    mEditor.setText(text, false);
    repaint();
}

void TextBox::SetFont(const juce::Font& inFont)
{
    SmartComponent::SetFont(inFont);
    mEditor.applyFontToAllText(ScaledFont());
}

// ---- Mouse, keys and focus ----------------------------------------------------------------------

void TextBox::mouseDown(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseDown(inEvent);
    Guard("mouseDown", [&] {
        if (!IsActive())
            return;
        if (mEditor.isShowing())
            GrabEditorFocus();
        // With mDontEditOnSimpleClick, a first click passes false, which takes the keyboard back
        // from the editor to the box. A click in a box already being edited keeps the edit going,
        // and a double click starts one.
        SetFocused(!mDontEditOnSimpleClick || mFocused);
        mEditor.mouseDown(inEvent.getEventRelativeTo(&mEditor));
        repaint();
    });
}

void TextBox::mouseDrag(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseDrag(inEvent);
    Guard("mouseDrag", [&] {
        // A drag selects text only where an edit is possible.
        if (IsActive() && mEditor.isCaretVisible() && !mEditor.isReadOnly() && mEditor.isEnabled())
            mEditor.mouseDrag(inEvent.getEventRelativeTo(&mEditor));
    });
}

void TextBox::mouseDoubleClick(const juce::MouseEvent& inEvent)
{
    SmartComponent::mouseDoubleClick(inEvent);
    Guard("mouseDoubleClick", [&] {
        if (!IsActive())
            return;
        // Sets the focused state directly, whatever mDontEditOnSimpleClick says. The editor is
        // made visible before it is asked to take the keyboard.
        mFocused = true;
        ApplyFocusColours(true);
        if (mHideEditorIfNotFocused)
            ApplyHiddenEditor(true);
        if (mEditor.isShowing())
            GrabEditorFocus();
        const int lineStart =
            mEditor.isMultiLine() ? mEditor.getTextIndexAt(0, mEditor.getCaretRectangle().getY()) : 0;
        mEditor.setCaretPosition(lineStart);
        // The selection runs from the start of the caret's line to the end of the whole text, so
        // in a single-line box it covers everything.
        mEditor.setHighlightedRegion({lineStart, mEditor.getTotalNumChars()});
        repaint();
    });
}

void TextBox::mouseWheelMove(const juce::MouseEvent& inEvent, const juce::MouseWheelDetails& inWheel)
{
    // An editor that cannot scroll passes the wheel event to its parent, which is this box. The
    // guard stops that event from being sent round again.
    if (mWheelGuard)
        return;
    Guard("mouseWheelMove", [&] {
        SmartComponent::mouseWheelMove(inEvent, inWheel);
        if (!mShowScrollbar)
            return;
        mWheelGuard = true;
        const juce::ScopeGuard release{[this] { mWheelGuard = false; }};
        mEditor.mouseWheelMove(inEvent.getEventRelativeTo(&mEditor), inWheel);
    });
}

void TextBox::focusGained(FocusChangeType inCause)
{
    Guard("focusGained", [&] {
        // The focus may come back from the editor: the parent of both hears of no change of its
        // children's focus then.
        WatchOutsideClicks(mEditor.hasKeyboardFocus(true));
        // A direct grab is left out on purpose of the rule: SetFocused(false) brings the focus to
        // the box that way, and handing it on would reopen the edit.
        if (inCause == focusChangedByTabKey || (inCause == focusChangedByMouseClick && isMouseOver(true)))
        {
            GrabEditorFocus();
            mEditor.moveCaretToEnd(false);
        }
    });
}

void TextBox::GrabEditorFocus()
{
    mEditor.grabKeyboardFocus();
    // The box keeps the focus among its own children when it moves from the box into the editor,
    // and so hears of no change of its children's focus: the watcher starts here.
    WatchOutsideClicks(mEditor.hasKeyboardFocus(true));
}

void TextBox::WatchOutsideClicks(bool inOn)
{
    // Several focus callbacks ask for the same state, so this check keeps the listener registered
    // at most once.
    if (inOn == mWatchingOutsideClicks)
        return;
    mWatchingOutsideClicks = inOn;
    if (inOn)
        juce::Desktop::getInstance().addGlobalMouseListener(&mOutsideClickWatcher);
    else
        juce::Desktop::getInstance().removeGlobalMouseListener(&mOutsideClickWatcher);
}

void TextBox::focusOfChildComponentChanged(FocusChangeType inCause)
{
    Guard("focusOfChildComponentChanged", [&] {
        // A press on something outside that takes the keyboard focus moves the focus before the
        // desktop's listeners hear of the press: the edit ends there as by a press outside.
        if (mWatchingOutsideClicks && inCause == focusChangedByMouseClick && !hasKeyboardFocus(true))
            mEndedByOutsideClick = true;
        // A press outside matters only while the editor has the focus: the desktop's listeners
        // make it poll the mouse, so the watcher is there only then.
        WatchOutsideClicks(mEditor.hasKeyboardFocus(true));
        const bool hasFocus = IsActive() && mEditor.hasKeyboardFocus(true);
        // The box wants the keyboard just while its editor does not have it. SetFocused relies on
        // this when it overrides the wish for a moment.
        setWantsKeyboardFocus(!hasFocus);
        ApplyFocusColours(hasFocus);
        if (!hasFocus)
            mEditor.setHighlightedRegion(juce::Range<int>::emptyRange(mEditor.getCaretPosition()));
    });
}

void TextBox::textEditorTextChanged(juce::TextEditor&)
{
    Guard("textEditorTextChanged", [this] {
        // Without immediate updates the value stays as it was until Return, the loss of focus or a
        // switch to read-only commits the text.
        if (mImmediateTextUpdate)
            CommitEditorText();
    });
}

void TextBox::textEditorReturnKeyPressed(juce::TextEditor&)
{
    Guard("textEditorReturnKeyPressed", [this] {
        // Where Return starts a new line it is ordinary input and does not end the edit.
        if (!mEditor.isEnabled() || mEditor.getReturnKeyStartsNewLine())
            return;
        // The value is committed first, so whoever handles the signal or the calls below reads the
        // new text. The commit on the later loss of focus then finds nothing changed.
        CommitEditorText();
        SetFocused(false);
        Emit(mSignalReturnKeyPressed);
        OnEditionEnded(true);
        ForEachListener([this](DeclarativeUI::ISmartComponentListener* l) { l->onSmartComponentReturnKey(this); });
    });
}

void TextBox::textEditorEscapeKeyPressed(juce::TextEditor&)
{
    Guard("textEditorEscapeKeyPressed", [this] {
        if (!mEditor.isEnabled())
            return;
        // Goes back to the text the box holds. With immediate updates that already includes what
        // was typed, so little or nothing is undone. Restoring before the focus goes keeps the
        // discarded text from being committed by textEditorFocusLost.
        mEditor.setText(Juce(GetText()), false);
        SetFocused(false);
        OnTextChanged();
        Emit(mSignalEscapeKeyPressed);
        OnEditionEnded(false);
    });
}

void TextBox::textEditorFocusLost(juce::TextEditor&)
{
    Guard("textEditorFocusLost", [this] {
        WatchOutsideClicks(mEditor.hasKeyboardFocus(true));
        const juce::Component* focused = juce::Component::getCurrentlyFocusedComponent();
        // Focus that merely passed from the editor to the box does not clear the flag; focus
        // elsewhere, or nowhere, does.
        if (focused != this && focused != &mEditor)
            mFocused = false;
        CommitEditorText();
        // The flag carries the reason for the loss from the press to this point, after the commit,
        // so listeners see the final text. It is reset before they are called and reports one
        // press once.
        if (mEndedByOutsideClick)
        {
            mEndedByOutsideClick = false;
            OnEditionEnded(true);
        }
    });
}

void TextBox::OnGlobalMouseDown(const juce::MouseEvent& inEvent)
{
    Guard("outside click", [&] {
        // The component that took the press decides (JUCE's own look-up of what is under the
        // mouse); the live pointer may be elsewhere by now.
        const juce::Component* pressed = inEvent.eventComponent;
        const bool inside = pressed == this || isParentOf(pressed);
        if (!inside && mEditor.hasKeyboardFocus(true))
        {
            // Set before SetFocused, because that call takes the keyboard from the editor and so
            // leads to textEditorFocusLost, which reads the flag.
            mEndedByOutsideClick = true;
            SetFocused(false);
        }
    });
}

// ---- Signals, slots and attributes --------------------------------------------------------------

bool TextBox::CreateSignalOnDemand(const std::string& inName)
{
    // The two signals of this class are created when first asked for by name; other names go to
    // the base class.
    if (inName == "ReturnKeyPressed")
        return CreateBuiltInSignal(mSignalReturnKeyPressed, inName);
    if (inName == "EscapeKeyPressed")
        return CreateBuiltInSignal(mSignalEscapeKeyPressed, inName);
    return SmartComponent::CreateSignalOnDemand(inName);
}

bool TextBox::CreateSlotOnDemand(const std::string& inName)
{
    // This slot goes through SetTextAndCaret and not SetText, so the caret and the tooltip follow
    // the new text as well.
    if (inName == "SetTextBoxText")
        RegisterSlot(inName, std::function<void(const std::string&)>([this](const std::string& v) { SetTextAndCaret(v); }));
    else if (inName == "SetEditable")
        RegisterSlot(inName, std::function<void(int)>([this](int v) { SetEditMode(v != 0); }));
    else if (inName == "OpenEditor")
        RegisterSlot(inName, std::function<void(int)>([this](int v) { SetFocused(v != 0); }));
    else
        return SmartComponent::CreateSlotOnDemand(inName);
    return true;
}

const AttributeRegistry& TextBox::GetAttributes() const
{
    // Built once, by the first call, and shared by all text boxes. The captured this serves only
    // to reach the base table; the accessors work on the holder they are given, so the table does
    // not depend on the first box staying alive.
    static const AttributeRegistry table = [this] {
        AttributeRegistry r = SmartComponent::GetAttributes().Derive("textbox");
        const juce::Colour unset(kUnsetColour);
        auto flag = [&r](const char* inName, bool inDefault, std::function<bool(const TextBox&)> inGet,
                         std::function<void(TextBox&, bool)> inSet) {
            r.Set(inName, {kAttributeBool, inDefault,
                           [inGet](const AttributesHolder& h) { return AttributeValue(inGet(Self(h))); },
                           [inSet](AttributesHolder& h, const AttributeValue& v) { inSet(Self(h), v.TruthValue()); },
                           {}, 0});
        };
        auto editorColour = [&r, unset](const char* inName, int inColourId) {
            r.Set(inName, {kAttributeColour, unset,
                           [inColourId](const AttributesHolder& h) {
                               // The cast is needed because the editor is reached through a
                               // non-const method; the colour is only read.
                               return AttributeValue(const_cast<TextBox&>(Self(h)).GetEditor().findColour(inColourId));
                           },
                           [inColourId](AttributesHolder& h, const AttributeValue& v) {
                               Self(h).GetEditor().setColour(inColourId, v.ToColour());
                           },
                           {}, 0});
        };
        // Writing goes through SetEditMode, so a change at run time also commits the text and
        // updates the background.
        flag("editable", false, [](const TextBox& b) { return b.IsActive(); },
             [](TextBox& b, bool v) { b.SetEditMode(v); });
        r.AddBoolAttribute("show-scrollbar", &TextBox::mShowScrollbar, false);
        editorColour("highlight-color", juce::TextEditor::highlightColourId);
        editorColour("highlighted-text-color", juce::TextEditor::highlightedTextColourId);
        r.AddColourAttribute("focused-border-color", &TextBox::mFocusedBorderColour, unset);
        flag("multiline", false, [](const TextBox& b) { return b.mEditor.isMultiLine(); },
             [](TextBox& b, bool v) { b.mEditor.setMultiLine(v, v); });
        flag("return-starts-new-line", false, [](const TextBox& b) { return b.mEditor.getReturnKeyStartsNewLine(); },
             [](TextBox& b, bool v) { b.mEditor.setReturnKeyStartsNewLine(v); });
        r.AddBoolAttribute("immediate-text-update", &TextBox::mImmediateTextUpdate, true);
        r.Set("empty-text", {kAttributeString, std::string(),
                             [](const AttributesHolder& h) { return AttributeValue(&Self(h).mEmptyText); },
                             [](AttributesHolder& h, const AttributeValue& v) { Self(h).SetEmptyText(v.ToString()); },
                             {}, 0});
        // The offset is an integer but is seen here as a truth value: an offset of 5 reads as
        // true, and writing true stores 1.
        flag("discrete-offset", false, [](const TextBox& b) { return b.mDiscreteOffset != 0; },
             [](TextBox& b, bool v) { b.mDiscreteOffset = v ? 1 : 0; });
        r.AddBoolAttribute("ellipsize", &TextBox::mEllipsize, false);
        return r;
    }();
    return table;
}

} // namespace Norvane::JuceNorvaneLib
