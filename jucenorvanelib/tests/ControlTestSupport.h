#pragma once

#include "BoundControlTestSupport.h"
#include "GoldenSupport.h"
#include "NFont.h"
#include "UITestSupport.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace controltest {

// The product's icon font in the fixture's resources: its glyphs are exactly as wide as the font
// is high, so a 12 px glyph is 12 px wide.
inline void InstallIconFont()
{
    const std::filesystem::path fonts = std::filesystem::path(uitest::FixtureFolder()) / "fonts";
    if (std::filesystem::exists(fonts / "Norvane.ttf"))
        return;
    std::filesystem::create_directories(fonts);
    std::filesystem::copy_file(uitest::RepositoryFolder() / "product" / "resources" / "fonts" / "Norvane.ttf",
                               fonts / "Norvane.ttf");
    Norvane::JuceNorvaneLib::NFont::DestroyInstance();
}

using Norvane::JuceNorvaneLib::IParameterController;
using Norvane::JuceNorvaneLib::ParamDataView;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

// One parameter as a widget's controller sees it: a value (or bytes), and a journal of the edits
// ("begin", "set 0.5", "set 0.5 notify", "data 3 bytes", "end"). A write with notification calls the
// widget back, as the edit controller does. Unlike boundtest's parameters, one serves every id and
// the gestures, writes and data share one ordered journal.
struct Parameter
{
    float mValue = 0.0f;
    int32_t mItems = 0;
    bool mData = false;
    std::vector<uint8_t> mBytes;
    std::string mName = "Drive";
    std::string mValueText = "0 %";
    std::string mDescription;
    std::vector<std::string> mJournal;
    // The presses told to the controller: true for the right button.
    std::vector<bool> mPresses;
    // Called with the widget when one of its controllers is destroyed.
    std::function<void(DUI::IViewControlled*)> mOnControllerGone;
};

// Answers from the shared parameter; what it does not override answers as the stub controller.
class RecordingController : public bindingtest::StubController
{
public:
    RecordingController(int32_t inParamId, Parameter& inParameter, DUI::IViewControlled* inWidget)
        : StubController(inParamId), mParameter(inParameter), mWidget(inWidget)
    {
    }
    ~RecordingController() override
    {
        if (mParameter.mOnControllerGone)
            mParameter.mOnControllerGone(mWidget);
    }
    float GetValue() override { return mParameter.mValue; }
    ParamDataView GetData() override
    {
        return {mParameter.mBytes.data(), static_cast<uint32_t>(mParameter.mBytes.size())};
    }
    bool IsData() override { return mParameter.mData; }
    int32_t GetNbDiscreteValues() override { return mParameter.mItems; }
    std::string GetName() override { return mParameter.mName; }
    std::string GetDisplayName() override { return mParameter.mName + " (live)"; }
    std::string GetValueString() override { return mParameter.mValueText; }
    std::string GetTextDesc() override { return mParameter.mDescription; }
    bool BeginEdit() override
    {
        mParameter.mJournal.push_back("begin");
        return true;
    }
    bool EndEdit() override
    {
        mParameter.mJournal.push_back("end");
        return true;
    }
    void NotifyMouseDown(bool inRightButton) override { mParameter.mPresses.push_back(inRightButton); }
    void SetValue(float inValue, bool inNotify) override
    {
        char text[64];
        std::snprintf(text, sizeof(text), "set %g%s", static_cast<double>(inValue), inNotify ? " notify" : "");
        mParameter.mJournal.push_back(text);
        mParameter.mValue = inValue;
        if (inNotify && mWidget)
            mWidget->UpdateViewFromModel(GetParamId());
    }
    void SetData(ParamDataView inData, bool) override
    {
        const auto* bytes = static_cast<const uint8_t*>(inData.mData);
        mParameter.mBytes.assign(bytes, bytes + inData.mSize);
        mParameter.mJournal.push_back("data " + std::to_string(inData.mSize) + " bytes");
    }

private:
    Parameter& mParameter;
    DUI::IViewControlled* mWidget;
};

// Gives every widget a controller of the same parameter.
struct Generator : DUI::IParameterControllerGenerator
{
    std::unique_ptr<IParameterController> CreateParameterController(int32_t inParamId, DUI::SmartComponent*,
                                                                    DUI::IViewControlled* inWidget) override
    {
        return std::make_unique<RecordingController>(inParamId, mParameter, inWidget);
    }
    void SetControllerParamId(IParameterController*, int32_t) override {}

    Parameter mParameter;
};

// The bound controls' context (parameter names "p" and a digit), lenient, with the generator.
inline DUI::UIBuilderContext MakeContext(DUI::IParameterControllerGenerator* inGenerator)
{
    uitest::EnsureJuceGui();
    DUI::UIBuilderContext context = boundtest::MakeContext();
    context.mStrict = false;
    context.mGenerator = inGenerator;
    return context;
}

// The message of an exception without the location that a CException appends.
inline std::string MessageOf(const std::exception& inError)
{
    const std::string text = inError.what();
    const std::size_t location = text.rfind("(Norvane::");
    return location == std::string::npos ? text : text.substr(0, location);
}

// The message of what the call throws; "no error" when it throws nothing.
template <typename Call>
std::string ErrorOf(Call&& inCall)
{
    try
    {
        inCall();
    }
    catch (const std::exception& e)
    {
        return MessageOf(e);
    }
    return "no error";
}

// A mouse event at (1, 1) with the given buttons down.
inline juce::MouseEvent EventWith(juce::Component& inComponent, juce::ModifierKeys inModifiers)
{
    return uitest::EventAt(inComponent, 1.0f, 1.0f, inModifiers);
}

} // namespace controltest
