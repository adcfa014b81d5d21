// The piano roll: grid positions to cells and note starts (edges, zero sizes before layout), the
// edits of the mouse gestures and of the edit operations, what reaches the parameters (whole blobs,
// once per gesture, inside edit gestures, only on change), the loop lengths with and without
// polyrhythm, values from the engine, the learn highlight, and where the drawing puts its colours.
#include "CException.h"
#include "SequencerTestSupport.h"
#include "UITestSupport.h"
#include "widgets/keyboards/PianoRoll.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using Norvane::JuceNorvaneLib::PianoRoll;
using sequencertest::Gesture;
using sequencertest::kLeft;
using sequencertest::kRight;
using Log = std::vector<std::string>;
using Row = std::vector<float>;

// Other expectations depend on these two: the byte sizes in the refusal messages are 4 * 8 floats
// = 128 and 4 floats = 16, and the pixel positions assume 4 rows of 8 steps.
constexpr int32_t kRows = 4;
constexpr int32_t kSteps = 8;

// The expected logs spell these ids as plain numbers, for instance "begin 4" for kNotes and "begin
// 7" for kTrack. A new id therefore belongs at the end, or those strings have to change.
enum Id : int32_t
{
    kRunning = 1,
    kCurrent,
    kInStep,
    kNotes,
    kParam1,
    kParam2,
    kTrack,
    kPoly,
    kOnOff,
};

// A 4 x 8 roll of 80 x 40 pixels: every cell 10 x 10.
class PianoRollTest : public ::testing::Test
{
protected:
    void SetUp() override { uitest::EnsureJuceGui(); }

    // The mandatory roles, both value matrices, a value-kind loop length (8 items, at 8 steps),
    // polyrhythm when asked (the loop length then a data parameter) and the on/off switch.
    std::unique_ptr<PianoRoll> Make(bool inPolyrhythm = false, int32_t inRows = kRows, int32_t inSteps = kSteps,
                                    bool inEdit = false)
    {
        sequencertest::Params& p = mGenerator.mParams;
        const auto rows = static_cast<std::size_t>(inRows);
        // Matrices hold one float per cell, row after row, so the cell (row, step) is at row *
        // steps + step. The position blocks hold one float per row.
        const auto cells = rows * static_cast<std::size_t>(inSteps);
        p.AddValue(kRunning, "IsRunning");
        p.AddData(kCurrent, "PositionPointerCurrentStep", rows);
        p.AddData(kInStep, "PositionPointerInStep", rows);
        p.AddData(kNotes, "SequencerState", cells);
        p.AddData(kParam1, "SequencerParam1State", cells);
        p.AddData(kParam2, "SequencerParam2State", cells);
        // The same id is declared either as a block of one float per row or as a discrete value.
        // In the second form 1.0 is the last of inSteps items, which stands for a loop over the
        // whole row.
        if (inPolyrhythm)
            p.AddData(kTrack, "TrackLength", rows);
        else
            p.AddValue(kTrack, "TrackLength", 1.0f, inSteps);
        p.AddValue(kPoly, "SequencerPolyrhythm");
        p.AddValue(kOnOff, "OnOff", 1.0f);
        // The polyrhythm parameter exists in the generator in both cases, but the roll learns of
        // it only when its id is in this list.
        std::vector<int32_t> ids = {kRunning, kCurrent, kInStep, kNotes, kParam1, kParam2, kTrack, kOnOff};
        if (inPolyrhythm)
            ids.push_back(kPoly);
        // The roll finds the role of each id by its name, so the names are looked up in the order
        // of the ids.
        std::vector<std::string> names;
        for (int32_t id : ids)
            names.push_back(p.mParams[id].mName);
        auto roll = std::make_unique<PianoRoll>("roll", &mGenerator, ids, names, inRows, inSteps, inEdit);
        roll->setSize(inSteps * 10, inRows * 10);
        return roll;
    }

    // A move with no button held, which lets the roll choose its edit mode from the position. The
    // tests hover before a gesture to check that mode ahead of the press.
    static void Hover(PianoRoll& ioRoll, float inX, float inY)
    {
        ioRoll.mouseMove(sequencertest::Event(ioRoll, inX, inY, inX, inY, juce::ModifierKeys()));
    }
    // Each entry is the length of the note that starts at that step, and 0 elsewhere, also under a
    // longer note: {0, 0, 2, 0, ...} is one note over steps 2 and 3.
    static Row RowOf(const PianoRoll& inRoll, int32_t inRow)
    {
        Row row;
        for (int32_t step = 0; step < inRoll.GetStepsCount(); ++step)
            row.push_back(inRoll.GetNote(inRow, step));
        return row;
    }

    sequencertest::Generator mGenerator;
};

TEST_F(PianoRollTest, PointsGiveCellsAndCoveredCellsTheirNoteStart)
{
    auto roll = Make();
    struct Point
    {
        float mX, mY;
        int32_t mRow, mStep;
    };
    // Cells are 10 x 10 and the quotient is cut toward zero: -0.5 still falls in cell 0, while -10
    // gives -1. When one coordinate is that far out, both members of the cell read -1.
    const Point points[] = {
        {0.0f, 0.0f, 0, 0},     {9.9f, 9.9f, 0, 0},    {10.0f, 10.0f, 1, 1}, {79.9f, 39.9f, 3, 7},
        {-0.5f, 5.0f, 0, 0},    {-10.0f, 5.0f, -1, -1}, {5.0f, -10.0f, -1, -1},
        {80.0f, 40.0f, 4, 8}, // past the last cell: the edits refuse it
    };
    for (const Point& point : points)
    {
        const PianoRoll::Cell cell = roll->CellAt(point.mX, point.mY);
        EXPECT_EQ(cell.mRow, point.mRow) << point.mX << "," << point.mY;
        EXPECT_EQ(cell.mStep, point.mStep) << point.mX << "," << point.mY;
    }

    roll->SetNote(1, 2, 3.0f);
    roll->SetNote(1, 6, 1.5f); // a fractional length covers its whole steps only
    struct Find
    {
        int32_t mRow, mStep, mStart;
    };
    // The note at step 2 with length 3 covers steps 2 to 4, so step 4 leads back to 2 and step 5
    // is free. Length 1.5 at step 6 leaves step 7 free. Rows and steps outside the grid answer -1
    // like an empty cell.
    const Find finds[] = {{1, 2, 2}, {1, 4, 2}, {1, 5, -1}, {1, 1, -1}, {1, 6, 6}, {1, 7, -1},
                          {0, 3, -1}, {-1, 3, -1}, {4, 3, -1}, {1, 8, -1}, {1, -1, -1}};
    for (const Find& find : finds)
        EXPECT_EQ(roll->FindNoteStart(find.mRow, find.mStep), find.mStart) << find.mRow << "," << find.mStep;

    // Before layout nothing is under the pointer, a press edits nothing and the paint draws nothing.
    roll->setSize(0, 0);
    // At size 0 the cells have no width to divide a position by, so the roll answers with a
    // default cell instead.
    EXPECT_EQ(roll->CellAt(5.0f, 5.0f), PianoRoll::Cell{});
    Hover(*roll, 5.0f, 5.0f);
    Gesture(*roll, {{5.0f, 5.0f}});
    EXPECT_EQ(RowOf(*roll, 0), Row(kSteps, 0.0f));
    // The image starts fully transparent, so a pixel still at 0 shows that the paint left it
    // alone.
    juce::Image image(juce::Image::ARGB, 4, 4, true);
    juce::Graphics g(image);
    roll->PaintBackground(g);
    EXPECT_EQ(image.getPixelAt(1, 1).getARGB(), 0u);
}

TEST_F(PianoRollTest, BlobValuesFromOutsideStayInsideTheGrid)
{
    auto roll = Make();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Row 0 gets a NaN at step 0 and a huge length at step 1, row 1 a negative length at step 2.
    // NaN and negative lengths must not count as notes, and the huge one has to end at step 7
    // without overflowing a conversion to an integer.
    std::vector<float> notes(kRows * kSteps, 0.0f);
    notes[0] = nan;
    notes[1] = 1e30f;
    notes[kSteps + 2] = -5.0f;
    mGenerator.mParams.SetFromOutside(kNotes, notes);
    mGenerator.mParams.SetFromOutside(kCurrent, std::vector<float>{1e30f, nan, -1e30f, 3});
    mGenerator.mParams.SetFromOutside(kInStep, std::vector<float>{nan, 1e30f, 0, 0});
    mGenerator.mParams.SetFromOutside(kRunning, 1.0f);
    EXPECT_EQ(roll->FindNoteStart(0, 0), -1);
    EXPECT_EQ(roll->FindNoteStart(0, 7), 1) << "a huge length covers the rest of the row";
    EXPECT_EQ(roll->FindNoteStart(1, 2), -1);
    EXPECT_EQ(roll->FindNoteStart(1, 3), -1);
    // The hover, the drag and the paint all run over the odd values, because each has to turn
    // lengths and positions into cell numbers.
    Hover(*roll, 35.0f, 7.0f);
    Gesture(*roll, {{35, 7}, {75, 7}});
    EXPECT_TRUE(roll->MoveNote(0, 3, 0, 4, false)) << "refused: its end would pass the last step";
    juce::Image image(juce::Image::ARGB, 80, 40, true);
    juce::Graphics g(image);
    roll->PaintBackground(g);
    // x = 55 is step 5, which the huge note starting at step 1 covers, so the note colour reaches
    // it.
    EXPECT_TRUE(uitest::Near(image.getPixelAt(55, 5), roll->GetOptions().mSteps));
}

// The per-row blocks (current steps, in-step positions, loop lengths) take only blocks of one float
// per row: a longer or shorter one leaves the rows as they were (under ASan, no read past either).
TEST_F(PianoRollTest, RowBlocksOfAnotherSizeAreIgnored)
{
    auto roll = Make(true);
    // These are copies, taken before any block arrives, so the later comparison is against the old
    // contents.
    const std::vector<float> before[] = {roll->GetCurrentSteps(), roll->GetInStepPositions(), roll->GetTrackLengths()};
    for (const std::vector<float>& block : {std::vector<float>(64, 2.0f), std::vector<float>(1, 2.0f)})
        for (int32_t id : {kCurrent, kInStep, kTrack})
            mGenerator.mParams.SetFromOutside(id, block);
    EXPECT_EQ(roll->GetCurrentSteps(), before[0]);
    EXPECT_EQ(roll->GetInStepPositions(), before[1]);
    EXPECT_EQ(roll->GetTrackLengths(), before[2]);
    // A block of four floats is taken on the same id, which shows that the earlier ones were
    // refused for their size and not because nothing listens.
    mGenerator.mParams.SetFromOutside(kTrack, std::vector<float>{2, 3, 4, 5});
    EXPECT_EQ(roll->GetTrackLengths(), (Row{2, 3, 4, 5}));
}

TEST(PianoRollNames, NoteNamesOfTheLabelTable)
{
    // The octave is index / 12 - 2: 60 gives 5 - 2 = 3 with remainder 0, so C3, and 127 gives 10 -
    // 2 = 8 with remainder 7, so G8. Indices outside 0 to 127 give an empty name.
    const std::pair<int32_t, const char*> cases[] = {{0, "C-2"}, {1, "C#-2"}, {60, "C3"}, {127, "G8"}, {-1, ""}, {128, ""}};
    for (const auto& [index, name] : cases)
        EXPECT_EQ(PianoRoll::NoteName(index), name) << index;
}

TEST_F(PianoRollTest, AnEditorOpenedOnAPatternShowsItAndTheFirstEditKeepsIt)
{
    auto roll = Make(true);
    std::vector<float> notes(kRows * kSteps, 0.0f);
    notes[2 * kSteps + 3] = 2.0f;
    // The bytes and values are placed in the store directly, without telling the roll, so only
    // InitAfterAllGUILoaded can bring them in. The block is 32 floats long, just like notes, so
    // the copy stays within both.
    std::vector<char>& bytes = mGenerator.mParams.mParams[kNotes].mBytes;
    std::memcpy(bytes.data(), notes.data(), bytes.size());
    mGenerator.mParams.mParams[kPoly].mValue = 1.0f;
    mGenerator.mParams.mParams[kRunning].mValue = 1.0f;
    roll->InitAfterAllGUILoaded(nullptr);
    EXPECT_FLOAT_EQ(roll->GetNote(2, 3), 2.0f);
    EXPECT_TRUE(roll->IsPolyrhythm());
    EXPECT_TRUE(roll->IsRunning());
    EXPECT_TRUE(mGenerator.mParams.TakeLog().empty()) << "reading writes nothing";

    // An edit sends the whole matrix, not one cell. A roll that had not read the stored pattern
    // first would erase the note at row 2, step 3 with this click on cell (0, 0).
    Gesture(*roll, {{5, 5}});
    const std::vector<float> written = mGenerator.mParams.Floats(kNotes);
    EXPECT_FLOAT_EQ(written[2 * kSteps + 3], 2.0f);
    EXPECT_FLOAT_EQ(written[0], 1.0f);
}

TEST_F(PianoRollTest, AClickOnAnEmptyCellAddsANoteWrittenOnceInsideAGesture)
{
    auto roll = Make();
    PianoRoll::Options options;
    options.mParam1Default = 0.25f;
    roll->SetOptions(options);

    Hover(*roll, 25.0f, 5.0f);
    EXPECT_EQ(roll->GetEditMode(), PianoRoll::EditMode::None);
    // A single point is a press and a release on the same spot, and the new note gets length 1 and
    // the default param 1 set above.
    Gesture(*roll, {{25.0f, 5.0f}});
    EXPECT_EQ(RowOf(*roll, 0), (Row{0, 0, 1, 0, 0, 0, 0, 0}));
    EXPECT_FLOAT_EQ(roll->GetParam1(0, 2), 0.25f);
    // The outline stays on the new note.
    EXPECT_FLOAT_EQ(roll->GetCurrentLength(), 1.0f);
    EXPECT_EQ(roll->GetPressedCell(), (PianoRoll::Cell{0, 2}));
    // Only the changed matrices, each in its own gesture; the loop length did not change.
    EXPECT_EQ(mGenerator.mParams.TakeLog(), (Log{"begin 4", "data 4", "end 4", "begin 5", "data 5", "end 5"}));
    EXPECT_EQ(mGenerator.mParams.Floats(kNotes)[2], 1.0f);

    // A click on a covered cell of a longer note changes nothing and writes nothing.
    std::vector<float> notes = mGenerator.mParams.Floats(kNotes);
    // The note covers steps 4 to 6 of row 1, x from 40 to 70, so the pointer at 55 is on its
    // second step. A press and release without moving counts as a move by nothing.
    notes[1 * kSteps + 4] = 3.0f;
    mGenerator.mParams.SetFromOutside(kNotes, notes);
    Hover(*roll, 55.0f, 17.0f);
    EXPECT_EQ(roll->GetEditMode(), PianoRoll::EditMode::Move);
    Gesture(*roll, {{55.0f, 17.0f}});
    EXPECT_TRUE(mGenerator.mParams.TakeLog().empty());
    EXPECT_EQ(RowOf(*roll, 1), (Row{0, 0, 0, 0, 3, 0, 0, 0}));
}

TEST_F(PianoRollTest, DragsReshapeAndMoveNotesOnRelease)
{
    // One row per gesture, all on grid row 0. The hover point decides the mode: for a note
    // starting at x = 20, 21 is just inside its start and 25 is its middle, while 38 is just
    // before an end at x = 40.
    struct Case
    {
        const char* mName;
        std::vector<std::pair<int32_t, float>> mNotes; // row 0: step, length
        juce::Point<float> mHover;
        PianoRoll::EditMode mMode;
        std::vector<juce::Point<float>> mGesture;
        int mModifiers;
        Row mExpected;
    };
    // A start dragged past its own end stops on the last covered step: steps 2 and 3 become step 3
    // alone. A note hit by a move or a resize goes away as a whole, even if only its second step
    // is hit, as when a note moves to step 6 over one covering 5 and 6.
    const Case cases[] = {
        {"start dragged three steps right stays one step long", {{2, 2.0f}}, {21, 5}, PianoRoll::EditMode::ResizeStart,
         {{21, 5}, {51, 5}}, kLeft, {0, 0, 0, 1, 0, 0, 0, 0}},
        {"start dragged left grows the note", {{4, 1.0f}}, {41, 5}, PianoRoll::EditMode::ResizeStart,
         {{41, 5}, {21, 5}}, kLeft, {0, 0, 3, 0, 0, 0, 0, 0}},
        {"end dragged over another note removes that note", {{2, 2.0f}, {5, 1.0f}}, {38, 5},
         PianoRoll::EditMode::ResizeEnd, {{38, 5}, {55, 5}}, kLeft, {0, 0, 4, 0, 0, 0, 0, 0}},
        {"end dragged past the grid stops at the last step", {{2, 1.0f}}, {28, 5}, PianoRoll::EditMode::ResizeEnd,
         {{28, 5}, {79, 5}, {95, 5}}, kLeft, {0, 0, 6, 0, 0, 0, 0, 0}},
        {"a two-step note's end dragged past the grid stops at the last step", {{2, 2.0f}}, {38, 5},
         PianoRoll::EditMode::ResizeEnd, {{38, 5}, {95, 5}}, kLeft, {0, 0, 6, 0, 0, 0, 0, 0}},
        {"moved three steps right", {{2, 2.0f}}, {25, 7}, PianoRoll::EditMode::Move, {{25, 7}, {55, 7}}, kLeft,
         {0, 0, 0, 0, 0, 2, 0, 0}},
        {"a move past the end stops at the last step", {{2, 2.0f}}, {25, 7}, PianoRoll::EditMode::Move,
         {{25, 7}, {79, 7}}, kLeft, {0, 0, 0, 0, 0, 0, 2, 0}},
        {"moved onto another note removes it", {{2, 1.0f}, {5, 2.0f}}, {25, 7}, PianoRoll::EditMode::Move,
         {{25, 7}, {65, 7}}, kLeft, {0, 0, 0, 0, 0, 0, 1, 0}},
        {"Alt keeps the source", {{2, 1.0f}}, {25, 7}, PianoRoll::EditMode::Move, {{25, 7}, {45, 7}},
         kLeft | juce::ModifierKeys::altModifier, {0, 0, 1, 0, 1, 0, 0, 0}},
        {"a right click erases the note it covers", {{2, 2.0f}}, {35, 7}, PianoRoll::EditMode::Move, {{35, 7}}, kRight,
         {0, 0, 0, 0, 0, 0, 0, 0}},
        {"a right drag erases the notes it crosses", {{1, 1.0f}, {3, 1.0f}, {6, 1.0f}}, {5, 7},
         PianoRoll::EditMode::None, {{5, 7}, {15, 7}, {35, 7}}, kRight, {0, 0, 0, 0, 0, 0, 1, 0}},
    };
    for (const Case& c : cases)
    {
        // Each case gets a new roll, so no selection or mode carries over from the one before.
        auto roll = Make();
        std::vector<float> notes(kRows * kSteps, 0.0f);
        for (const auto& [step, length] : c.mNotes)
            notes[static_cast<std::size_t>(step)] = length;
        mGenerator.mParams.SetFromOutside(kNotes, notes);
        Hover(*roll, c.mHover.x, c.mHover.y);
        EXPECT_EQ(roll->GetEditMode(), c.mMode) << c.mName;
        Gesture(*roll, c.mGesture, c.mModifiers);
        EXPECT_EQ(RowOf(*roll, 0), c.mExpected) << c.mName;
        EXPECT_EQ(roll->GetEditMode(), PianoRoll::EditMode::None) << c.mName;
        // The whole note matrix reached its parameter once, inside a gesture.
        const Log log = mGenerator.mParams.TakeLog();
        // Matrices that change along with the notes may be logged after them, so only the first
        // three entries are fixed. The assertion also guards the indexing below.
        ASSERT_GE(log.size(), 3u) << c.mName;
        EXPECT_EQ((Log{log[0], log[1], log[2]}), (Log{"begin 4", "data 4", "end 4"})) << c.mName;
        const std::vector<float> written = mGenerator.mParams.Floats(kNotes);
        // Row 0 is the first kSteps floats of the matrix that was sent.
        EXPECT_EQ(Row(written.begin(), written.begin() + kSteps), c.mExpected) << c.mName;
        // The generator outlives the roll of this pass, so its list of widgets is emptied before
        // the next roll is built.
        mGenerator.mParams.mWidgets.clear();
    }
}

TEST_F(PianoRollTest, EditOperationsRefuseCellsOutsideTheGridAndMovesPastTheEnd)
{
    auto roll = Make();
    roll->SetNote(0, 2, 2.0f);
    // Rows run from 0 to 3 and steps from 0 to 7, so 4 and 8 are the first refused values. Loop
    // lengths go up to 8 inclusive, hence the 9 further down. Moving a note onto its own cell is
    // refused too.
    EXPECT_FALSE(roll->AddNote(4, 0));
    EXPECT_FALSE(roll->AddNote(0, -1));
    EXPECT_FALSE(roll->EraseNote(-1, 0));
    EXPECT_FALSE(roll->ResizeNoteEnd(0, 2, 8));
    EXPECT_FALSE(roll->ResizeNoteStart(0, 2, 8));
    EXPECT_FALSE(roll->MoveNote(0, 2, 0, 8, false));
    EXPECT_FALSE(roll->MoveNote(0, 2, 0, 2, false));
    EXPECT_FALSE(roll->SetTrackLength(0, 9));
    EXPECT_FALSE(roll->SetTrackLength(4, 3));
    // A move whose end would pass the last step is refused without a change.
    EXPECT_TRUE(roll->MoveNote(0, 2, 0, 7, false));
    // The note has two steps, so at step 7 it would need a step 8. The call still returned true:
    // that result means the cells were valid, not that something changed.
    EXPECT_EQ(RowOf(*roll, 0), (Row{0, 0, 2, 0, 0, 0, 0, 0}));
    // The loop is 8 steps long already, so the call is accepted but there is nothing to send, as
    // the empty log confirms.
    EXPECT_TRUE(roll->SetTrackLength(0, 8));
    EXPECT_TRUE(mGenerator.mParams.TakeLog().empty());
}

TEST_F(PianoRollTest, LoopLengthsFollowPolyrhythm)
{
    {
        // A value-kind loop length: every row follows, sent as (length - 1) / (S - 1).
        auto roll = Make();
        // A full loop ends at x = 80, and 78 is close enough to that end to grab it. Dropped at
        // 52, it ends at the fifth step boundary.
        Hover(*roll, 78.0f, 5.0f);
        EXPECT_EQ(roll->GetEditMode(), PianoRoll::EditMode::TrackLength);
        Gesture(*roll, {{78, 5}, {52, 5}});
        // A single value cannot hold a length per row, so a drag in row 0 sets all four. The value
        // sent is (5 - 1) / (8 - 1) = 0.571429.
        EXPECT_EQ(roll->GetTrackLengths(), (Row{5, 5, 5, 5}));
        EXPECT_EQ(mGenerator.mParams.TakeLog(), (Log{"begin 7", "value 7 0.571429", "end 7"}));
        // The engine's value: discrete index + 1.
        mGenerator.mParams.SetFromOutside(kTrack, 0.3f);
        // 0.3 on the scale of 0 to 7 is 2.1, so the index is 2 and the length 3.
        EXPECT_EQ(roll->GetTrackLengths(), (Row{3, 3, 3, 3}));
    }
    mGenerator.mParams.mWidgets.clear();
    {
        auto roll = Make(true);
        mGenerator.mParams.SetFromOutside(kPoly, 1.0f);
        // Empties the log so that the check further down sees only what switching polyrhythm off
        // writes.
        mGenerator.mParams.TakeLog();
        ASSERT_TRUE(roll->IsPolyrhythm());
        EXPECT_TRUE(roll->SetTrackLength(1, 6));
        EXPECT_TRUE(roll->SetTrackLength(2, 3));
        EXPECT_EQ(roll->GetTrackLengths(), (Row{8, 6, 3, 8}));
        // Polyrhythm off: every row takes the longest loop, and it is sent.
        mGenerator.mParams.SetFromOutside(kTrack, std::vector<float>{4, 6, 3, 2});
        mGenerator.mParams.SetFromOutside(kPoly, 0.0f);
        // The longest of 4, 6, 3 and 2 is 6. Although the switch came from outside, the roll
        // itself sends the evened lengths back, so the parameter agrees with the display.
        EXPECT_EQ(roll->GetTrackLengths(), (Row{6, 6, 6, 6}));
        EXPECT_EQ(mGenerator.mParams.TakeLog(), (Log{"begin 7", "data 7", "end 7"}));
        EXPECT_EQ(mGenerator.mParams.Floats(kTrack), (Row{6, 6, 6, 6}));
        // With polyrhythm off, setting one row sets them all, even though the parameter still has
        // room for a length per row.
        EXPECT_TRUE(roll->SetTrackLength(2, 2));
        EXPECT_EQ(roll->GetTrackLengths(), (Row{2, 2, 2, 2}));
    }
}

TEST_F(PianoRollTest, RefusesMissingRolesAndBlobsOfTheWrongSize)
{
    struct Case
    {
        std::vector<int32_t> mIds;
        std::size_t mNoteFloats;
        const char* mMessage;
    };
    // In order: the note matrix is absent, it is one float short of 32, polyrhythm comes without a
    // loop length, and the loop length is a single value where polyrhythm needs a block of 4
    // floats, 16 bytes.
    const Case cases[] = {
        {{kRunning, kCurrent, kInStep}, 32, "unable to find mandatory parameter(s) : IsRunning"},
        {{kRunning, kCurrent, kInStep, kNotes}, 31, "Parameter SequencerState expected size is 128"},
        {{kRunning, kCurrent, kInStep, kNotes, kPoly}, 32, "Piano Roll Polyrhythm : Parameter TrackLength mandatory"},
        {{kRunning, kCurrent, kInStep, kNotes, kPoly, kTrack}, 32, "Parameter TrackLength expected size is 16"},
    };
    for (const Case& c : cases)
    {
        sequencertest::Params& p = mGenerator.mParams;
        p.AddValue(kRunning, "IsRunning");
        p.AddData(kCurrent, "PositionPointerCurrentStep", kRows);
        p.AddData(kInStep, "PositionPointerInStep", kRows);
        p.AddData(kNotes, "SequencerState", c.mNoteFloats);
        // Deliberately a value and not a block, which is what the last case needs to fail on.
        p.AddValue(kTrack, "TrackLength", 0.0f, kSteps);
        p.AddValue(kPoly, "SequencerPolyrhythm");
        std::vector<std::string> names;
        for (int32_t id : c.mIds)
            names.push_back(p.mParams[id].mName);
        // The checks run in the constructor, so building the roll is enough. An exception of
        // another type is not caught here and fails the test.
        try
        {
            PianoRoll roll("roll", &mGenerator, c.mIds, names, kRows, kSteps, false);
            ADD_FAILURE() << "built: " << c.mMessage;
        }
        catch (const Norvane::CException& inError)
        {
            // Only a part of the text is compared, so the message may carry more around it.
            EXPECT_NE(std::string(inError.what()).find(c.mMessage), std::string::npos) << inError.what();
        }
    }
}

TEST_F(PianoRollTest, EngineValuesOnlyChangeTheDisplay)
{
    auto roll = Make(false, kRows, kSteps, true);
    uitest::SignalRecorder recorder({}, {"CurrentStepChanged", "CurrentEditedNoteOn"}, {"CurrentEditedStepInfo"});
    recorder.Listen(*roll, {"CurrentStepChanged", "CurrentEditedNoteOn", "CurrentEditedStepInfo"});

    // With nothing pressed the edited step is row 0, step 0.
    roll->Open("");
    EXPECT_EQ(recorder.mEvents, (Log{"CurrentEditedStepInfo([0,0])", "CurrentEditedNoteOn(0)"}));
    recorder.mEvents.clear();

    mGenerator.mParams.SetFromOutside(kCurrent, std::vector<float>{3, 1, 2, 0});
    mGenerator.mParams.SetFromOutside(kCurrent, std::vector<float>{3, 1, 2, 0});
    mGenerator.mParams.SetFromOutside(kRunning, 1.0f);
    mGenerator.mParams.SetFromOutside(kOnOff, 0.0f);
    // The same block was sent twice but signals once, and the signal carries row 0's step, 3. The
    // running and on/off changes emit none of the recorded signals.
    EXPECT_EQ(recorder.mEvents, (Log{"CurrentStepChanged(3)"}));
    EXPECT_EQ(roll->GetCurrentSteps(), (Row{3, 1, 2, 0}));
    EXPECT_TRUE(roll->IsRunning());
    EXPECT_FALSE(roll->IsOn());

    // A new note matrix clears the pressed note and its outline.
    Gesture(*roll, {{25, 5}});
    ASSERT_FLOAT_EQ(roll->GetCurrentLength(), 1.0f);
    EXPECT_EQ(roll->GetSelectedCell(), (PianoRoll::Cell{0, 2}));
    // Drops the writes of the click, so the last check covers only the matrix from outside. Were
    // the roll to echo it, the engine would get its own value back as an edit.
    mGenerator.mParams.TakeLog();
    mGenerator.mParams.SetFromOutside(kNotes, std::vector<float>(kRows * kSteps, 0.0f));
    EXPECT_FLOAT_EQ(roll->GetCurrentLength(), 0.0f);
    EXPECT_EQ(roll->GetPressedCell(), PianoRoll::Cell{});
    EXPECT_EQ(RowOf(*roll, 0), Row(kSteps, 0.0f));
    EXPECT_TRUE(mGenerator.mParams.TakeLog().empty());
}

TEST_F(PianoRollTest, TheEditedStepSlotsWriteTheSelectedNote)
{
    auto roll = Make(false, kRows, kSteps, true);
    // Nothing selected or hovered: the slots do nothing.
    roll->SetCurrentEditedStepValue(PianoRoll::ValueKind::Length, 0.5f);
    EXPECT_TRUE(mGenerator.mParams.TakeLog().empty());

    // The click adds a note at row 1, step 2 and selects it. That selection is what the slots
    // below write to, with no pointer involved.
    Gesture(*roll, {{25, 15}});
    ASSERT_EQ(roll->GetSelectedCell(), (PianoRoll::Cell{1, 2}));
    mGenerator.mParams.TakeLog();
    roll->SetCurrentEditedStepValue(PianoRoll::ValueKind::Length, 0.25f);
    roll->SetCurrentEditedStepValue(PianoRoll::ValueKind::Param2, 0.75f);
    // The slot turns the 0 to 1 value into whole steps, and 0.25 gives 2 here. Each call sends
    // only its own matrix: length goes to id 4 and param 2 to id 6.
    EXPECT_EQ(RowOf(*roll, 1), (Row{0, 0, 2, 0, 0, 0, 0, 0}));
    EXPECT_FLOAT_EQ(roll->GetParam2(1, 2), 0.75f);
    EXPECT_EQ(mGenerator.mParams.TakeLog(), (Log{"begin 4", "data 4", "end 4", "begin 6", "data 6", "end 6"}));

    // A whole row's param 1; a row outside the grid is ignored.
    roll->SetParam1OfTrack(0.5, 3);
    roll->SetParam1OfTrack(0.5, 4);
    roll->SetParam1OfTrack(0.5, -1);
    // Row 3 has no notes, so its last cell shows that the whole row is filled, not just the steps
    // where a note starts.
    EXPECT_FLOAT_EQ(roll->GetParam1(3, 7), 0.5f);
    EXPECT_EQ(mGenerator.mParams.TakeLog(), (Log{"begin 5", "data 5", "end 5"}));
}

TEST_F(PianoRollTest, IgnoresClicksWhileAParameterShowsItsLearnHighlight)
{
    auto roll = Make();
    // The highlight is switched on directly in the entry of the note matrix. One highlighted
    // parameter is enough to block the mouse on the whole roll.
    for (auto& entry : roll->GetEntries())
        if (entry.mParamId == kNotes)
            entry.mMidi.mLearnShown = true;
    // SetNote is not a mouse action, so it still works under the highlight, and it puts the note
    // in place without logging a write.
    roll->SetNote(0, 5, 1.0f);
    Hover(*roll, 25.0f, 5.0f);
    Gesture(*roll, {{25, 5}});
    Hover(*roll, 55.0f, 7.0f);
    Gesture(*roll, {{55, 7}, {75, 7}});
    Gesture(*roll, {{55, 7}}, kRight);
    // The click would have added a note at step 2, the drag would have moved the one at step 5,
    // and the right click would have erased it.
    EXPECT_EQ(RowOf(*roll, 0), (Row{0, 0, 0, 0, 0, 1, 0, 0}));
    EXPECT_TRUE(mGenerator.mParams.TakeLog().empty());
}

TEST_F(PianoRollTest, DrawsGroupsLinesNotesLoopEndsAndPlayback)
{
    // Two rows of 8 steps make an 80 x 20 picture. Polyrhythm is asked for so that the loop length
    // is a block and the rows can end at different steps.
    auto roll = Make(true, 2, 8);
    PianoRoll::Options options;
    options.mBgDark = juce::Colour(0xff101010u);
    options.mBgLight = juce::Colour(0xff303030u);
    options.mLines = juce::Colour(0xff0000ffu);
    options.mSteps = juce::Colour(0xff00ff00u);
    options.mTrackLength = juce::Colour(0xffffff00u);
    options.mInactive = juce::Colour(0xff800080u);
    options.mPlaybackLine = juce::Colour(0xffff0000u);
    options.mColorKeyRows = true;
    roll->SetOptions(options);
    roll->SetNote(0, 2, 1.0f);
    // Row 0 loops over 6 steps, so its end line is at x = 60 and the rest is inactive. Row 1 loops
    // over all 8, and its line is drawn at 79 because 80 lies outside the picture.
    mGenerator.mParams.SetFromOutside(kTrack, std::vector<float>{6, 8});
    mGenerator.mParams.SetFromOutside(kCurrent, std::vector<float>{3, 0});
    // The playback line stands at step plus in-step position: (3 + 0.5) * 10 = 35 in row 0. It is
    // drawn while the sequence runs, hence the running value set next.
    mGenerator.mParams.SetFromOutside(kInStep, std::vector<float>{0.5f, 0});
    mGenerator.mParams.SetFromOutside(kRunning, 1.0f);

    // Paints into a new transparent image on each call, so the later probes see nothing left over
    // from earlier options or values.
    auto paint = [&] {
        juce::Image image(juce::Image::ARGB, 80, 20, true);
        juce::Graphics g(image);
        roll->PaintBackground(g);
        return image;
    };
    const juce::Image image = paint();
    struct Probe
    {
        int mX, mY;
        juce::Colour mColour;
        const char* mWhat;
    };
    // Groups are four steps wide, so x = 15 is in the dark one and x = 45 in the light one. Row 1
    // is C sharp, and its dark background goes from 0x10 to 0x0d per channel.
    const Probe probes[] = {
        {15, 5, options.mBgDark, "first group"},
        {45, 5, options.mBgLight, "second group"},
        {10, 5, options.mLines, "step line"},
        {15, 10, options.mLines, "row line"},
        {25, 5, options.mSteps, "note"},
        {60, 5, options.mTrackLength, "loop end of row 0"},
        {65, 5, options.mInactive, "beyond the loop of row 0"},
        {79, 15, options.mTrackLength, "loop end of row 1 at the right edge"},
        {35, 5, options.mPlaybackLine, "playback line of row 0"},
        {15, 15, juce::Colour(0xff0d0d0du), "row 1 (a black key) darkened"},
    };
    for (const Probe& probe : probes)
        EXPECT_TRUE(uitest::Near(image.getPixelAt(probe.mX, probe.mY), probe.mColour))
            << probe.mWhat << ": " << image.getPixelAt(probe.mX, probe.mY).toDisplayString(true);

    // With the value shown in the note, a note whose value shows as 0 is still drawn.
    options.mShowParamInStep = true;
    roll->SetOptions(options);
    // Param 1 of the note is still 0 here, which alone would give it no height to draw.
    EXPECT_TRUE(uitest::Near(paint().getPixelAt(25, 5), options.mSteps));
    mGenerator.mParams.SetFromOutside(kParam1, std::vector<float>{0, 0, 1.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // Index 2 of the block is row 0, step 2. At the full value the note fills its cell, so the
    // colour reaches (22, 1), close to the top.
    EXPECT_TRUE(uitest::Near(paint().getPixelAt(22, 1), options.mSteps));

    // Off: the whole grid in the inactive colour.
    mGenerator.mParams.SetFromOutside(kOnOff, 0.0f);
    // The probed pixel belongs to the note, so the inactive colour there shows that notes are
    // covered too and not only the background.
    EXPECT_TRUE(uitest::Near(paint().getPixelAt(25, 5), options.mInactive));
}

TEST_F(PianoRollTest, FewerThanFourStepsDrawNoGroups)
{
    // Three steps cannot fill a group of four. The point (5, 5) is the middle of the first cell,
    // away from the grid lines, so an alpha of 0 there means that no background was painted.
    auto roll = Make(false, 1, 3);
    PianoRoll::Options options;
    options.mBgDark = juce::Colour(0xff101010u);
    roll->SetOptions(options);
    juce::Image image(juce::Image::ARGB, 30, 10, true);
    juce::Graphics g(image);
    roll->PaintBackground(g);
    EXPECT_EQ(image.getPixelAt(5, 5).getAlpha(), 0);
}

} // namespace
