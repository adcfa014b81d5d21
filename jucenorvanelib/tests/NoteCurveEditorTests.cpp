// The note curve editor: the 128 values sent to the engine follow the drawn curve at every note,
// stored curves of any point count load safely, data parameters too small are not written, and the
// parameter list must hold the notes, the curve and (when sending) the engine's curve.
#include "BindingTestSupport.h"
#include "UITestSupport.h"

#include "CException.h"
#include "widgets/msegs/NoteCurveEditor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace Norvane::JuceNorvaneLib;
using Norvane::CException;
namespace DUI = Norvane::JuceNorvaneLib::DeclarativeUI;

namespace {

// 508 is 4 * 127, so note n lies at exactly 4n pixels and rounding cannot blur the expected
// values.
constexpr int kW = 508;
constexpr int kH = 200;
// Notes 0 to 127 use parameters 1 to 128; the stored curve and the engine's curve follow them.
constexpr int32_t kCurveId = 129;
constexpr int32_t kProcessorId = 130;

// A parameter holding a value or a data block of a declared size; writes are counted.
struct DataParameter
{
    float mValue = 0.0f;
    std::vector<uint8_t> mData;
    // Counted so that a test can tell a skipped write from one that stored the same bytes.
    int mDataWrites = 0;
};

struct DataController : bindingtest::StubController
{
    DataController(int32_t inId, DataParameter& inParameter) : StubController(inId), mParameter(inParameter) {}
    float GetValue() override { return mParameter.mValue; }
    ParamDataView GetData() override
    {
        // The view points straight into the parameter's bytes, so the vector must not be resized
        // while a view is in use.
        return {mParameter.mData.data(), static_cast<uint32_t>(mParameter.mData.size())};
    }
    void SetData(ParamDataView inData, bool) override
    {
        ++mParameter.mDataWrites;
        // Copies no more than the declared size, so an oversized write cannot run past the vector.
        // The write has been counted by then.
        std::memcpy(mParameter.mData.data(), inData.mData, std::min<size_t>(inData.mSize, mParameter.mData.size()));
    }
    DataParameter& mParameter;
};

struct DataGenerator : DUI::IParameterControllerGenerator
{
    std::unique_ptr<IParameterController> CreateParameterController(int32_t inId, DUI::SmartComponent*,
                                                                    DUI::IViewControlled*) override
    {
        // Looking up an unknown id creates an empty parameter. The controller keeps a reference to
        // it, which stays valid as others are added because std::map does not move its elements.
        return std::make_unique<DataController>(inId, mParameters[inId]);
    }
    void SetControllerParamId(IParameterController*, int32_t) override {}
    std::map<int32_t, DataParameter> mParameters;
};

// The first point stays at its default (0, 0). Y counts downwards, so the ramp falls from the top
// left to the bottom right.
NoteCurveEditor::CurveBlock TwoPointRamp()
{
    NoteCurveEditor::CurveBlock block;
    block.mNbPoints = 2;
    block.mX[1] = 1.0f;
    block.mY[1] = 1.0f;
    return block;
}

// Builds a complete editor from XML on stub parameters. The two block sizes can be declared too
// small, and the number of listed ids can be cut, to provoke the refusals.
struct NoteCurveRig
{
    explicit NoteCurveRig(const NoteCurveEditor::CurveBlock& inStored, const std::string& inAttributes = "",
                          int inIds = 130, uint32_t inCurveSize = 384, uint32_t inProcessorSize = 512)
    {
        uitest::EnsureJuceGui();
        // Reads the id out of the name: "p61" gives 61, and a name without the p prefix gives -1.
        mContext.mParamNameToId = [](const std::string&, const std::string& inName, bool&) -> int32_t {
            return inName.size() > 1 && inName[0] == 'p' ? std::stoi(inName.substr(1)) : -1;
        };
        mContext.mGenerator = &mGenerator;
        // Both blocks are filled before Create(), so the stored curve is already there when the
        // widget loads.
        mGenerator.mParameters[kCurveId].mData.assign(inCurveSize, 0);
        std::memcpy(mGenerator.mParameters[kCurveId].mData.data(), &inStored, std::min<uint32_t>(inCurveSize, 384));
        mGenerator.mParameters[kProcessorId].mData.assign(inProcessorSize, 0);
        // Added only when the caller gives no max-points, since an element may not carry the same
        // attribute twice.
        const std::string maxPoints = inAttributes.find("max-points") == std::string::npos ? "max-points=\"32\" " : "";
        std::string xml = "<notecurveeditor segment-color=\"FF30C0FF\" " + maxPoints + inAttributes + ">";
        for (int id = 1; id <= inIds; ++id)
            xml += "<multiple_params param=\"p" + std::to_string(id) + "\" title=\"n" + std::to_string(id) + "\"/>";
        xml += "</notecurveeditor>";
        uitest::XmlFragment fragment(xml);
        mWidget.reset(NoteCurveEditor::Create(fragment.Node(), "notes", mContext));
        // The size is set before the final loading step, because point positions in pixels depend
        // on it.
        mWidget->setSize(kW, kH);
        mWidget->UpdateAfterChildrenLoading();
    }

    // Reads 128 floats, 512 bytes, so it may only be called on a rig whose engine block has at
    // least that size.
    std::vector<float> SentCurve()
    {
        std::vector<float> curve(128);
        std::memcpy(curve.data(), mGenerator.mParameters[kProcessorId].mData.data(), 512);
        return curve;
    }

    DataGenerator mGenerator;
    DUI::UIBuilderContext mContext;
    // Declared last and so destroyed first, while the generator's parameters that its controllers
    // refer to still exist.
    std::unique_ptr<NoteCurveEditor> mWidget;
};

} // namespace

TEST(NoteCurveEditor, TheEngineCurveFollowsTheDrawnRampAtEveryNoteIncludingTheLast)
{
    // Full-size points (64 pixels): the point centres are 32 pixels from the top and the bottom.
    NoteCurveRig rig(TwoPointRamp());
    rig.mWidget->PushPointsFrom(0);
    ASSERT_EQ(rig.mGenerator.mParameters[kProcessorId].mDataWrites, 1);
    const std::vector<float> sent = rig.SentCurve();
    const juce::Point<int> a = rig.mWidget->GetPointCentre(0), b = rig.mWidget->GetPointCentre(1);
    ASSERT_EQ(a, juce::Point<int>(0, 32));
    ASSERT_EQ(b, juce::Point<int>(kW, kH - 32));
    for (int n = 0; n < 128; ++n)
    {
        const float c = static_cast<float>(static_cast<int>(kW * n / 127.0f));
        // For note 64, c is 256 and the line is at 32 + 136 * 256 / 508, about 100.5 pixels. The
        // engine's value counts upwards, so 1 - 100.5 / 200 gives about 0.497.
        const float drawn = static_cast<float>(a.y) + static_cast<float>(b.y - a.y) * c / static_cast<float>(kW);
        EXPECT_NEAR(sent[static_cast<size_t>(n)], 1.0f - drawn / kH, 1.0f / kH) << "note " << n;
    }
    // The last note must reach the end point itself: 168 pixels down of 200 leaves 0.16.
    EXPECT_NEAR(sent[127], 32.0f / kH, 1e-6f);
}

TEST(NoteCurveEditor, NotesOutsideThePointsHoldTheEndValues)
{
    NoteCurveEditor::CurveBlock block;
    block.mNbPoints = 3;
    block.mX[0] = 0.0f, block.mY[0] = 0.5f;
    block.mX[1] = 0.5f, block.mY[1] = 0.0f;
    block.mX[2] = 1.0f, block.mY[2] = 1.0f;
    // With the constraint off, the last point may leave the right edge.
    NoteCurveRig rig(block, "constrained-last-point=\"0\"");
    // The last point moved left of the keyboard's end: the notes after it keep its value.
    rig.mWidget->MovePoint(kW / 2 + 100, kH - 32, 2, true, false);
    // No push is needed here, as moving the point sends the curve by itself. The target x of 354
    // falls between notes 88 and 89, so the notes from 110 on lie well past it.
    const std::vector<float> sent = rig.SentCurve();
    const float last = 1.0f - static_cast<float>(rig.mWidget->GetPointCentre(2).y) / kH;
    for (int n = 110; n < 128; ++n)
        EXPECT_NEAR(sent[static_cast<size_t>(n)], last, 1e-6f) << n;
}

TEST(NoteCurveEditor, StoredPointCountsOfAnySizeLoadWithinTwoAndTheArrays)
{
    NoteCurveRig rig(TwoPointRamp(), "", 130);
    // The fixed seed makes a failing count reproducible.
    std::mt19937 random(52);
    // Covers both sides of the limits 2 and 32, and the values where a signed reading of the count
    // would turn negative.
    std::vector<uint32_t> counts = {0u, 1u, 2u, 3u, 31u, 32u, 33u, 1000u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
    for (int i = 0; i < 200; ++i)
        counts.push_back(static_cast<uint32_t>(random()));
    for (const uint32_t count : counts)
    {
        SCOPED_TRACE(count);
        // 96 words are the 384 bytes of a block. Random bits read as floats also give NaN,
        // infinite and huge coordinates.
        std::vector<uint32_t> raw(96);
        for (auto& word : raw)
            word = static_cast<uint32_t>(random());
        raw[0] = count;
        const bool intact = rig.mWidget->ConsumeGuiData({raw.data(), 384});
        // Only a count below 2 is reported as damaged. A count such as 1000 is cut to the arrays'
        // size and still passes as intact.
        EXPECT_EQ(intact, count >= 2);
        EXPECT_GE(rig.mWidget->GetNbPoints(), 2);
        EXPECT_LE(rig.mWidget->GetNbPoints(), 32);
        for (int i = 0; i < rig.mWidget->GetNbPoints(); ++i)
        {
            // NaN fails each of these comparisons, so the checks rule it out along with values
            // outside 0 to 1.
            EXPECT_GE(rig.mWidget->GetPointX(i), 0.0f);
            EXPECT_LE(rig.mWidget->GetPointX(i), 1.0f);
            EXPECT_GE(rig.mWidget->GetPointY(i), 0.0f);
            EXPECT_LE(rig.mWidget->GetPointY(i), 1.0f);
        }
        rig.mWidget->PushPointsFrom(0); // writes the block back from the arrays
    }
    // A block shorter than the curve is refused, the curve kept.
    const int before = rig.mWidget->GetNbPoints();
    std::vector<uint8_t> shortBlock(100, 0xFF);
    EXPECT_FALSE(rig.mWidget->ConsumeGuiData({shortBlock.data(), 100}));
    EXPECT_EQ(rig.mWidget->GetNbPoints(), before);
}

TEST(NoteCurveEditor, DataParametersSmallerThanTheirBlocksAreNotWritten)
{
    // The engine's block is declared with 256 bytes instead of 512, so only the stored curve may
    // be written.
    NoteCurveRig rig(TwoPointRamp(), "", 130, 384, 256);
    rig.mWidget->PushPointsFrom(0);
    EXPECT_EQ(rig.mGenerator.mParameters[kCurveId].mDataWrites, 1);
    EXPECT_EQ(rig.mGenerator.mParameters[kProcessorId].mDataWrites, 0);

    // Here the stored curve has 200 bytes instead of 384. The editor must still come up with a
    // usable two-point curve.
    NoteCurveRig small(TwoPointRamp(), "", 130, 200, 512);
    EXPECT_EQ(small.mWidget->GetNbPoints(), 2);
    small.mWidget->PushPointsFrom(0);
    EXPECT_EQ(small.mGenerator.mParameters[kCurveId].mDataWrites, 0);
}

TEST(NoteCurveEditor, TheParameterListMustHoldTheNotesTheCurveAndWhenSendingTheEngineCurve)
{
    uitest::EnsureJuceGui();
    struct Case
    {
        const char* mAttributes;
        int mIds;
        bool mBuilds;
        // Not looked at for cases that fail to build.
        bool mSends;
    };
    // Sending needs 128 + 2 parameters, otherwise 128 + 1 are enough. The value "0.9" counts as
    // off, just like "0".
    const std::vector<Case> cases = {
        {"", 130, true, true},
        {"", 129, false, true},
        {"send-to-processor=\"0\"", 129, true, false},
        {"send-to-processor=\"0.9\"", 129, true, false},
        {"", 100, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.mAttributes) + " " + std::to_string(c.mIds));
        if (!c.mBuilds)
        {
            EXPECT_THROW(NoteCurveRig(TwoPointRamp(), c.mAttributes, c.mIds), CException);
            continue;
        }
        NoteCurveRig rig(TwoPointRamp(), c.mAttributes, c.mIds);
        EXPECT_EQ(rig.mWidget->IsSendingToProcessor(), c.mSends);
    }
    // The block holds 32 points.
    EXPECT_THROW(NoteCurveRig(TwoPointRamp(), "max-points=\"40\""), std::exception);
}

TEST(NoteCurveEditor, APlayedNoteLightsUpAtFullHeightAndFadesOutInTwentyTicks)
{
    NoteCurveRig rig(TwoPointRamp());
    rig.mGenerator.mParameters[61].mValue = 1.0f;
    // Parameter ids run one ahead of the notes, so id 61 is note 60.
    rig.mWidget->UpdateViewFromModel(61); // note 60
    EXPECT_EQ(rig.mWidget->GetNoteLevel(60), kH);
    EXPECT_EQ(rig.mWidget->GetNoteFade(60), 20);
    // The timer callback is called by hand, so the fade is checked without waiting.
    for (int tick = 0; tick < 20; ++tick)
        rig.mWidget->timerCallback();
    EXPECT_EQ(rig.mWidget->GetNoteFade(60), 0);
    rig.mGenerator.mParameters[62].mValue = 0.0f;
    rig.mWidget->UpdateViewFromModel(62);
    // A value of 0 on a note that was never lit must not start a fade.
    EXPECT_EQ(rig.mWidget->GetNoteFade(61), 0);
}
