#pragma once

#include "MidiFile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Norvane::Render {

struct RenderSettings
{
    float mSampleRate = 48000.0f;
    int32_t mBlockSize = 512; // host block, 1 .. 4096
};

// What a render produced.
struct RenderResult
{
    uint64_t mFrames = 0;
    // The frame at which the last MIDI event took effect (where the tail starts).
    uint64_t mLastEventFrame = 0;
    float mPeak = 0.0f;
    // The time spent in the slot mixer's process calls (what a host's audio thread would spend).
    double mProcessSeconds = 0.0;
};

// Renders MIDI through the product's engine without a plug-in host, the way the audio component
// does it: the product's parameter file is loaded into the process-wide tables, the engine through
// PlugInsManager (slot 0), and every host block goes through the slot mixer and the queue manager,
// with the file's notes as VST3 note events and its controllers as changes of the parameters the
// instrument links to them (or of its MIDI-CC helpers), exactly as a VST3 host would send them.
//
// One session per process at a time (the descriptor tables are process-wide). Every failure
// throws Norvane::CException with a readable reason.
class RenderSession
{
public:
    // Receives every rendered host block: two channel pointers and the frame count.
    using BlockSink = std::function<void(const float* const* inChannels, size_t inFrames)>;

    // Rendering goes on after the last event until the output stayed below this level for
    // kSilenceSeconds, at most kMaxTailSeconds.
    static constexpr float kSilenceLevel = 3.1622776e-5f; // -90 dBFS
    static constexpr double kSilenceSeconds = 0.1;
    static constexpr double kMaxTailSeconds = 10.0;

    explicit RenderSession(const RenderSettings& inSettings);
    ~RenderSession();
    RenderSession(const RenderSession&) = delete;
    RenderSession& operator=(const RenderSession&) = delete;

    // Finds and loads the product's parameter file, loads its engine and sets up processing.
    // inResourcesFolder, when given, is searched first (the tool itself uses the "resources"
    // folder beside it, found by the usual search).
    void Open(const std::string& inResourcesFolder = "");

    // Sends the values of a preset file's parameters that slot 0 has (as a host sends a program
    // change's values) in a block of its own before the next render's first one; that block's
    // sound is not written. Throws when the file cannot be read.
    void LoadPreset(const std::string& inPresetPath);

    // Renders the events from time 0, then the tail.
    RenderResult Render(const MidiFileContents& inMidi, const BlockSink& inSink);

    // The parameter file that was loaded.
    const std::string& GetParameterFilePath() const;

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

} // namespace Norvane::Render
