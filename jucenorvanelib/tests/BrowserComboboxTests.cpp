// The browser's editable drop-down of bank and type names over a real preset database: creation,
// its parts, the names it offers, picks confirmed as edits, and the room it makes for its button.
#include "PresetBrowser/BrowserCombobox.h"
#include "widgets/Button.h"
#include "widgets/TextBox.h"

#include "ControlTestSupport.h"
#include "PresetMenuTestSupport.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Norvane::JuceNorvaneLib;
using namespace PresetMenuTests;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// Records what the combobox tells its owner.
struct Owner : DUI::ISmartComponentListener
{
    void onSmartComponentClicked(DUI::SmartComponent* inComponent, const juce::MouseEvent&) override
    {
        mEvents.push_back("click " + inComponent->getName().toStdString());
    }
    void onSmartComponentTextEdited(DUI::SmartComponent* inComponent, bool inValidated) override
    {
        mEvents.push_back("edited " + inComponent->getName().toStdString() + (inValidated ? " ok" : " cancel"));
    }
    std::vector<std::string> mEvents;
};

// Factory banks "Factory" and "Vintage", user banks "Mine" and "Extra"; types "Keys", "pad", "Bass".
struct ComboFixture : PresetsFixture
{
    explicit ComboFixture(int32_t inItemType, bool inEllipsize = false)
    {
        uitest::EnsureJuceGui();
        Add("Factory", "Grand", "Keys", true);
        Add("Vintage", "Warm", "pad", true);
        Add("Mine", "Mine 1", "Bass", false);
        Add("Extra", "Extra 1", "Keys", false);
        mCombo = std::make_unique<BrowserCombobox>("Bank Combo", *mController, &mManager, inItemType);
        AddComboParts(*mCombo, mText, mButton, inEllipsize);
        mCombo->SetLauncher(mKept.Launcher());
        mCombo->AddListener(&mOwner);
    }
    void ClickButton() { mCombo->onSmartComponentClicked(mButton, uitest::EventAt(*mButton, 4.0f, 4.0f)); }
    std::string Text() const { return mText->GetEditor().getText().toStdString(); }

    // The owner outlives the combobox, which tells its listeners when it goes.
    Owner mOwner;
    std::unique_ptr<BrowserCombobox> mCombo;
    TextBox* mText;
    Button* mButton;
    KeptMenu mKept;
};

} // namespace

// "item-type" from the element or its style chooses the names; it is required, and so is the
// browser controller.
TEST(BrowserCombobox, CreationReadsTheItemType)
{
    ComboFixture f(BrowserCombobox::kNoItems);
    DUI::UIBuilderContext context = controltest::MakeContext(nullptr);
    uitest::XmlFragment style("<style item-type='Packs'/>");
    context.mPredefinedStyles["ComboStyle"] = style.Node();
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"<browsercombobox item-type='Types'/>", BrowserCombobox::kTypes},
        {"<browsercombobox predefined-style='ComboStyle'/>", BrowserCombobox::kPacks},
        {"<browsercombobox item-type='Styles'/>", BrowserCombobox::kNoItems},
    };
    for (const auto& c : cases)
    {
        uitest::XmlFragment xml(c.first);
        std::unique_ptr<BrowserCombobox> combo(BrowserCombobox::Create(xml.Node(), "C", context, &f.mManager));
        EXPECT_EQ(combo->GetItemType(), c.second) << c.first;
    }
    uitest::XmlFragment missing("<browsercombobox/>");
    const std::string error =
        controltest::ErrorOf([&] { BrowserCombobox::Create(missing.Node(), "C", context, &f.mManager); });
    EXPECT_EQ(error.rfind("Attribute (item-type) required not defined(jucenorvanelib/src/PresetBrowser/BrowserCombobox", 0),
              0u)
        << error;
    PresetManagerTests::TestManager bare;
    uitest::XmlFragment types("<browsercombobox item-type='Types'/>");
    EXPECT_EQ(controltest::ErrorOf([&] { BrowserCombobox::Create(types.Node(), "C", context, &bare); }),
              "The preset Browser Controller hasn't been created yet");
}

// A child named "text" must be a text box and one named "button" a button; a name with both words
// counts as the text box.
TEST(BrowserCombobox, PartsMustBeOfTheirKind)
{
    ComboFixture f(BrowserCombobox::kPacks);
    EXPECT_EQ(f.mCombo->GetTextBox(), f.mText);
    EXPECT_EQ(f.mCombo->GetButton(), f.mButton);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C text", "TextBox is nullptr"},
        {"C text button", "TextBox is nullptr"},
    };
    for (const auto& c : cases)
    {
        BrowserCombobox combo("C", *f.mController, &f.mManager, BrowserCombobox::kPacks);
        auto* child = new Button(c.first);
        combo.addAndMakeVisible(child);
        combo.RegisterChild(child);
        EXPECT_EQ(controltest::ErrorOf([&] { combo.UpdateAfterChildrenLoading(); }), c.second) << c.first;
    }
    BrowserCombobox combo("C", *f.mController, &f.mManager, BrowserCombobox::kPacks);
    auto* child = new TextBox("C button", TextBoxAttributes());
    combo.addAndMakeVisible(child);
    combo.RegisterChild(child);
    EXPECT_EQ(controltest::ErrorOf([&] { combo.UpdateAfterChildrenLoading(); }), "button is nullptr");
}

// The names offered: user banks (every bank in sound-design mode), the category's types sorted
// without regard to case, none for another item type.
TEST(BrowserCombobox, MenuOffersTheNamesOfItsKind)
{
    struct Case
    {
        int32_t mItemType;
        bool mSoundDesign;
        std::vector<std::string> mExpected; // what must be offered, in this order
        std::vector<std::string> mAbsent;
    };
    const std::vector<Case> cases = {
        {BrowserCombobox::kPacks, false, {"Mine", "Extra"}, {"Factory", "Vintage"}},
        {BrowserCombobox::kPacks, true, {"Factory", "Vintage", "Mine", "Extra"}, {}},
        {BrowserCombobox::kTypes, false, {"Bass", "Keys", "pad"}, {}},
        {BrowserCombobox::kNoItems, false, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.mItemType) + (c.mSoundDesign ? " sound design" : ""));
        ComboFixture f(c.mItemType);
        f.mManager.mSoundDesign = c.mSoundDesign;
        f.ClickButton();
        ASSERT_EQ(f.mKept.mShown, 1);
        EXPECT_EQ(f.mKept.mTarget, f.mCombo.get());
        EXPECT_EQ(f.mKept.mMinimumWidth, 200);
        const std::vector<std::string> lines = Describe(f.mKept.mMenu);
        std::vector<std::string> offered;
        for (const std::string& line : lines)
            offered.push_back(line.substr(0, line.find('#')));
        std::vector<std::string> wanted;
        for (const std::string& name : offered)
            if (std::find(c.mExpected.begin(), c.mExpected.end(), name) != c.mExpected.end())
                wanted.push_back(name);
        EXPECT_EQ(wanted, c.mExpected);
        for (const std::string& name : c.mAbsent)
            EXPECT_EQ(std::find(offered.begin(), offered.end(), name), offered.end()) << name;
        if (c.mItemType == BrowserCombobox::kNoItems)
            EXPECT_TRUE(lines.empty());
        EXPECT_EQ(f.mOwner.mEvents, std::vector<std::string>{"click Bank Combo"});
    }
}

// A known name selects its entry; a typed unknown name keeps the older selection, which the menu
// still ticks; the third entry picked is shown and reaches the owner as a confirmed edit; a
// dismissed menu changes nothing; a click on the text box opens no menu.
TEST(BrowserCombobox, SelectionPicksAndTypedNames)
{
    ComboFixture f(BrowserCombobox::kPacks);
    f.mManager.mSoundDesign = true;
    f.mCombo->SetText("Vintage");
    EXPECT_EQ(f.mCombo->GetSelectedIndex(), 1);
    EXPECT_EQ(f.Text(), "Vintage");
    EXPECT_EQ(f.mText->GetEditor().getCaretPosition(), 7);

    f.mCombo->SetText("Brand New");
    EXPECT_EQ(f.mCombo->GetSelectedIndex(), 1);
    EXPECT_EQ(f.Text(), "Brand New");
    f.ClickButton();
    EXPECT_EQ(Describe(f.mKept.mMenu), (std::vector<std::string>{"Factory#1", "Vintage#2*", "Mine#3", "Extra#4"}));

    f.mOwner.mEvents.clear();
    f.mKept.Choose(3);
    EXPECT_EQ(f.mCombo->GetSelectedIndex(), 2);
    EXPECT_EQ(f.Text(), "Mine");
    EXPECT_EQ(f.mOwner.mEvents, std::vector<std::string>{"edited Bank Combo ok"});

    f.ClickButton();
    f.mOwner.mEvents.clear();
    f.mKept.Choose(0);
    EXPECT_EQ(f.mCombo->GetSelectedIndex(), 2);
    EXPECT_EQ(f.Text(), "Mine");
    EXPECT_TRUE(f.mOwner.mEvents.empty());

    const int shown = f.mKept.mShown;
    f.mCombo->onSmartComponentClicked(f.mText, uitest::EventAt(*f.mText, 4.0f, 4.0f));
    EXPECT_EQ(f.mKept.mShown, shown);
    // The combobox is gone before its menu closes: nothing is called.
    f.ClickButton();
    f.mCombo.reset();
    f.mKept.Choose(1);
}

// With an ellipsized text box the button's room is taken once per change: "SetEllipsis" twice
// shortens the box once, and disabling hides the button and gives its room back to the text.
TEST(BrowserCombobox, EllipsisLayoutAndEnablement)
{
    {
        ComboFixture f(BrowserCombobox::kPacks, true);
        f.mCombo->SetEllipsis();
        f.mCombo->SetEllipsis();
        EXPECT_EQ(f.mText->getWidth(), 152);
        EXPECT_EQ(f.mButton->getWidth(), 24);
        EXPECT_TRUE(f.mCombo->IsEllipsisLayout());
        f.mCombo->SetNoEllipsis();
        f.mCombo->SetNoEllipsis();
        EXPECT_EQ(f.mText->getWidth(), 176);
        EXPECT_FALSE(f.mCombo->IsEllipsisLayout());

        f.mCombo->setEnabled(false);
        EXPECT_FALSE(f.mText->isEnabled());
        EXPECT_FALSE(f.mText->IsEditable());
        EXPECT_FALSE(f.mButton->isEnabled());
        EXPECT_FALSE(f.mButton->isVisible());
        EXPECT_EQ(f.mText->getWidth(), 200);
        f.mCombo->setEnabled(true);
        EXPECT_TRUE(f.mText->IsActive());
        EXPECT_TRUE(f.mButton->isVisible());
        EXPECT_EQ(f.mText->getWidth(), 176);
    }
    ComboFixture plain(BrowserCombobox::kPacks, false);
    plain.mCombo->SetEllipsis();
    EXPECT_EQ(plain.mText->getWidth(), 176);
    EXPECT_FALSE(plain.mCombo->IsEllipsisLayout());
    plain.mCombo->setEnabled(false);
    EXPECT_EQ(plain.mText->getWidth(), 176);
    EXPECT_FALSE(plain.mButton->isVisible());
}
