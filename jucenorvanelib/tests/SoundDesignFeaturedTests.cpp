// The featured tab: moves and drops on the draggable lists (checked against the insertion rules),
// the counts panel, the featured list files written and read back, and the shipped featured list.
#include "SoundDesignManager/FeaturedLists.h"
#include "SoundDesignTestSupport.h"

#include "PeerEvents.h"
#include "xml_tools.h"

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

using namespace SoundDesignTests;
using namespace Norvane::JuceNorvaneLib::SoundDesignManager;

namespace {

std::vector<PresetDataId> Ids(const std::vector<std::string>& inNames)
{
    std::vector<PresetDataId> ids;
    for (const std::string& name : inNames)
    {
        PresetDataId id;
        id.mName = name;
        id.mPackName = kPack;
        ids.push_back(id);
    }
    return ids;
}

std::vector<std::string> Names(const std::vector<PresetDataId>& inIds)
{
    std::vector<std::string> names;
    for (const PresetDataId& id : inIds)
        names.push_back(id.mName);
    return names;
}

// The tab after the pack's presets were selected, laid out 900 x 600.
struct TabFixture
{
    TabFixture()
    {
        f.mController->SetTabIndex(1);
        EXPECT_TRUE(f.mController->StartSelection());
        EXPECT_TRUE(PackFixture::WaitForJob(*f.mController));
        tab.setSize(900, 600);
    }

    // A drop of the source row onto a list at a height in that list.
    void Drop(DraggableListBox& ioTarget, DraggableListBox& inSource, int inRow, int inY)
    {
        DraggableListBoxItem item(inSource, *inSource.GetPresets(), inRow);
        ioTarget.itemDropped(juce::DragAndDropTarget::SourceDetails(DraggableListBoxItem::kDragDescription, &item,
                                                                    juce::Point<int>(10, inY)));
    }

    PackFixture f;
    TabOrganize tab{f.mController.get()};
};

} // namespace

// Moves to an insertion index: the preset ends right before the one that was at that row.
TEST(SoundDesignFeatured, MovesFollowTheInsertionIndex)
{
    struct Case
    {
        int mFrom;
        int mInsertion;
        std::vector<std::string> mExpected;
    };
    const std::vector<Case> cases = {
        {1, 4, {"a", "c", "d", "b", "e"}}, // two rows down: index 3
        {3, 1, {"a", "d", "b", "c", "e"}}, // up: index 1
        {2, 2, {"a", "b", "c", "d", "e"}}, // its own place
        {2, 3, {"a", "b", "c", "d", "e"}}, // just below it
        {0, 5, {"b", "c", "d", "e", "a"}}, // the end
        {4, 0, {"e", "a", "b", "c", "d"}}, // the front
    };
    for (const Case& c : cases)
    {
        std::vector<PresetDataId> presets = Ids({"a", "b", "c", "d", "e"});
        DraggableListBox::MovePreset(presets, c.mFrom, c.mInsertion);
        EXPECT_EQ(Names(presets), c.mExpected) << c.mFrom << " -> " << c.mInsertion;
    }
}

// The tab's layout on 900 pixels, the source list showing the selection, drops from the source
// onto the featured list (copied, at the row the pointer points at), a duplicate refused, and a
// reorder inside the featured list.
TEST(SoundDesignFeatured, DropsCopyReorderAndCount)
{
    TabFixture t;
    EXPECT_EQ(t.tab.GetSourceList().getBounds().getX(), 14);
    EXPECT_EQ(t.tab.GetSourceList().getBounds().getRight(), 286);
    EXPECT_EQ(t.tab.GetCandidate().getBounds().getX(), 314);
    EXPECT_EQ(t.tab.GetFeatured().getBounds().getRight(), 886);
    DraggableListBox& source = t.tab.GetSourceList();
    ASSERT_EQ(source.GetPresets()->size(), 8u);
    const std::vector<std::string> selection = Names(*source.GetPresets());

    DraggableListBox& featured = t.tab.GetFeatured().GetList();
    InfoFeatured& info = t.tab.GetFeatured().GetInfo();
    t.Drop(featured, source, 0, 5);
    t.Drop(featured, source, 1, 200); // past the end: appended
    t.Drop(featured, source, 2, 0);   // the top: first
    EXPECT_EQ(Names(t.tab.GetFeatured().GetPresetList()),
              (std::vector<std::string>{selection[2], selection[0], selection[1]}));
    EXPECT_EQ(t.f.mController->GetStatus().first, "Added " + selection[2]);
    EXPECT_EQ(source.GetPresets()->size(), 8u);
    EXPECT_EQ(info.GetDesignerCounts().at("Norvane"), 3);

    t.Drop(featured, source, 0, 5);
    EXPECT_EQ(t.f.mController->GetStatus(),
              std::make_pair(selection[0] + " is already in list", static_cast<int>(SoundDesignController::kError)));
    EXPECT_EQ(t.tab.GetFeatured().GetPresetList().size(), 3u);
    EXPECT_EQ(info.GetDesignerCounts().at("Norvane"), 3);

    // Row 0 dropped at the boundary below row 2 (insertion index 3): last.
    const int rowHeight = featured.getRowHeight();
    t.Drop(featured, featured, 0, 3 * rowHeight - rowHeight / 2 + 1);
    EXPECT_EQ(Names(t.tab.GetFeatured().GetPresetList()),
              (std::vector<std::string>{selection[0], selection[1], selection[2]}));
}

// The counts panel: 14 types from the start in byte order, designers listed newest-last-in-map
// first, a designer's line gone with its last preset, a type's line kept at 0.
TEST(SoundDesignFeatured, CountsPanel)
{
    PackFixture f;
    InfoFeatured info(f.mController.get());
    EXPECT_EQ(info.GetTypeText(), "0 Bass\n0 Brass\n0 Experimental\n0 Keys\n0 Lead\n0 Organ\n0 Pad\n0 Percussion\n"
                                  "0 Processed\n0 SFX\n0 Sequence\n0 Standard\n0 Strings\n0 Template\n");
    info.AddType("Pad");
    info.AddSoundDesigner("Ann");
    info.AddSoundDesigner("Bob");
    EXPECT_EQ(info.GetDesignerText(), "1 Bob\n1 Ann\n");
    info.RemoveType("Pad");
    info.RemoveSoundDesigner("Ann");
    EXPECT_TRUE(info.GetTypeText().contains("0 Pad\n"));
    EXPECT_EQ(info.GetDesignerText(), "1 Bob\n");
    info.RemoveSoundDesigner("Nobody");
    EXPECT_EQ(info.GetDesignerCounts().count("Nobody"), 0u);
}

// A list written to a file and read back keeps its order; writing over an existing file replaces
// it (one root element); a path the database does not know reads as "Preset Not Found", counted.
TEST(SoundDesignFeatured, ExportThenImportKeepsTheOrder)
{
    TabFixture t;
    FeaturedPresetList& featured = t.tab.GetFeatured();
    DraggableListBox& source = t.tab.GetSourceList();
    for (int row : {3, 0, 5})
        t.Drop(featured.GetList(), source, row, 1000);
    const std::vector<std::string> order = Names(featured.GetPresetList());
    ASSERT_EQ(order.size(), 3u);

    PresetTests::TemporaryFolder folder;
    const std::string file = folder.Path() + "/list.xml";
    ASSERT_TRUE(t.tab.GetCandidate().ExportFeatured(file));
    ASSERT_TRUE(featured.ExportFeatured(file));
    xml_tools::Document document;
    std::string buffer;
    ASSERT_TRUE(xml_tools::LoadFile(file, &document, buffer));
    int roots = 0;
    int items = 0;
    for (const xml_tools::Node* node = document.first_node(); node; node = node->next_sibling())
    {
        ++roots;
        for (const xml_tools::Node* item = node->first_node(); item; item = item->next_sibling())
        {
            ++items;
            EXPECT_EQ(std::string(item->name()), "item");
        }
    }
    EXPECT_EQ(roots, 1);
    EXPECT_EQ(items, 3);

    FeaturedPresetList& candidate = t.tab.GetCandidate();
    ASSERT_TRUE(candidate.ImportFeatured(file));
    EXPECT_EQ(Names(candidate.GetPresetList()), order);
    EXPECT_EQ(candidate.GetInfo().GetTypeCounts().at("Keys"), 3);

    std::ofstream(file) << "<rootnode><item path=\"/Nowhere/Factory/X/One\"/><item path=\"Nowhere/Two\"/></rootnode>";
    ASSERT_TRUE(candidate.ImportFeatured(file));
    EXPECT_EQ(Names(candidate.GetPresetList()), (std::vector<std::string>{"Preset Not Found"}));
    int types = 0;
    int designers = 0;
    for (const auto& [name, count] : candidate.GetInfo().GetTypeCounts())
        types += count;
    for (const auto& [name, count] : candidate.GetInfo().GetDesignerCounts())
        designers += count;
    // Each path counted, the second not-found entry too.
    EXPECT_EQ(types, 2);
    EXPECT_EQ(designers, 2);
}

// The featured list the product ships, read against a database of the shipped presets: every item
// is found (its paths have no leading separator and are still joined as paths).
TEST(SoundDesignFeatured, TheShippedListImports)
{
    PackFixture f;
    const fs::path shipped = fs::path(BRISQUEL_OUT_DIR).parent_path() / "product" / "resources" / "presets";
    const std::string presets = f.mPresets;
    fs::copy(shipped, presets, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    for (const auto& entry : fs::recursive_directory_iterator(presets + "/Brisquel 2/Factory"))
    {
        PresetData preset;
        if (entry.is_regular_file() && PresetData::ReadPresetFile(entry.path().string(), preset, false, false))
            f.mBrowser->AddOrUpdatePreset(preset.mId, entry.path().string(), 1000, true);
    }
    FeaturedPresetList list(f.mController.get(), "Featured");
    ASSERT_TRUE(list.ImportFeatured(presets + "/Brisquel 2/presets.featured.xml"));
    std::set<std::string> names;
    for (const std::string& name : Names(list.GetPresetList()))
        names.insert(name);
    EXPECT_FALSE(names.count("Preset Not Found"));
    // One preset per item of the file, in the file's order.
    std::ifstream stream(presets + "/Brisquel 2/presets.featured.xml");
    std::vector<std::string> items;
    const std::string attribute = "path=\"";
    for (std::string line; std::getline(stream, line);)
        if (const size_t at = line.find(attribute); at != std::string::npos)
        {
            const std::string path = line.substr(at + attribute.size(), line.find('"', at + attribute.size()) - at - attribute.size());
            items.push_back(path.substr(path.rfind('/') + 1));
        }
    ASSERT_GE(items.size(), 9u);
    EXPECT_EQ(Names(list.GetPresetList()), items);
}

// Return on a featured list's row in the window loads that preset: "Loading Preset" while the
// preset manager still reports the load under way, however many ticks pass, and "Preset Loaded"
// once it has finished.
TEST(SoundDesignFeaturedDisplay, PresetLoadedWaitsForTheEndOfTheLoad)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs a display (the test command starts Xvfb)";
    TabFixture t;
    DraggableListBox& source = t.tab.GetSourceList();
    DraggableListBox& featured = t.tab.GetFeatured().GetList();
    t.Drop(featured, source, 0, 5);
    ASSERT_EQ(t.tab.GetFeatured().GetPresetList().size(), 1u);
    uitest::ShowOnDesktop(t.tab, 900, 600);
    featured.updateContent();
    featured.selectRow(0);
    featured.grabKeyboardFocus();
    ASSERT_TRUE(featured.hasKeyboardFocus(true));

    t.f.mManager.mPresetLoading = true;
    testsupport::PeerEvents events(t.tab);
    events.Peer()->handleKeyPress(juce::KeyPress(juce::KeyPress::returnKey));
    auto* model = dynamic_cast<DraggableListBoxModel*>(featured.getModel());
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->isTimerRunning());
    EXPECT_EQ(t.f.mController->GetStatus().first, "Loading Preset");
    for (int tick = 0; tick < 3; ++tick)
        model->timerCallback();
    EXPECT_EQ(t.f.mController->GetStatus().first, "Loading Preset");
    EXPECT_TRUE(model->isTimerRunning());

    t.f.mManager.mPresetLoading = false;
    model->timerCallback();
    EXPECT_EQ(t.f.mController->GetStatus(),
              std::make_pair(std::string("Preset Loaded"), static_cast<int>(SoundDesignController::kSuccess)));
    EXPECT_FALSE(model->isTimerRunning());
    t.tab.removeFromDesktop();
}
