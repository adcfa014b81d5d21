#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <istream>
#include <limits>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <type_traits>
#include <typeindex>
#include <vector>

// Compact, byte-order independent binary archives.
//
// An archive is a header ("serialization::archive", library version 10, one flag byte) followed by
// the objects saved, in order:
// - integers of 1, 2, 4 or 8 bytes: 00 for zero, else a size byte n (or -n for a negative value)
//   and the n low bytes of the magnitude, least significant first (most significant first when
//   the flag byte says big-endian);
// - text: its length as an 8-byte integer, then its bytes;
// - character arrays: all of their bytes, raw;
// - class objects: before the first object of a class, the tracking flag (0) and the class version
//   (0); then the members, written by the class's own SavePortable / LoadPortable functions, found
//   by argument-dependent lookup:
//       void SavePortable(Norvane::portable_binary_oarchive&, const T&);
//       void LoadPortable(Norvane::portable_binary_iarchive&, T&);
// - vectors of class objects: a class object themselves (preamble rule), then the element count
//   (8 bytes), the item version (4 bytes, 0) and the elements as class objects.
//
// The reader never trusts a count or length beyond the bytes left in its stream, and every value it
// loads is assigned only once it was read completely: a failed read leaves the target as it was.

namespace Norvane {

// Archive flags; the flag byte of the header is the flags shifted right by 8.
constexpr unsigned kPortableArchiveEndianBig = 0x4000;
constexpr unsigned kPortableArchiveEndianLittle = 0x8000;
constexpr unsigned kPortableArchiveLibraryVersion = 10;
extern const char* const kPortableArchiveSignature; // "serialization::archive"

class PortableArchiveException : public std::exception
{
public:
    enum Code
    {
        kInvalidSignature,      // "invalid signature"
        kUnsupportedVersion,    // "unsupported version"
        kIncompatibleInteger,   // "integer cannot be represented"
        kInputStreamError,      // "input stream error"
        kClassNameTooLong,      // "class name too long"
        kInvalidFlags,          // "cannot be both big and little endian"
        kOutputStreamError,     // "output stream error"
    };

    explicit PortableArchiveException(Code inCode);
    Code GetCode() const { return mCode; }
    const char* what() const noexcept override;

private:
    Code mCode;
};

namespace PortableArchiveDetail {

template <typename T>
struct IsVector : std::false_type
{
};
template <typename T, typename A>
struct IsVector<std::vector<T, A>> : std::true_type
{
};

template <typename T>
constexpr bool kIsInteger = std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>;

template <typename T>
constexpr bool kIsCharArray = std::is_array_v<T> && std::rank_v<T> == 1 &&
                              std::is_same_v<std::remove_cv_t<std::remove_extent_t<T>>, char>;

template <typename T>
constexpr bool kIsObject = std::is_class_v<T> && !std::is_same_v<T, std::string> && !IsVector<T>::value;

} // namespace PortableArchiveDetail

class portable_binary_oarchive
{
public:
    // Writes the header at once. Asking for both byte orders throws kInvalidFlags.
    explicit portable_binary_oarchive(std::ostream& inStream, unsigned inFlags = 0);

    portable_binary_oarchive(const portable_binary_oarchive&) = delete;
    portable_binary_oarchive& operator=(const portable_binary_oarchive&) = delete;

    unsigned GetFlags() const { return mFlags; }

    template <typename T>
    void SaveInteger(T inValue)
    {
        static_assert(PortableArchiveDetail::kIsInteger<T> && sizeof(T) <= 8, "an integer of 1, 2, 4 or 8 bytes");
        if constexpr (std::is_signed_v<T>)
        {
            const int64_t value = inValue;
            if (value < 0)
            {
                SaveCompact(uint64_t{0} - static_cast<uint64_t>(value), true);
                return;
            }
            SaveCompact(static_cast<uint64_t>(value), false);
        }
        else
        {
            SaveCompact(static_cast<uint64_t>(inValue), false);
        }
    }

    // Raw bytes, as they are.
    void SaveBinary(const void* inData, std::size_t inSize);
    // Length (8-byte integer) and bytes.
    void SaveText(const std::string& inText);
    // Starts an object of a class: the class preamble before the first object of the class.
    void SaveObjectStart(const std::type_index& inClass);

    template <typename T>
    portable_binary_oarchive& operator<<(const T& inValue)
    {
        using namespace PortableArchiveDetail;
        if constexpr (kIsInteger<T>)
        {
            SaveInteger(inValue);
        }
        else if constexpr (std::is_same_v<T, std::string>)
        {
            SaveText(inValue);
        }
        else if constexpr (kIsCharArray<T>)
        {
            SaveBinary(inValue, sizeof(T));
        }
        else if constexpr (IsVector<T>::value)
        {
            static_assert(kIsObject<typename T::value_type>, "vectors hold class objects");
            SaveObjectStart(typeid(T));
            SaveInteger(static_cast<uint64_t>(inValue.size()));
            SaveInteger(uint32_t{0});
            for (const auto& item : inValue)
                *this << item;
        }
        else
        {
            static_assert(kIsObject<T>, "no archive form for this type");
            SaveObjectStart(typeid(T));
            SavePortable(*this, inValue);
        }
        return *this;
    }

private:
    void SaveCompact(uint64_t inMagnitude, bool inNegative);
    void Write(const void* inData, std::size_t inSize);

    std::streambuf* mBuffer;
    unsigned mFlags;
    std::set<std::type_index> mStartedClasses;
};

class portable_binary_iarchive
{
public:
    // Reads and checks the header. The byte order of what follows is the header's; the endian bits
    // of the flags given here are not used.
    explicit portable_binary_iarchive(std::istream& inStream, unsigned inFlags = 0);

    portable_binary_iarchive(const portable_binary_iarchive&) = delete;
    portable_binary_iarchive& operator=(const portable_binary_iarchive&) = delete;

    unsigned GetFlags() const { return mFlags; }
    unsigned GetLibraryVersion() const { return mLibraryVersion; }
    // The bytes left in the stream; the largest value when the stream cannot tell.
    uint64_t GetBytesAvailable() const { return mAvailable; }

    // Reads an integer saved from a type of at most sizeof(T) bytes (wider: kIncompatibleInteger).
    // The value is converted to T as the C++ conversions do.
    template <typename T>
    void LoadInteger(T& outValue)
    {
        static_assert(PortableArchiveDetail::kIsInteger<T> && sizeof(T) <= 8, "an integer of 1, 2, 4 or 8 bytes");
        outValue = static_cast<T>(LoadCompact(sizeof(T)));
    }

    // Exactly inSize raw bytes; fewer in the stream: kInputStreamError (outData may then be partly written).
    void LoadBinary(void* outData, std::size_t inSize);
    void LoadText(std::string& outText);
    // A class name: text of fewer than 128 characters (else kClassNameTooLong).
    void LoadClassName(std::string& outName);
    // Starts an object of a class: the class preamble before the first object of the class, and the
    // object id when the archive says the class is tracked.
    void LoadObjectStart(const std::type_index& inClass);

    template <typename T>
    portable_binary_iarchive& operator>>(T& outValue)
    {
        using namespace PortableArchiveDetail;
        if constexpr (kIsInteger<T>)
        {
            LoadInteger(outValue);
        }
        else if constexpr (std::is_same_v<T, std::string>)
        {
            std::string text;
            LoadText(text);
            outValue.swap(text);
        }
        else if constexpr (kIsCharArray<T>)
        {
            char bytes[sizeof(T)];
            LoadBinary(bytes, sizeof(T));
            std::memcpy(outValue, bytes, sizeof(T));
        }
        else if constexpr (IsVector<T>::value)
        {
            static_assert(kIsObject<typename T::value_type>, "vectors hold class objects");
            LoadObjectStart(typeid(T));
            uint64_t count = 0;
            LoadInteger(count);
            // Every element takes at least one byte: a count beyond the bytes left cannot be honest.
            if (count > mAvailable)
                throw PortableArchiveException(PortableArchiveException::kInputStreamError);
            uint32_t itemVersion = 0;
            LoadInteger(itemVersion);
            T items;
            for (uint64_t i = 0; i < count; ++i)
            {
                items.emplace_back();
                *this >> items.back();
            }
            outValue.swap(items);
        }
        else
        {
            static_assert(kIsObject<T>, "no archive form for this type");
            LoadObjectStart(typeid(T));
            LoadPortable(*this, outValue);
        }
        return *this;
    }

private:
    uint64_t LoadCompact(std::size_t inMaxSize);
    void Read(void* outData, std::size_t inSize);

    std::streambuf* mBuffer;
    unsigned mFlags;
    unsigned mLibraryVersion = 0;
    uint64_t mAvailable = std::numeric_limits<uint64_t>::max();
    std::map<std::type_index, bool> mStartedClasses; // class -> tracked
};

} // namespace Norvane
