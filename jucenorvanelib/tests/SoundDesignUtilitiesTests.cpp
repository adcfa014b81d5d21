// The utilities and export pages: the values a job uses are those of the click, the operator box's
// choices, the parameter field's names and its warning, the pack's first preset never replacing
// unsaved edits, and the export folder's choice.
#include "SoundDesignManager/UtilityTabs.h"
#include "SoundDesignTestSupport.h"

#include <algorithm>

using namespace SoundDesignTests;
using namespace Norvane::JuceNorvaneLib::SoundDesignManager;

// The affix job renames with the text and choices of the click, whatever the page shows afterwards.
TEST(SoundDesignUtilities, JobsUseTheValuesOfTheClick)
{
    PackFixture f;
    TabUtils page(f.mController.get());
    page.GetAffixField().setText("Old ");
    page.GetPositionBox().setSelectedId(1, juce::dontSendNotification);
    page.GetActionBox().setSelectedId(1, juce::dontSendNotification);
    page.buttonClicked(&page.GetAffixButton());
    page.GetAffixField().setText("Changed ");
    page.GetPositionBox().setSelectedId(2, juce::dontSendNotification);
    page.GetActionBox().setSelectedId(2, juce::dontSendNotification);
    ASSERT_TRUE(PackFixture::WaitForJob(*f.mController));
    EXPECT_TRUE(fs::exists(f.PresetPath("Factory", kPack, "Old Clean Grand")));
    EXPECT_TRUE(fs::exists(f.PresetPath("User", kPack, "Old Mine")));
    EXPECT_FALSE(fs::exists(f.PresetPath("Factory", kPack, "Clean Grand")));
}

// This product's row and its first generation's show one key in the instrument box: "SET" files the
// pack under the row of the item chosen.
TEST(SoundDesignUtilities, EachInstrumentItemSetsItsOwnRow)
{
    namespace Ids = Norvane::WrapperLib::InstrumentIds;
    ASSERT_EQ(Ids::GetInstrumentKey(Ids::kBrisquelIndex), Ids::GetInstrumentKey(Ids::kBrisquel2Index));
    for (const uint32_t row : {Ids::kBrisquel2Index, Ids::kBrisquelIndex})
    {
        SCOPED_TRACE(row);
        PackFixture f;
        TabUtils page(f.mController.get());
        page.GetInstrumentBox().setSelectedId(static_cast<int>(row) + 1, juce::dontSendNotification);
        ASSERT_EQ(page.GetInstrumentBox().getText().toStdString(), Ids::GetInstrumentKey(row));
        page.buttonClicked(&page.GetInstrumentButton());
        ASSERT_TRUE(PackFixture::WaitForJob(*f.mController));
        const std::string name = Ids::GetInstrumentName(row);
        EXPECT_EQ(f.mController->GetStatus(),
                  std::make_pair("Instrument ID changed to " + name + " - Please reload the bank",
                                 static_cast<int>(SoundDesignController::kSuccess)));
        PresetData preset;
        ASSERT_TRUE(PresetData::ReadPresetFile(f.mPresets + "/" + name + "/Factory/" + kPack + "/Clean Grand", preset,
                                               false, false));
        EXPECT_EQ(preset.mId.mInstrumentIndex, static_cast<int32_t>(row));
    }
}

// "=" sets (any text), the comparisons need a number: "1.2.3" is refused with "Wrong value" and
// starts nothing.
TEST(SoundDesignUtilities, OperatorBoxDecidesTheJob)
{
    PackFixture f;
    TabUtils page(f.mController.get());
    EXPECT_EQ(page.GetParameterButton().getButtonText(), "GET");
    page.GetOperatorBox().setSelectedId(7, juce::sendNotificationSync);
    EXPECT_EQ(page.GetParameterButton().getButtonText(), "SET");
    page.GetValueField().insertTextAtCaret("any text longer than ten");
    EXPECT_EQ(page.GetValueField().getText(), "any text longer than ten");

    page.GetOperatorBox().setSelectedId(2, juce::sendNotificationSync); // ">="
    EXPECT_EQ(page.GetParameterButton().getButtonText(), "GET");
    page.GetValueField().clear();
    page.GetValueField().insertTextAtCaret("1.2.3");
    EXPECT_FALSE(page.StartParameterJob());
    EXPECT_EQ(f.mController->GetStatus(), std::make_pair(std::string("Wrong value"),
                                                         static_cast<int>(SoundDesignController::kError)));
    EXPECT_EQ(f.mController->GetTaskState(), SoundDesignController::kIdle);
    // Letters do not get into the field while a comparison is chosen.
    page.GetValueField().clear();
    page.GetValueField().insertTextAtCaret("0.5abc");
    EXPECT_EQ(page.GetValueField().getText(), "0.5");
}

// The parameter field: filtering by any case anywhere in the name, in list order; the warning of a
// pack that has not passed the check is offered once however often the field is pressed.
TEST(SoundDesignUtilities, ParameterFieldFiltersAndWarnsOnce)
{
    PackFixture f;
    TypeaheadEditor field(f.mController.get());
    field.SetParameterNames({"Cutoff", "Volume", "Filter CUT", "Attack", "Execute"});
    // The field tells of its changes asynchronously: the filter is run here as that message would.
    field.GetField().setText("CuT");
    field.UpdateSuggestions();
    EXPECT_EQ(field.GetSuggestions(), (std::vector<std::string>{"Cutoff", "Filter CUT", "Execute"}));
    field.GetField().setText("");
    field.UpdateSuggestions();
    EXPECT_EQ(field.GetSuggestions().size(), 5u);
    field.GetField().setText("zzz");
    field.UpdateSuggestions();
    EXPECT_TRUE(field.GetSuggestions().empty());

    TypeaheadEditor unchecked(f.mController.get());
    ASSERT_FALSE(f.mController->IsSameInstrument());
    unchecked.RetrieveNames();
    unchecked.RetrieveNames();
    EXPECT_EQ(std::count(unchecked.GetSuggestions().begin(), unchecked.GetSuggestions().end(),
                         std::string(TypeaheadEditor::kWarning)),
              1);
    EXPECT_EQ(f.mController->GetStatus().first, TypeaheadEditor::kWarning);
}

// Notified for the utilities page, the field loads the pack's first preset, but never over a
// current preset that has unsaved edits.
TEST(SoundDesignUtilities, FirstPresetNeverReplacesUnsavedEdits)
{
    PackFixture f;
    TypeaheadEditor field(f.mController.get());
    f.mController->CheckPackInstrument();
    ASSERT_TRUE(f.mController->IsSameInstrument());
    f.mController->SetTabIndex(2);
    f.mController->NotifyObservers();
    ASSERT_FALSE(f.mManager.mLoaded.empty());
    EXPECT_EQ(f.mManager.mLoaded.back().first, "Clean Grand");

    PresetData other;
    other.mId.mName = "Other";
    f.mManager.SetCurrent(other);
    f.mManager.mLoaded.clear();
    f.mManager.SetPresetModified(0);
    ASSERT_FALSE(f.mManager.GetModifiedMark().empty());
    f.mController->NotifyObservers();
    EXPECT_TRUE(f.mManager.mLoaded.empty());
}

// The export page's folder choice: label, status and the folder the exports then use.
TEST(SoundDesignUtilities, ExportFolderChoice)
{
    PackFixture f;
    TabExport page(f.mController.get());
    EXPECT_TRUE(page.GetFolderLabel().getText().startsWith("Export Folder: "));
    PresetTests::TemporaryFolder folder;
    page.OnFolderChosen(juce::File(folder.Path()));
    EXPECT_EQ(page.GetFolderLabel().getText(), "Export path: " + juce::String(folder.Path()));
    EXPECT_EQ(f.mController->GetStatus().first, "New path : " + folder.Path());
    ASSERT_TRUE(f.mController->StartExportComments());
    ASSERT_TRUE(PackFixture::WaitForJob(*f.mController));
    EXPECT_TRUE(fs::exists(folder.Path() + "/" + kPack + "_COMMENTS.txt"));
}
