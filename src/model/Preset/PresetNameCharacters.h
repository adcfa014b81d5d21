#pragma once

namespace Norvane::JuceNorvaneLib {

// What users may type into name fields (preset, pack, concert and config names).
constexpr char PresetNameCharacters[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._- (){}[]&'";

// Free-text fields (the preset comment) accept PresetNameCharacters followed by these.
constexpr char PresetTextExtraCharacters[] = ",;:!?=<>#/\\\"";

} // namespace Norvane::JuceNorvaneLib
