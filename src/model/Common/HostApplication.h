#pragma once

#include <cstdint>
#include <string>

namespace Norvane::WrapperLib {

// Host kinds that the parameter model compares with.
constexpr int32_t kHostApplicationStudioOne = 37;

// The kind of the host application, recognised from its executable (0 when it is none of the
// known hosts): GetHostApplicationTypeOfPath of the host's executable path. The executable path
// is the process's own (/proc/self/exe) unless SetHostExecutablePath gave another; a kind set
// with SetHostApplicationType takes the place of both until ClearHostApplicationType.
int32_t GetHostApplicationType();
void SetHostApplicationType(int32_t inHostType);
void ClearHostApplicationType();
// Empty: the process's own executable again.
void SetHostExecutablePath(const std::string& inFullPath);

// The kind of a host from its executable's full path: the known texts are looked for in order,
// each in the file name (the part after the last '/') or in the full path, without regard to
// case; the first one found gives the kind, none gives 0.
int32_t GetHostApplicationTypeOfPath(const std::string& inFullPath);

} // namespace Norvane::WrapperLib
