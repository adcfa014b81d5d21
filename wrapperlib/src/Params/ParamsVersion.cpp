// Placeholder translation unit so the library has a source until the parameter model lands.
namespace Norvane::WrapperLib { int kWrapperLibPlaceholder = 0; }
