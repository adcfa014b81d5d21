#pragma once

// Damaged copies of a shared library, as a broken install or download leaves them: cut inside a
// loadable segment, empty, text, built for another machine or word size, not a shared object,
// program headers past the end.

#include <elf.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

struct DamagedLibrary
{
    std::string mName;
    std::string mBytes;
};

inline std::vector<DamagedLibrary> DamagedCopiesOf(const std::string& inLibraryPath)
{
    std::ifstream file(inLibraryPath, std::ios::binary);
    std::ostringstream read;
    read << file.rdbuf();
    const std::string image = read.str();
    Elf64_Ehdr header{};
    std::memcpy(&header, image.data(), sizeof header);

    // The cut falls in the middle of the loadable segment that ends last in the file.
    uint64_t cut = 0;
    for (uint16_t i = 0; i < header.e_phnum; ++i)
    {
        Elf64_Phdr program{};
        std::memcpy(&program, image.data() + header.e_phoff + i * sizeof program, sizeof program);
        if (program.p_type == PT_LOAD && program.p_filesz > 0 && program.p_offset + program.p_filesz / 2 > cut)
            cut = program.p_offset + program.p_filesz / 2;
    }

    auto patched = [&](size_t inOffset, const void* inValue, size_t inSize) {
        std::string copy = image;
        std::memcpy(&copy[inOffset], inValue, inSize);
        return copy;
    };
    const uint16_t otherMachine = header.e_machine == EM_AARCH64 ? EM_X86_64 : EM_AARCH64;
    const unsigned char otherClass = ELFCLASS32;
    const uint16_t executable = ET_EXEC;
    const uint64_t farAway = image.size() + 4096;
    return {
        {"cut inside a loadable segment", image.substr(0, cut)},
        {"cut inside the program headers", image.substr(0, header.e_phoff + sizeof(Elf64_Phdr) / 2)},
        {"empty", ""},
        {"text", "not a library\n"},
        {"another machine", patched(offsetof(Elf64_Ehdr, e_machine), &otherMachine, sizeof otherMachine)},
        {"another word size", patched(EI_CLASS, &otherClass, sizeof otherClass)},
        {"an executable", patched(offsetof(Elf64_Ehdr, e_type), &executable, sizeof executable)},
        {"program headers past the end", patched(offsetof(Elf64_Ehdr, e_phoff), &farAway, sizeof farAway)},
    };
}

} // namespace testsupport
