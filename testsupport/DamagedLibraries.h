#pragma once

// Damaged copies of a shared library, as a broken install or download leaves them: cut inside a
// loadable segment, empty, text, built for another machine or word size, not a shared object,
// program headers past the end, a dynamic segment or string table the loader would read outside
// the mapped file.

#include <elf.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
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
    size_t dynamicHeader = 0; // file offset of the dynamic segment's program header
    Elf64_Phdr dynamic{};
    for (uint16_t i = 0; i < header.e_phnum; ++i)
    {
        Elf64_Phdr program{};
        const size_t at = header.e_phoff + i * sizeof program;
        std::memcpy(&program, image.data() + at, sizeof program);
        if (program.p_type == PT_LOAD && program.p_filesz > 0 && program.p_offset + program.p_filesz / 2 > cut)
            cut = program.p_offset + program.p_filesz / 2;
        if (program.p_type == PT_DYNAMIC)
        {
            dynamicHeader = at;
            dynamic = program;
        }
    }
    // The dynamic entries: file offset and tag of each.
    std::vector<std::pair<size_t, int64_t>> entries;
    for (size_t at = dynamic.p_offset; at + sizeof(Elf64_Dyn) <= dynamic.p_offset + dynamic.p_filesz;
         at += sizeof(Elf64_Dyn))
    {
        Elf64_Dyn entry{};
        std::memcpy(&entry, image.data() + at, sizeof entry);
        entries.emplace_back(at, entry.d_tag);
    }
    auto dynamicValueAt = [&entries](int64_t inTag) {
        for (const auto& [at, tag] : entries)
            if (tag == inTag)
                return at + offsetof(Elf64_Dyn, d_un);
        return size_t{0};
    };
    // Every entry that would end the list (the linker leaves spare ones) becomes another tag.
    std::string endless = image;
    const int64_t notTheEnd = DT_DEBUG;
    for (const auto& [at, tag] : entries)
        if (tag == DT_NULL)
            std::memcpy(&endless[at + offsetof(Elf64_Dyn, d_tag)], &notTheEnd, sizeof notTheEnd);

    auto patched = [&](size_t inOffset, const void* inValue, size_t inSize) {
        std::string copy = image;
        std::memcpy(&copy[inOffset], inValue, inSize);
        return copy;
    };
    const uint16_t otherMachine = header.e_machine == EM_AARCH64 ? EM_X86_64 : EM_AARCH64;
    const unsigned char otherClass = ELFCLASS32;
    const uint16_t executable = ET_EXEC;
    const uint64_t farAway = image.size() + 4096;
    const uint64_t dynamicOffByThree = dynamic.p_vaddr + 3;
    const uint64_t hugeStrings = uint64_t{1} << 40;
    return {
        {"cut inside a loadable segment", image.substr(0, cut)},
        {"cut inside the program headers", image.substr(0, header.e_phoff + sizeof(Elf64_Phdr) / 2)},
        {"empty", ""},
        {"text", "not a library\n"},
        {"another machine", patched(offsetof(Elf64_Ehdr, e_machine), &otherMachine, sizeof otherMachine)},
        {"another word size", patched(EI_CLASS, &otherClass, sizeof otherClass)},
        {"an executable", patched(offsetof(Elf64_Ehdr, e_type), &executable, sizeof executable)},
        {"program headers past the end", patched(offsetof(Elf64_Ehdr, e_phoff), &farAway, sizeof farAway)},
        {"dynamic segment past the end",
         patched(dynamicHeader + offsetof(Elf64_Phdr, p_vaddr), &farAway, sizeof farAway)},
        {"dynamic segment misaligned",
         patched(dynamicHeader + offsetof(Elf64_Phdr, p_vaddr), &dynamicOffByThree, sizeof dynamicOffByThree)},
        {"dynamic entries without an end", endless},
        {"string table past the end", patched(dynamicValueAt(DT_STRTAB), &farAway, sizeof farAway)},
        {"string table larger than the file", patched(dynamicValueAt(DT_STRSZ), &hugeStrings, sizeof hugeStrings)},
    };
}

} // namespace testsupport
