#pragma once

#include <cstdint>

namespace Norvane::WrapperLib {

// Host kinds that the parameter model compares with.
constexpr int32_t kHostApplicationStudioOne = 37;

// The kind of the host application (0 when it is none of the known hosts). Until hosts are
// recognised from their executable, the answer is the kind last set with SetHostApplicationType.
int32_t GetHostApplicationType();
void SetHostApplicationType(int32_t inHostType);

} // namespace Norvane::WrapperLib
