// Placeholder translation unit so the library has a source until the preset core lands.
namespace Norvane::JuceNorvaneLib { int kJuceNorvaneLibPlaceholder = 0; }
