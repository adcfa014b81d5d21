// Placeholder translation unit so the library has a source until the zip container lands.
namespace Norvane { int kZipToolPlaceholder = 0; }
