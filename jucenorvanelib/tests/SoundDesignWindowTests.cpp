// The sound design window and its validation page: the findings grouped by kind with their fixes,
// the status bar's end of a job, the window on the desktop (under Xvfb) with a picture of it.
#include "SoundDesignManager/ContentWindow.h"
#include "SoundDesignManager/FeaturedLists.h"
#include "SoundDesignManager/TabPresetValidator.h"
#include "SoundDesignTestSupport.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

using namespace SoundDesignTests;
using namespace Norvane::JuceNorvaneLib::SoundDesignManager;

namespace {

// Two presets share the fixable kinds 0, 1, 8 and 12 of "Felt Upright".
void AddFeltCopy(PackFixture& ioFixture)
{
    PresetData preset;
    ASSERT_TRUE(PresetData::ReadPresetFile(ioFixture.PresetPath("Factory", kPack, "Felt Upright"), preset, false, false));
    preset.mId.mName = "Felt Copy";
    const std::string path = ioFixture.PresetPath("Factory", kPack, "Felt Copy");
    ASSERT_TRUE(PresetData::WritePresetFile(path, preset));
    ioFixture.mBrowser->AddOrUpdatePreset(preset.mId, path, 1000, true);
}

GroupPresetToValidate* GroupTitled(TabPresetValidator& inPage, const std::string& inTitle)
{
    for (bool errors : {true, false})
        for (GroupPresetToValidate* group : inPage.GetGroups(errors))
            if (group->GetTitle().getText().toStdString().rfind(inTitle, 0) == 0)
                return group;
    return nullptr;
}

} // namespace

// The page after a validation: one group per kind with its title and count, "Fix All" only on a
// fixable kind with several findings, "Fix" only on fixable lines.
TEST(SoundDesignValidationTab, GroupsByKind)
{
    PackFixture f;
    AddFeltCopy(f);
    TabPresetValidator page(f.mController.get(), 800, 600);
    EXPECT_FALSE(page.GetErrorsBox().isVisible());
    ASSERT_TRUE(f.Validate()); // the acknowledgement notifies the page
    EXPECT_TRUE(page.GetErrorsBox().isVisible());
    EXPECT_TRUE(page.GetWarningsBox().isVisible());
    EXPECT_EQ(page.GetGroups(true).size(), 7u);  // 2 3 4 5 7 8 15
    EXPECT_EQ(page.GetGroups(false).size(), 5u); // 0 1 9 10 12

    GroupPresetToValidate* favourite = GroupTitled(page, "Invalid Favorite for file");
    ASSERT_NE(favourite, nullptr);
    EXPECT_EQ(favourite->GetTitle().getText(), "Invalid Favorite for file (2) ");
    EXPECT_TRUE(favourite->GetFixAllButton().isVisible());
    GroupPresetToValidate* type = GroupTitled(page, "Invalid Type");
    ASSERT_NE(type, nullptr);
    EXPECT_FALSE(type->GetFixAllButton().isVisible());
    std::unique_ptr<juce::Component> typeLine(type->refreshComponentForRow(0, false, nullptr));
    EXPECT_FALSE(dynamic_cast<LinePresetToValidate&>(*typeLine).GetFixButton().isVisible());
    GroupPresetToValidate* names = GroupTitled(page, "[Preset] name should not contain _");
    ASSERT_NE(names, nullptr);
    EXPECT_FALSE(names->GetFixAllButton().isVisible()); // one finding
    std::unique_ptr<juce::Component> nameLine(names->refreshComponentForRow(0, false, nullptr));
    EXPECT_TRUE(dynamic_cast<LinePresetToValidate&>(*nameLine).GetFixButton().isVisible());
    EXPECT_EQ(names->refreshComponentForRow(1, false, nullptr), nullptr);
}

// "Fix All" counts the fixes that succeeded; a single fix that fails says so. The comment's fix
// gives the comment its full stop.
TEST(SoundDesignValidationTab, FixAllCountsSuccessesAndAFailedFixSaysSo)
{
    PackFixture f;
    AddFeltCopy(f);
    TabPresetValidator page(f.mController.get(), 800, 600);
    ASSERT_TRUE(f.Validate());

    GroupPresetToValidate* commentEnd = GroupTitled(page, "Comment shoud finish with '.'");
    ASSERT_NE(commentEnd, nullptr);
    std::unique_ptr<juce::Component> line(commentEnd->refreshComponentForRow(0, false, nullptr));
    EXPECT_TRUE(dynamic_cast<LinePresetToValidate&>(*line).Fix());
    line.reset();
    commentEnd = GroupTitled(page, "Comment shoud finish with '.'");
    ASSERT_NE(commentEnd, nullptr);
    EXPECT_EQ(commentEnd->FixAll(), 1);
    EXPECT_EQ(f.mController->GetStatus(), std::make_pair(std::string("Fixed 1 Presets"), 1));
    EXPECT_EQ(GroupTitled(page, "Comment shoud finish with '.'"), nullptr);
    for (const char* name : {"Felt Upright", "Felt Copy"})
    {
        PresetData fixed;
        ASSERT_TRUE(PresetData::ReadPresetFile(f.PresetPath("Factory", kPack, name), fixed, false, false)) << name;
        EXPECT_EQ(fixed.mId.mComment, "too short.") << name;
    }

    // The renamed preset's place is taken by a folder: its fix fails and the status says so.
    PresetTests::WriteBytes(f.PresetPath("Factory", kPack, "soft keys") + "/inside", "x");
    GroupPresetToValidate* names = GroupTitled(page, "[Preset] name should not contain _");
    ASSERT_NE(names, nullptr);
    line.reset(names->refreshComponentForRow(0, false, nullptr));
    EXPECT_FALSE(dynamic_cast<LinePresetToValidate&>(*line).Fix());
    EXPECT_EQ(f.mController->GetStatus(), std::make_pair(std::string("Error when trying to fix soft keys"), 0));
    line.reset();

    GroupPresetToValidate* favourite = GroupTitled(page, "Invalid Favorite for file");
    ASSERT_NE(favourite, nullptr);
    EXPECT_EQ(favourite->FixAll(), 2);
    EXPECT_EQ(f.mController->GetStatus(), std::make_pair(std::string("Fixed 2 Presets"), 1));
    EXPECT_EQ(GroupTitled(page, "Invalid Favorite for file"), nullptr); // rebuilt without the kind
}

// The status bar: "CANCEL" only asks; the timer acknowledges the end of a job and then fades.
TEST(SoundDesignValidationTab, StatusBarAcknowledgesTheEndOfAJob)
{
    PackFixture f;
    BottomInfoBar bar(f.mController.get());
    bar.setSize(400, 30);
    EXPECT_EQ(bar.GetLabel().getText(), "Please select a Pack and press Validate");
    ASSERT_TRUE(f.mController->StartValidation());
    EXPECT_TRUE(bar.GetCancelButton().isVisible()); // the start notified the bar
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (f.mController->GetTaskState() != SoundDesignController::kFinished && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    bar.timerCallback();
    EXPECT_EQ(f.mController->GetTaskState(), SoundDesignController::kIdle);
    EXPECT_EQ(bar.GetLabel().getText(), juce::String(kPack + " is not valid"));
    for (int tick = 0; tick < 200; ++tick)
        bar.timerCallback();
    EXPECT_FALSE(bar.GetCancelButton().isVisible());
    EXPECT_EQ(bar.GetFadeLevel(), 1.0f);
    EXPECT_FALSE(bar.isTimerRunning());
}

// The window on the desktop: sized from the display's user area, the validate button's text, a
// validation shown on its page (pictured into out/), and closing it during a validation.
TEST(SoundDesignWindowDisplay, ValidatesAndClosesDuringAValidation)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    uitest::CreateWindowManagerAtoms();
    PackFixture f;
    auto window = std::make_unique<SoundDesignerWindow>(&f.mManager, true, std::function<void()>());
    const juce::Rectangle<int> area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    EXPECT_EQ(window->getBounds(), SoundDesignerWindow::BoundsFor(area.getWidth(), area.getHeight()));
    ContentWindow& content = window->GetContent();
    EXPECT_EQ(content.GetToolbar().GetValidateButton().getButtonText(), "Validate/Refresh");
    EXPECT_TRUE(content.GetToolbar().GetValidateButton().isVisible());
    content.GetToolbar().GetPackComboBox().RefreshPackList();
    EXPECT_EQ(content.GetToolbar().GetPackComboBox().getItemText(0), juce::String(kPack));

    content.GetToolbar().buttonClicked(&content.GetToolbar().GetValidateButton());
    ASSERT_TRUE(PackFixture::WaitForJob(content.GetController()));
    content.GetInfoBar().timerCallback();
    const juce::Image picture = content.createComponentSnapshot(content.getLocalBounds());
    const juce::File out(juce::String(BRISQUEL_OUT_DIR) + "/sound-design-window.png");
    out.getParentDirectory().createDirectory();
    out.deleteFile();
    juce::FileOutputStream stream(out);
    ASSERT_TRUE(stream.openedOk());
    EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(picture, stream));
    EXPECT_TRUE(picture.isValid());

    // The other pages, each pictured: the featured page with the pack's selection and two presets
    // dropped on its featured list, the utilities page and the export page.
    Tab& tab = content.GetTab();
    tab.setCurrentTabIndex(1);
    ASSERT_TRUE(content.GetController().StartSelection());
    ASSERT_TRUE(PackFixture::WaitForJob(content.GetController()));
    auto* organize = dynamic_cast<TabOrganize*>(tab.getTabContentComponent(1));
    ASSERT_NE(organize, nullptr);
    ASSERT_EQ(organize->GetSourceList().GetPresets()->size(), 8u);
    for (int row : {0, 4})
    {
        DraggableListBoxItem item(organize->GetSourceList(), *organize->GetSourceList().GetPresets(), row);
        organize->GetFeatured().GetList().itemDropped(
            juce::DragAndDropTarget::SourceDetails(DraggableListBoxItem::kDragDescription, &item, {10, 1000}));
    }
    organize->GetFeatured().GetInfosButton().triggerClick();
    const std::pair<int, const char*> pages[] = {
        {1, "sound-design-featured.png"}, {2, "sound-design-utilities.png"}, {4, "sound-design-export.png"}};
    for (const auto& [index, name] : pages)
    {
        tab.setCurrentTabIndex(index);
        for (int i = 0; i < 20; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        const juce::Image page = content.createComponentSnapshot(content.getLocalBounds());
        const juce::File file(juce::String(BRISQUEL_OUT_DIR) + "/" + name);
        file.deleteFile();
        juce::FileOutputStream pageStream(file);
        ASSERT_TRUE(pageStream.openedOk());
        EXPECT_TRUE(juce::PNGImageFormat().writeImageToStream(page, pageStream));
    }
    EXPECT_EQ(organize->GetFeatured().GetPresetList().size(), 2u);
    EXPECT_TRUE(organize->GetFeatured().GetInfo().isVisible());

    // Closing waits for the job: during a validation (the run stops at its next preset) and during the
    // zip of an export (each preset carrying a 2 MB sample), the close is quick. 200 ms is the aim; the
    // bound leaves room for a loaded machine, while a zip that does not hear the cancel takes seconds.
    constexpr long long kBoundMs = 1500;
    const auto timedClose = [](std::unique_ptr<SoundDesignerWindow>& ioWindow) {
        juce::Component::SafePointer<juce::Component> page(&ioWindow->GetContent());
        const auto start = std::chrono::steady_clock::now();
        ioWindow.reset();
        EXPECT_EQ(page.getComponent(), nullptr);
        return std::chrono::steady_clock::now() - start;
    };
    ASSERT_TRUE(content.GetController().StartValidation());
    auto took = timedClose(window);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), kBoundMs) << "ms to close";

    PresetTests::TemporaryFolder samples;
    PresetTests::TemporaryFolder exports;
    for (int i = 0; i < 40; ++i)
    {
        PresetData preset;
        ASSERT_TRUE(PresetData::ReadPresetFile(f.PresetPath("Factory", kPack, "Clean Grand"), preset, false, false));
        preset.mId.mName = "Sampled " + std::to_string(i);
        const std::string path = f.PresetPath("Factory", kPack, preset.mId.mName);
        ASSERT_TRUE(PresetData::WritePresetFile(path, preset));
        f.mBrowser->AddOrUpdatePreset(preset.mId, path, 1000, true);
    }
    f.CarrySamples(samples.Path(), 2u << 20);
    window = std::make_unique<SoundDesignerWindow>(&f.mManager, true, std::function<void()>());
    SoundDesignController& exporter = window->GetContent().GetController();
    exporter.SetExportPath(exports.Path());
    ASSERT_TRUE(exporter.StartExportArchive());
    ASSERT_TRUE(PackFixture::WaitForStatus(exporter, "Compressing to zip")) << "the export ended first";
    took = timedClose(window);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), kBoundMs) << "ms to close";
    EXPECT_FALSE(fs::exists(exports.Path() + "/" + kPack + " Delivery.zip"));
    EXPECT_FALSE(fs::exists(exports.Path() + "/" + kPack + " Delivery.zip.tmp"));
}
