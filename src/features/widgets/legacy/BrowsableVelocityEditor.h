#pragma once

#include "DeclarativeUI/ISmartComponentListener.h"
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilderContext.h"
#include "Preset/PresetPopupMenu.h"
#include "widgets/legacy/VelocityProfiles.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <rapidxml/rapidxml.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class Button;
class DeprecatedVelocityCurveEditor;
class VelocityCurvePopupMenu;

// One profile in the profile menu: its name, and for a user profile a delete mark at the right
// end; a press on the mark asks the menu to delete the profile instead of loading it.
class VelocityCurvePopupItem : public DeclarativeUI::SmartComponent
{
public:
    VelocityCurvePopupItem(const std::string& inName, VelocityCurvePopupMenu* inOwner, bool inIsUser, bool inIsCurrent,
                           juce::Colour inHighlightedTextColour);

    void PaintBackground(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& inEvent) override;

    bool IsUser() const { return mIsUser; }
    bool IsCurrent() const { return mIsCurrent; }

private:
    juce::Font mGlyphFont;
    bool mIsUser;
    bool mIsCurrent;
    juce::Colour mHighlightedTextColour;
    VelocityCurvePopupMenu* mOwner;
};

// The profile menu of one click: a header, one custom item per profile, "Save As". Owns its items.
class VelocityCurvePopupMenu : public juce::PopupMenu
{
public:
    static constexpr const char* kHeader = "Velocity Curve Presets";

    VelocityCurvePopupMenu(juce::Font inFont, juce::Colour inHoverColour, juce::Colour inTextColour,
                           juce::Colour inHighlightedTextColour, int inItemHeight);

    void AddItem(int inId, const std::string& inName, bool inIsUser, bool inIsCurrent);
    // Drops the item of that id (a user item only); true when it was dropped.
    bool DropItem(int inId);
    void RebuildMenu();
    int GetSaveAsId() const { return static_cast<int>(mItems.size()) + 1; }

    const std::vector<std::unique_ptr<VelocityCurvePopupItem>>& GetItems() const { return mItems; }
    VelocityCurvePopupItem* GetItem(int inId) const;
    // The item whose delete mark was pressed: the menu's result deletes only when it is that item,
    // not another one the press was released on.
    const VelocityCurvePopupItem* mDeleteRequested = nullptr;

private:
    void AddSaveAs();

    std::vector<std::unique_ptr<VelocityCurvePopupItem>> mItems;
    // Items dropped while a menu showing them may still be on screen.
    std::vector<std::unique_ptr<VelocityCurvePopupItem>> mDropped;
    juce::Font mFont;
    juce::Colour mHoverColour;
    juce::Colour mTextColour;
    juce::Colour mHighlightedTextColour;
    int mItemHeight;
};

// A first-generation velocity curve ("<name> Editor") with a list button ("<name> List Button")
// that opens the menu of velocity-curve profiles: choosing one loads its points into the curve,
// "Save As" asks for a name and writes the curve as a user profile (asking before replacing one),
// the delete mark of a user profile deletes that file. Menus and prompts are asynchronous.
class BrowsableVelocityEditor : public DeclarativeUI::SmartComponent, public DeclarativeUI::ISmartComponentListener
{
public:
    // Asks for a profile name, starting from the given text; the answer goes to the callback
    // (never called when cancelled).
    using NamePrompt = std::function<void(const std::string&, std::function<void(const std::string&)>)>;
    // Asks a yes/no question; the answer goes to the callback.
    using Confirmation = std::function<void(const std::string&, std::function<void(bool)>)>;

    explicit BrowsableVelocityEditor(const std::string& inName);
    ~BrowsableVelocityEditor() override;

    static BrowsableVelocityEditor* Create(rapidxml::xml_node<char>* inNode, const std::string& inTitle,
                                           DeclarativeUI::UIBuilderContext& ioContext);

    // Throws when the " Editor" or " List Button" child is missing or of another class.
    void UpdateAfterChildrenLoading() override;
    void onSmartComponentClicked(DeclarativeUI::SmartComponent* inComponent, const juce::MouseEvent& inEvent) override;

    void RescanProfiles();
    void OpenMenu();
    // Loads the profile at that position of the lists into the curve; false (logged) when it failed.
    bool LoadProfile(int inIndex);
    // Writes the curve as the user profile of that name; asks first when one exists.
    void SaveAs(const std::string& inName);
    // Writes without asking; false (logged) when the name is refused or the write failed.
    bool SaveVelocityCurveFile(const std::string& inName);

    void SetProfiles(const VelocityProfiles& inProfiles) { mProfiles = inProfiles; }
    const VelocityProfiles& GetProfiles() const { return mProfiles; }
    const std::vector<VelocityProfiles::Profile>& GetProfileList() const { return mProfileList; }
    const std::string& GetCurrentProfileName() const { return mCurrentProfileName; }
    int GetCurrentProfileIndex() const { return mCurrentProfileIndex; }
    DeprecatedVelocityCurveEditor* GetCurveEditor() const { return mCurveEditor; }
    Button* GetListButton() const { return mListButton; }
    VelocityCurvePopupMenu* GetOpenMenu() const { return mMenu.get(); }
    juce::Colour GetHighlightedTextColour() const { return mHighlightedTextColour; }
    juce::Colour GetBrowserHoverColour() const { return mBrowserHoverColour; }

    void SetMenuLauncher(PopupMenuLauncher inLauncher) { mLauncher = std::move(inLauncher); }
    void SetNamePrompt(NamePrompt inPrompt) { mNamePrompt = std::move(inPrompt); }
    void SetConfirmation(Confirmation inConfirmation) { mConfirmation = std::move(inConfirmation); }

private:
    void ShowMenu();
    void OnMenuResult(int inResult);

    DeprecatedVelocityCurveEditor* mCurveEditor = nullptr;
    Button* mListButton = nullptr;
    VelocityProfiles mProfiles;
    std::vector<VelocityProfiles::Profile> mProfileList;
    std::string mCurrentProfileName;
    int mCurrentProfileIndex = -1;
    float mItemHeightRatio = 0.0f;
    juce::Colour mHighlightedTextColour{0x00000000u};
    juce::Colour mBrowserHoverColour{0x00000000u};
    std::unique_ptr<VelocityCurvePopupMenu> mMenu;
    PopupMenuLauncher mLauncher;
    NamePrompt mNamePrompt;
    Confirmation mConfirmation;
};

} // namespace Norvane::JuceNorvaneLib
