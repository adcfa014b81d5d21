// Feeds GUI files to the GUI builder: any text must end in a built tree or a reported error, with
// no crash, leak or endless loop.
#include "DeclarativeUI/SmartComponent.h"
#include "DeclarativeUI/UIBuilder.h"
#include "Editor/StandardCatalog.h"
#include "Resources.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

using namespace Norvane::JuceNorvaneLib;
using namespace Norvane::JuceNorvaneLib::DeclarativeUI;

// Answers every parameter name with -1: no parameters here.
class FuzzBuilder : public UIBuilder
{
public:
    FuzzBuilder(IPresetManager* inPresets, IMidiAssignmentManager* inMidi, SmartComponent* inRoot, int32_t inSlot)
        : UIBuilder(inPresets, inMidi, inRoot, inSlot)
    {
        Editor::InstallStandardCatalog(GetCatalog());
    }
    std::unique_ptr<IParameterController> CreateParameterController(int32_t, SmartComponent*, IViewControlled*) override
    {
        return nullptr;
    }
    void SetControllerParamId(IParameterController*, int32_t) override {}
    int32_t GetParamIdFromName(const std::string&, const std::string&, bool&) override { return -1; }
};

std::string& FilePath()
{
    static std::string path = "/tmp/brisquel-gui-xml-fuzz-" + std::to_string(::getpid()) + "_gui.xml";
    return path;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // JUCE's message manager, for the components; it stays for the process's life.
    static juce::ScopedJuceInitialiser_GUI* gui = new juce::ScopedJuceInitialiser_GUI();
    (void)gui;
    // The files that GUI files name (constants, style and component files, some of which include
    // themselves) are found in the fuzzer's own resources folder.
    Norvane::Resources::GetInstance()->SetResourcesFolder(BRISQUEL_FUZZ_GUI_RESOURCES);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* inData, size_t inSize)
{
    {
        std::ofstream file(FilePath(), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(inData), static_cast<std::streamsize>(inSize));
    }
    auto root = std::make_unique<SmartComponent>("root");
    root->setSize(1000, 600);
    auto builder = std::make_unique<FuzzBuilder>(nullptr, nullptr, root.get(), 0);
    builder->SetBuildFlags(UIBuilder::kFlagStrict);
    // No resource folders are added: the search list stays as it is between inputs, and named
    // files come from the resources folder set at start.
    builder->BuildUI(FilePath(), "", false);
    builder->SetBestResolution(1920, 1080, 1.0f);
    builder->ZoomIn();
    builder->ZoomOut();
    root.reset();
    builder.reset();
    return 0;
}
