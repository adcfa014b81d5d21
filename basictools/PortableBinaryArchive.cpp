/*
 * Writes and reads compact binary archives, working directly on the stream's buffer. Each
 * constructor handles the header first: signature, library version, flag byte. After that the
 * output side sends integers through SaveCompact and all bytes through Write, while the input side
 * mirrors them with LoadCompact and Read. Both sides must go through the same types in the same
 * order, because object preambles carry no type names; mStartedClasses on each side tracks which
 * classes have had theirs. A failed check throws PortableArchiveException.
 */
#include "PortableBinaryArchive.h"

#include <algorithm>

namespace Norvane {

const char* const kPortableArchiveSignature = "serialization::archive";

namespace {

const std::size_t kMaxClassNameLength = 127;
// Texts are read in pieces of this size when the stream cannot say how many bytes it holds.
const std::size_t kTextChunk = 64 * 1024;

} // namespace

PortableArchiveException::PortableArchiveException(Code inCode)
    : mCode(inCode)
{
}

const char* PortableArchiveException::what() const noexcept
{
    switch (mCode)
    {
    case kInvalidSignature:
        return "invalid signature";
    case kUnsupportedVersion:
        return "unsupported version";
    case kIncompatibleInteger:
        return "integer cannot be represented";
    case kInputStreamError:
        return "input stream error";
    case kClassNameTooLong:
        return "class name too long";
    case kInvalidFlags:
        return "cannot be both big and little endian";
    case kOutputStreamError:
        return "output stream error";
    }
    return "";
}

// ---------------------------------------------------------------------------------------------
// Writer

portable_binary_oarchive::portable_binary_oarchive(std::ostream& inStream, unsigned inFlags)
    : mBuffer(inStream.rdbuf()), mFlags(inFlags)
{
    if ((mFlags & kPortableArchiveEndianBig) && (mFlags & kPortableArchiveEndianLittle))
        throw PortableArchiveException(PortableArchiveException::kInvalidFlags);
    SaveText(kPortableArchiveSignature);
    // The header must read the same before the byte order is known: signature length 22 and
    // version 10 each fit one byte, giving 01 16 and 01 0A in either order.
    SaveInteger(static_cast<uint16_t>(kPortableArchiveLibraryVersion));
    const unsigned char flagByte = static_cast<unsigned char>(mFlags >> 8);
    Write(&flagByte, 1);
}

void portable_binary_oarchive::Write(const void* inData, std::size_t inSize)
{
    if (inSize == 0)
        return;
    if (!mBuffer)
        throw PortableArchiveException(PortableArchiveException::kOutputStreamError);
    const std::streamsize written = mBuffer->sputn(static_cast<const char*>(inData), static_cast<std::streamsize>(inSize));
    // A short write throws too, though part of the bytes may already be in the stream.
    if (written < 0 || static_cast<std::size_t>(written) != inSize)
        throw PortableArchiveException(PortableArchiveException::kOutputStreamError);
}

// 300 becomes 02 2C 01, or 02 01 2C in big-endian order; -300 keeps the magnitude and becomes FE
// 2C 01, with FE standing for -2.
void portable_binary_oarchive::SaveCompact(uint64_t inMagnitude, bool inNegative)
{
    unsigned char bytes[9] = {};
    if (inMagnitude == 0)
    {
        Write(bytes, 1);
        return;
    }
    unsigned size = 0;
    for (uint64_t rest = inMagnitude; rest != 0; rest >>= 8)
        ++size;
    bytes[0] = static_cast<unsigned char>(inNegative ? 0x100 - size : size);
    const bool bigEndian = (mFlags & kPortableArchiveEndianBig) != 0;
    for (unsigned i = 0; i < size; ++i)
    {
        const unsigned char byte = static_cast<unsigned char>(inMagnitude >> (8 * i));
        bytes[bigEndian ? size - i : 1 + i] = byte;
    }
    Write(bytes, 1 + size);
}

void portable_binary_oarchive::SaveBinary(const void* inData, std::size_t inSize)
{
    Write(inData, inSize);
}

void portable_binary_oarchive::SaveText(const std::string& inText)
{
    SaveInteger(static_cast<uint64_t>(inText.size()));
    Write(inText.data(), inText.size());
}

void portable_binary_oarchive::SaveObjectStart(const std::type_index& inClass)
{
    // insert reports false when the class is already there, so the preamble goes out once per
    // class and archive.
    if (!mStartedClasses.insert(inClass).second)
        return;
    SaveInteger(uint8_t{0});  // not tracked
    SaveInteger(uint32_t{0}); // class version
}

// ---------------------------------------------------------------------------------------------
// Reader

portable_binary_iarchive::portable_binary_iarchive(std::istream& inStream, unsigned inFlags)
    : mBuffer(inStream.rdbuf()), mFlags(inFlags & ~(kPortableArchiveEndianBig | kPortableArchiveEndianLittle))
{
    if (!mBuffer)
        throw PortableArchiveException(PortableArchiveException::kInputStreamError);

    // The bytes left, when the stream can tell: every count and length read is held to it.
    const std::streampos failed(std::streamoff(-1));
    // Asking for the position or the end fails on streams that cannot seek; mAvailable then keeps
    // its largest value and sets no real bound.
    const std::streampos current = mBuffer->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    if (current != failed)
    {
        const std::streampos end = mBuffer->pubseekoff(0, std::ios_base::end, std::ios_base::in);
        if (end != failed)
        {
            // Finding the end moved the read position, so it is put back before the header is
            // read.
            mBuffer->pubseekpos(current, std::ios_base::in);
            mAvailable = end >= current ? static_cast<uint64_t>(end - current) : 0;
        }
    }

    std::string signature;
    LoadText(signature);
    if (signature != kPortableArchiveSignature)
        throw PortableArchiveException(PortableArchiveException::kInvalidSignature);
    uint16_t version = 0;
    LoadInteger(version);
    if (version > kPortableArchiveLibraryVersion)
        throw PortableArchiveException(PortableArchiveException::kUnsupportedVersion);
    mLibraryVersion = version;
    unsigned char flagByte = 0;
    Read(&flagByte, 1);
    // Only from here can integers be read as big-endian; the caller's endian bits were cleared
    // above, so the header alone decides.
    mFlags |= static_cast<unsigned>(flagByte) << 8;
}

void portable_binary_iarchive::Read(void* outData, std::size_t inSize)
{
    if (inSize == 0)
        return;
    if (inSize > mAvailable)
        throw PortableArchiveException(PortableArchiveException::kInputStreamError);
    const std::streamsize read = mBuffer->sgetn(static_cast<char*>(outData), static_cast<std::streamsize>(inSize));
    // A short read is counted as well; the largest value means unknown and is not counted down.
    if (read > 0 && mAvailable != std::numeric_limits<uint64_t>::max())
        mAvailable -= std::min<uint64_t>(mAvailable, static_cast<uint64_t>(read));
    if (read < 0 || static_cast<std::size_t>(read) != inSize)
        throw PortableArchiveException(PortableArchiveException::kInputStreamError);
}

uint64_t portable_binary_iarchive::LoadCompact(std::size_t inMaxSize)
{
    unsigned char sizeByte = 0;
    Read(&sizeByte, 1);
    if (sizeByte == 0)
        return 0;
    const bool negative = (sizeByte & 0x80) != 0;
    // FE gives size 2. A byte of 80 gives 128, which the next check refuses: inMaxSize is at most
    // 8, so that check also keeps the read inside the local array.
    const unsigned size = negative ? 0x100u - sizeByte : sizeByte;
    if (size > inMaxSize)
        throw PortableArchiveException(PortableArchiveException::kIncompatibleInteger);
    unsigned char bytes[8] = {};
    Read(bytes, size);
    const bool bigEndian = (mFlags & kPortableArchiveEndianBig) != 0;
    uint64_t magnitude = 0;
    for (unsigned i = 0; i < size; ++i)
        magnitude |= static_cast<uint64_t>(bytes[bigEndian ? size - 1 - i : i]) << (8 * i);
    // Two's complement in 64 bits: FE 2C 01 gives 2^64 - 300, which LoadInteger narrows to -300
    // for an int16_t.
    return negative ? uint64_t{0} - magnitude : magnitude;
}

void portable_binary_iarchive::LoadBinary(void* outData, std::size_t inSize)
{
    Read(outData, inSize);
}

void portable_binary_iarchive::LoadText(std::string& outText)
{
    uint64_t length = 0;
    LoadInteger(length);
    if (length > mAvailable)
        throw PortableArchiveException(PortableArchiveException::kInputStreamError);
    // Grows with the bytes actually read, never with the length alone.
    std::string text;
    while (text.size() < length)
    {
        // A length of 150000 is read as 65536, 65536 and 18928 bytes, so a false length fails
        // after at most one piece too many.
        const std::size_t piece = static_cast<std::size_t>(std::min<uint64_t>(length - text.size(), kTextChunk));
        const std::size_t start = text.size();
        text.resize(start + piece);
        Read(&text[start], piece);
    }
    outText.swap(text);
}

void portable_binary_iarchive::LoadClassName(std::string& outName)
{
    uint64_t length = 0;
    LoadInteger(length);
    // Checked before the string is allocated, so the length cannot ask for more than 127 bytes.
    if (length > kMaxClassNameLength)
        throw PortableArchiveException(PortableArchiveException::kClassNameTooLong);
    std::string name(static_cast<std::size_t>(length), '\0');
    Read(name.data(), name.size());
    outName.swap(name);
}

void portable_binary_iarchive::LoadObjectStart(const std::type_index& inClass)
{
    auto found = mStartedClasses.find(inClass);
    if (found == mStartedClasses.end())
    {
        uint8_t tracking = 0;
        LoadInteger(tracking);
        uint32_t classVersion = 0;
        LoadInteger(classVersion);
        // Stored only once both preamble fields are read; the first object's tracking flag then
        // holds for all later ones of the class.
        found = mStartedClasses.emplace(inClass, tracking != 0).first;
    }
    if (found->second)
    {
        uint32_t objectId = 0;
        // The id is read to step past it and is not used to find an earlier object.
        LoadInteger(objectId);
    }
}

} // namespace Norvane
