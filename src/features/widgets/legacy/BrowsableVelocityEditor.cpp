/*
 * Lets the user load, save and delete velocity curves from a popup menu opened by a list button. A
 * click rescans the profiles and builds a new menu whose item ids are list positions plus one; a
 * launcher shows it and later passes the chosen id to OnMenuResult, which loads, deletes or starts
 * "Save As". The menu object owns the row components, so it has to outlive its time on screen.
 * UpdateAfterChildrenLoading must run first, since it finds the curve editor and the button;
 * before that OpenMenu does nothing. Answers arrive asynchronously, so callbacks hold a
 * SafePointer to the editor.
 */
#include "widgets/legacy/BrowsableVelocityEditor.h"

#include "CException.h"
#include "CLog.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "NColour.h"
#include "NFont.h"
#include "widgets/Button.h"
#include "widgets/legacy/DeprecatedVelocityCurveEditor.h"

#include <algorithm>
#include <cmath>

namespace Norvane::JuceNorvaneLib {

namespace {
// Row height that belongs to the editor's height at load time; OpenMenu scales it with the editor.
// Loaded at 260 high the ratio is 0.2, so at 520 high a row is 104.
constexpr float kItemHeightAtXmlSize = 52.0f;
constexpr const char* kSaveAs = "Save As";
constexpr const char* kDeleteMark = "\xEE\xA4\x85";

// The hover colour lightened towards white, for the current profile's background.
juce::Colour Lightened(juce::Colour inColour)
{
    // Shrinks the distance to white by a sixth: channel 0 becomes 42, while 255 stays 255, so the
    // result cannot overflow the byte.
    const auto light = [](juce::uint8 c) {
        return static_cast<juce::uint8>(static_cast<int>(255.0 - (255.0 - c) * 0.8333333));
    };
    return juce::Colour(light(inColour.getRed()), light(inColour.getGreen()), light(inColour.getBlue()),
                        inColour.getAlpha());
}

// The icon font of the delete mark; the default font (no mark glyph) when it is not installed.
juce::Font GlyphFont()
{
    // A missing font must not stop the menu from opening, so the exception is logged and ends
    // here.
    try
    {
        return NFont::GetInstance()->GetFont("Norvane.ttf");
    }
    catch (const std::exception& e)
    {
        NLOG("gui", kLogError, "Velocity profile menu: ", e.what());
        return juce::Font();
    }
}

void DefaultNamePrompt(const std::string& inInitial, std::function<void(const std::string&)> inOnName)
{
    // Allocated with new and not deleted here: the last argument of enterModalState makes JUCE
    // delete the window once it is dismissed.
    auto* window = new juce::AlertWindow("Save current velocity curve", "Please choose a new name \nfor this velocity curve",
                                         juce::MessageBoxIconType::NoIcon);
    window->addTextEditor("velcurve", juce::String::fromUTF8(inInitial.c_str()));
    window->addButton("OK", 1, juce::KeyPress(juce::KeyPress::returnKey));
    window->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    juce::Component::SafePointer<juce::AlertWindow> safe(window);
    // Returns at once; the callback runs after the window closes. Only result 1, the OK button or
    // Return, passes the text on, so cancelling leaves inOnName uncalled. The SafePointer covers a
    // window destroyed by other means before the callback runs.
    window->enterModalState(true, juce::ModalCallbackFunction::create([safe, inOnName](int inResult) {
                                if (inResult == 1 && safe != nullptr)
                                    inOnName(safe->getTextEditorContents("velcurve").toStdString());
                            }),
                            true);
}

void DefaultConfirmation(const std::string& inQuestion, std::function<void(bool)> inOnAnswer)
{
    // With a callback given, the box does not block and its direct return value means nothing. The
    // answer comes later: 0 for Cancel, anything else counts as Replace. Unlike the name prompt,
    // cancelling does call back, with false.
    juce::AlertWindow::showOkCancelBox(juce::MessageBoxIconType::QuestionIcon, "Save current velocity curve",
                                       juce::String::fromUTF8(inQuestion.c_str()), "Replace", "Cancel", nullptr,
                                       juce::ModalCallbackFunction::create(
                                           [inOnAnswer](int inResult) { inOnAnswer(inResult != 0); }));
}
} // namespace

// ---- VelocityCurvePopupItem ----

VelocityCurvePopupItem::VelocityCurvePopupItem(const std::string& inName, VelocityCurvePopupMenu* inOwner,
                                               bool inIsUser, bool inIsCurrent, juce::Colour inHighlightedTextColour)
    : SmartComponent(inName),
      mGlyphFont(GlyphFont()),
      mIsUser(inIsUser),
      mIsCurrent(inIsCurrent),
      mHighlightedTextColour(inHighlightedTextColour),
      mOwner(inOwner)
{
}

void VelocityCurvePopupItem::PaintBackground(juce::Graphics& g)
{
    SmartComponent::PaintBackground(g);
    const int w = getWidth(), h = getHeight();
    // JUCE wraps a component added by reference in its own CustomComponent, and that wrapper knows
    // whether the row is highlighted. Outside a menu there is no wrapper, and the row counts as
    // not highlighted.
    const auto* wrapper = findParentComponentOfClass<juce::PopupMenu::CustomComponent>();
    const bool highlighted = wrapper != nullptr && wrapper->isItemHighlighted();
    const juce::Colour colour = highlighted || mIsCurrent ? mHighlightedTextColour : mTextColour;
    g.setColour(colour);
    g.setFont(GetEffectiveFont().withHeight(static_cast<float>(h) * 0.55f));
    g.drawText(getName(), static_cast<int>(w * 0.09), 0, static_cast<int>(w * 0.9), h,
               juce::Justification::centredLeft, true);
    // The mark takes the last tenth of the row, from 90% of the width. Its font is separate
    // because the glyph comes from the icon font, not from the row's text font.
    if (mIsUser)
    {
        g.setFont(mGlyphFont.withHeight(static_cast<float>(h) * 0.7f));
        g.drawText(juce::String::fromUTF8(kDeleteMark), static_cast<int>(w * 0.9), 0, static_cast<int>(w * 0.1), h,
                   juce::Justification::centred, false);
    }
}

// Only notes which row's mark was pressed; deleting waits for the menu's result. The sensitive
// zone starts at 93% of the width, a little inside the drawn mark: in a row 200 wide, x = 187
// counts and 186 does not.
void VelocityCurvePopupItem::mouseDown(const juce::MouseEvent& inEvent)
{
    if (mIsUser && static_cast<float>(juce::roundToInt(inEvent.position.x)) > static_cast<float>(getWidth()) * 0.93f)
        mOwner->mDeleteRequested = this;
}

// ---- VelocityCurvePopupMenu ----

VelocityCurvePopupMenu::VelocityCurvePopupMenu(juce::Font inFont, juce::Colour inHoverColour, juce::Colour inTextColour,
                                               juce::Colour inHighlightedTextColour, int inItemHeight)
    : mFont(std::move(inFont)),
      mHoverColour(inHoverColour),
      mTextColour(inTextColour),
      mHighlightedTextColour(inHighlightedTextColour),
      mItemHeight(inItemHeight)
{
}

// Ids start at 1, so id 1 is slot 0. The result is null for an id out of range, including 0 for a
// dismissed menu, and for a slot that was skipped.
VelocityCurvePopupItem* VelocityCurvePopupMenu::GetItem(int inId) const
{
    if (inId < 1 || inId > static_cast<int>(mItems.size()))
        return nullptr;
    return mItems[static_cast<size_t>(inId - 1)].get();
}

void VelocityCurvePopupMenu::AddItem(int inId, const std::string& inName, bool inIsUser, bool inIsCurrent)
{
    // JUCE uses result 0 for a menu closed without a choice, so items need an id of at least 1.
    if (inId < 1)
        return;
    // Ids may come in any order: adding id 3 to an empty menu makes three slots, the first two
    // null, which RebuildMenu passes over.
    if (mItems.size() < static_cast<size_t>(inId))
        mItems.resize(static_cast<size_t>(inId));
    auto item = std::make_unique<VelocityCurvePopupItem>(inName, this, inIsUser, inIsCurrent, mHighlightedTextColour);
    item->SetFont(mFont);
    item->SetTextColour(mTextColour);
    item->mHoverColour = mHoverColour;
    // With a fully transparent hover colour nothing would change under the mouse, so the repaints
    // are spared.
    item->setRepaintsOnMouseActivity(mHoverColour.getAlpha() != 0);
    if (inIsCurrent)
        item->mBgColour = Lightened(mHoverColour);
    if (item->getWidth() <= 0)
        item->setSize(200, mItemHeight);
    // The menu keeps a reference to the component and does not own it; mItems does. The final true
    // makes a click on the row close the menu with this id.
    addCustomItem(inId, *item, item->getWidth(), mItemHeight, true);
    // A replaced item is parked instead of destroyed, because the menu entry added for it earlier
    // still refers to it.
    auto& slot = mItems[static_cast<size_t>(inId - 1)];
    if (slot)
        mDropped.push_back(std::move(slot));
    slot = std::move(item);
}

// Later items move down by one id, and so does "Save As": with three items, dropping id 2 turns id
// 3 into 2 and the "Save As" id from 4 into 3. The menu entries keep their old ids until
// RebuildMenu runs, so call it afterwards.
bool VelocityCurvePopupMenu::DropItem(int inId)
{
    VelocityCurvePopupItem* item = GetItem(inId);
    if (item == nullptr || !item->IsUser())
        return false;
    // Moved out before the erase so that the component lives on while a closing menu may still
    // show it.
    mDropped.push_back(std::move(mItems[static_cast<size_t>(inId - 1)]));
    mItems.erase(mItems.begin() + (inId - 1));
    return true;
}

void VelocityCurvePopupMenu::AddSaveAs()
{
    // Walks to the last entry, since the iterator only goes forward, and adds a separator unless
    // one is already there or the menu is empty.
    if (getNumItems() > 0)
    {
        juce::PopupMenu::MenuItemIterator it(*this);
        const juce::PopupMenu::Item* last = nullptr;
        while (it.next())
            last = &it.getItem();
        if (last == nullptr || !last->isSeparator)
            addSeparator();
    }
    addItem(GetSaveAsId(), kSaveAs);
}

// Makes the entries again from mItems, with ids matching the present slots and with the present
// component sizes. Needed after a drop, and after a row is resized, because an entry keeps the
// size given when it was added.
void VelocityCurvePopupMenu::RebuildMenu()
{
    clear();
    addSectionHeader(kHeader);
    for (size_t i = 0; i < mItems.size(); ++i)
        if (mItems[i])
            addCustomItem(static_cast<int>(i) + 1, *mItems[i], mItems[i]->getWidth(), mItems[i]->getHeight(), true);
    AddSaveAs();
}

// ---- BrowsableVelocityEditor ----

BrowsableVelocityEditor::BrowsableVelocityEditor(const std::string& inName)
    : SmartComponent(inName),
      ISmartComponentListener(inName),
      mLauncher(&LaunchPopupMenuAsync),
      mNamePrompt(&DefaultNamePrompt),
      mConfirmation(&DefaultConfirmation)
{
}

BrowsableVelocityEditor::~BrowsableVelocityEditor()
{
    // A menu on screen refers to rows owned by mMenu, so it is dismissed before the members are
    // destroyed. The call closes all active JUCE menus, not just this one.
    if (mMenu)
        juce::PopupMenu::dismissAllActiveMenus();
    if (mListButton != nullptr)
        mListButton->RemoveListener(this);
}

BrowsableVelocityEditor* BrowsableVelocityEditor::Create(rapidxml::xml_node<char>* inNode, const std::string& inTitle,
                                                         DeclarativeUI::UIBuilderContext& ioContext)
{
    namespace Utils = DeclarativeUI::UIBuilderUtils;
    // Held by unique_ptr until the end, so an exception while reading a colour does not leak the
    // panel. The caller receives the raw pointer.
    auto panel = std::make_unique<BrowsableVelocityEditor>(inTitle);
    const Utils::XmlNode* style = Utils::GetPredefinedStyleNode(inNode->first_attribute("predefined-style"),
                                                                ioContext.mPredefinedStyles, ioContext.mStringConstants);
    if (const auto* text = Utils::GetAttribute("browser-text-color", inNode, style))
        panel->mHighlightedTextColour = NColour::GetColourFromAttribute(text, ioContext);
    if (const auto* hover = Utils::GetAttribute("browser-hover-color", inNode, style))
        panel->mBrowserHoverColour = NColour::GetColourFromAttribute(hover, ioContext);
    return panel.release();
}

void BrowsableVelocityEditor::UpdateAfterChildrenLoading()
{
    const std::string name = getName().toStdString();
    // The cast turns a child of the wrong class into null, so it is reported like a missing one.
    mCurveEditor = dynamic_cast<DeprecatedVelocityCurveEditor*>(GetChildComponent(name + " Editor"));
    if (mCurveEditor == nullptr)
        NTHROW("Browsable velocity editor " + name + " needs a first-generation velocity curve editor child \"" +
               name + " Editor\"");
    mListButton = dynamic_cast<Button*>(GetChildComponent(name + " List Button"));
    if (mListButton == nullptr)
        NTHROW("Browsable velocity editor " + name + " needs a button child \"" + name + " List Button\"");
    mListButton->AddListener(this);
    RescanProfiles();
    mCurrentProfileName = std::string(1, '\xFF');
    // Fixes the row height relative to the height at load. With no height yet the ratio is 0,
    // which makes OpenMenu fall back to the unscaled constant.
    mItemHeightRatio = getHeight() > 0 ? kItemHeightAtXmlSize / static_cast<float>(getHeight()) : 0.0f;
}

void BrowsableVelocityEditor::RescanProfiles()
{
    mProfileList = mProfiles.Scan();
}

void BrowsableVelocityEditor::onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent,
                                                      const juce::MouseEvent&)
{
    // The null test matters while mListButton is still null, as two null pointers would compare
    // equal and open the menu.
    if (inComponent != nullptr && inComponent == mListButton)
        OpenMenu();
}

void BrowsableVelocityEditor::OpenMenu()
{
    if (mCurveEditor == nullptr || mListButton == nullptr)
        return;
    // Scanned again on each opening, so profile files added or removed meanwhile show up
    // correctly.
    RescanProfiles();
    const int itemHeight = mItemHeightRatio > 0.0f ? static_cast<int>(static_cast<float>(getHeight()) * mItemHeightRatio)
                                                   : static_cast<int>(kItemHeightAtXmlSize);
    // The old rows are destroyed by the assignment below, so a menu still showing them has to go
    // first.
    if (mMenu)
        juce::PopupMenu::dismissAllActiveMenus();
    mMenu = std::make_unique<VelocityCurvePopupMenu>(mListButton->GetEffectiveFont(), mBrowserHoverColour,
                                                     mListButton->mTextColour, mHighlightedTextColour,
                                                     std::max(1, itemHeight));
    mMenu->addSectionHeader(VelocityCurvePopupMenu::kHeader);
    // A row is marked as current only while the curve still matches what was loaded; after an edit
    // no row is marked.
    const bool unedited = !mCurveEditor->IsModified();
    for (size_t i = 0; i < mProfileList.size(); ++i)
    {
        mMenu->AddItem(static_cast<int>(i) + 1, mProfileList[i].mName, mProfileList[i].mIsUser,
                       unedited && static_cast<int>(i) == mCurrentProfileIndex);
        // Rows become as wide as the button, but at least 120. The entry was already added with
        // its former width, so the RebuildMenu after the loop is what brings the new one into the
        // menu.
        if (auto* item = mMenu->GetItem(static_cast<int>(i) + 1))
            item->setSize(std::max(120, mListButton->getWidth()), mMenu->GetItem(static_cast<int>(i) + 1)->getHeight());
    }
    mMenu->RebuildMenu();
    ShowMenu();
}

void BrowsableVelocityEditor::ShowMenu()
{
    const juce::PopupMenu::Options options = juce::PopupMenu::Options().withTargetComponent(mListButton);
    // The result can arrive after the editor is gone; the callback then does nothing.
    juce::Component::SafePointer<BrowsableVelocityEditor> self(this);
    mLauncher(*mMenu, options, [self](int inResult) {
        if (self == nullptr)
            return;
        // Exceptions stop here and are logged rather than escaping into JUCE's message loop.
        try
        {
            self->OnMenuResult(inResult);
        }
        catch (const std::exception& e)
        {
            NLOG("gui", kLogError, "Velocity profile menu: ", e.what());
        }
        catch (...)
        {
            NLOG("gui", kLogError, "Velocity profile menu: unknown exception");
        }
    });
}

void BrowsableVelocityEditor::OnMenuResult(int inResult)
{
    if (!mMenu)
        return;
    // Read and cleared at once, so a press on a mark that ended elsewhere cannot influence a later
    // result.
    const VelocityCurvePopupItem* pressedMark = mMenu->mDeleteRequested;
    mMenu->mDeleteRequested = nullptr;
    // Deletes only when press and release hit the same row. If the menu was dismissed, GetItem(0)
    // is null and a noted press has no effect.
    if (pressedMark != nullptr && pressedMark == mMenu->GetItem(inResult))
    {
        // The mark of a user profile: that file goes, and the menu opens again without it.
        const VelocityCurvePopupItem* item = pressedMark;
        const size_t index = static_cast<size_t>(inResult - 1);
        // The menu row and the list entry at this position must agree on name and kind before a
        // file is deleted, as mProfileList can be rescanned apart from the menu.
        if (item != nullptr && item->IsUser() && index < mProfileList.size() && mProfileList[index].mIsUser &&
            mProfileList[index].mName == item->getName().toStdString())
        {
            if (mProfiles.DeleteUserProfile(mProfileList[index].mName))
            {
                // Menu, list and current index are changed together to keep positions aligned.
                // With profile 5 current, deleting 3 makes it 4, and deleting 5 itself leaves -1.
                mMenu->DropItem(inResult);
                mProfileList.erase(mProfileList.begin() + static_cast<std::ptrdiff_t>(index));
                if (mCurrentProfileIndex == static_cast<int>(index))
                    mCurrentProfileIndex = -1;
                else if (mCurrentProfileIndex > static_cast<int>(index))
                    --mCurrentProfileIndex;
            }
        }
        // Reopens the menu whether or not the file was deleted; after a failure the row is still
        // there.
        mMenu->RebuildMenu();
        ShowMenu();
        return;
    }
    // The id, name and kind are taken from the menu as it was shown. The rescan below can shift
    // list positions, so the id alone would no longer identify the profile.
    const int saveAsId = mMenu->GetSaveAsId();
    const VelocityCurvePopupItem* chosen = mMenu->GetItem(inResult);
    const std::string chosenName = chosen != nullptr ? chosen->getName().toStdString() : std::string();
    const bool chosenUser = chosen != nullptr && chosen->IsUser();
    RescanProfiles();
    if (inResult >= 1 && inResult < saveAsId)
    {
        // The entry chosen, found again in the rescanned lists by its name and folder.
        const auto it = std::find_if(mProfileList.begin(), mProfileList.end(), [&](const auto& p) {
            return p.mName == chosenName && p.mIsUser == chosenUser;
        });
        if (it != mProfileList.end())
            LoadProfile(static_cast<int>(it - mProfileList.begin()));
    }
    else if (inResult == saveAsId)
    {
        juce::Component::SafePointer<BrowsableVelocityEditor> self(this);
        mNamePrompt(mCurrentProfileName, [self](const std::string& inName) {
            if (self != nullptr)
                self->SaveAs(inName);
        });
    }
}

bool BrowsableVelocityEditor::LoadProfile(int inIndex)
{
    // Returns false here without touching the curve or the current profile.
    if (mCurveEditor == nullptr || inIndex < 0 || inIndex >= static_cast<int>(mProfileList.size()))
        return false;
    // A copy, so that the name and path stay valid for the rest of the method, whatever happens to
    // the list during the calls below.
    const VelocityProfiles::Profile profile = mProfileList[static_cast<size_t>(inIndex)];
    try
    {
        const VelocityProfiles::Points points = VelocityProfiles::ReadPoints(profile.mPath);
        if (points.empty())
            return false;
        // Checked before ClearPoints, so an oversized profile leaves the shown curve as it was.
        if (static_cast<int>(points.size()) > mCurveEditor->GetMaxPoints())
            NTHROW("Velocity curve editor - Trying to load too many points");
        mCurveEditor->ClearPoints();
        // The vertical axis is flipped: a point read with y 0.25 is added at 0.75.
        for (const auto& [x, y] : points)
            mCurveEditor->AddPoint(x, 1.0f - y);
        mCurveEditor->UpdateCurve();
        // The instrument follows the curve shown: the profile's points go to the curve parameters.
        mCurveEditor->WriteCurveToParameters();
        // Comes after the points are set, so the loaded curve counts as unedited and OpenMenu can
        // mark its profile.
        mCurveEditor->SetModified(false);
        mCurrentProfileName = profile.mName;
        mCurrentProfileIndex = inIndex;
        return true;
    }
    catch (const std::exception& e)
    {
        NLOG("description", kLogError, NLOG_LOCATION, "[XML] Error on parse midi config file ", profile.mPath, " : ",
             e.what());
    }
    catch (...)
    {
        NLOG("description", kLogError, NLOG_LOCATION, "[XML] Error on parse midi config file ", profile.mPath);
    }
    // Reached only after an exception: no profile counts as current any more, whereas the early
    // returns above keep the previous one.
    mCurrentProfileName.clear();
    mCurrentProfileIndex = -1;
    return false;
}

void BrowsableVelocityEditor::SaveAs(const std::string& inName)
{
    if (!VelocityProfiles::IsValidName(inName))
    {
        NLOG("midi", kLogError, NLOG_LOCATION, "Velocity profile name refused: \"", inName, "\"");
        return;
    }
    if (!mProfiles.UserProfileExists(inName))
    {
        SaveVelocityCurveFile(inName);
        return;
    }
    juce::Component::SafePointer<BrowsableVelocityEditor> self(this);
    // The name is captured by value, because the answer can come after SaveAs has returned.
    mConfirmation("A velocity curve named \"" + inName + "\" exists.\nReplace it?", [self, inName](bool inReplace) {
        if (inReplace && self != nullptr)
            self->SaveVelocityCurveFile(inName);
    });
}

bool BrowsableVelocityEditor::SaveVelocityCurveFile(const std::string& inName)
{
    if (mCurveEditor == nullptr)
        return false;
    std::string error;
    if (mProfiles.Save(inName, mCurveEditor->GetPoints(), error))
        return true;
    NLOG("midi", kLogError, NLOG_LOCATION, " Failed to save midi config pref on file ",
         mProfiles.UserProfilePath(inName), " : ", error);
    return false;
}

} // namespace Norvane::JuceNorvaneLib
