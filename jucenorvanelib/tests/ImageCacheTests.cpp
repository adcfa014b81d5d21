/*
 * Checks how image sizes are read from file headers and how images get from a name to decoded
 * pixels. The header tests feed hand-built bytes through a bounds-checking reader, then real files
 * through the image manager. The fixture tests build a temporary resources folder, resolve a name
 * to a key, expand that key to a path and load from it. Pixel widths identify which file was used,
 * and equal pointers show that nothing was loaded again. The image manager is a singleton, so
 * fixture tests start from a fresh one, while the expiry tests use private decoded-image caches
 * with a hand-driven clock.
 */
#include "CException.h"
#include "DecodedImageCache.h"
#include "DeclarativeUI/SmartComponent.h"
#include "ImageFileHeader.h"
#include "ImagePrefetch.h"
#include "LogCapture.h"
#include "NorvaneImageManager.h"
#include "Resources.h"
#include "UITestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

#include <thread>

#include <filesystem>

#include <fstream>
#include <vector>

using namespace Norvane::JuceNorvaneLib;

namespace {

using Bytes = std::vector<unsigned char>;

// Builds just the first 24 bytes of a PNG: signature, IHDR length and name, then the two sizes.
// There is no pixel data or checksum, so the result suits header reading but cannot be decoded.
Bytes PngHeader(uint32_t inWidth, uint32_t inHeight)
{
    // The length 13 is that of a full IHDR, although only its first eight bytes follow here.
    Bytes b = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // The shifts 24, 16, 8 and 0 write the most significant byte first, so 300 becomes 0, 0, 1,
    // 0x2c.
    for (uint32_t v : {inWidth, inHeight})
        for (int shift = 24; shift >= 0; shift -= 8)
            b.push_back(static_cast<unsigned char>(v >> shift));
    return b;
}

// A JPEG start, then segments: each {marker, payload length}; a frame segment carries the size.
Bytes Jpeg(std::initializer_list<std::pair<unsigned char, int>> inSegments, int inWidth, int inHeight)
{
    Bytes b = {0xff, 0xd8};
    for (const auto& [marker, payload] : inSegments)
    {
        // A JPEG segment length counts its own two bytes but not the marker: a payload of 14 is
        // written as 16, and the next segment starts 18 bytes after this one.
        const int length = payload + 2;
        b.insert(b.end(), {0xff, marker, static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)});
        Bytes body(payload, 0x11);
        // Any segment with room gets the size, whatever its marker; shorter payloads keep their
        // filler. The frame layout is one precision byte, then height before width, both
        // big-endian.
        if (payload >= 5)
        {
            body[0] = 8;
            body[1] = static_cast<unsigned char>(inHeight >> 8);
            body[2] = static_cast<unsigned char>(inHeight);
            body[3] = static_cast<unsigned char>(inWidth >> 8);
            body[4] = static_cast<unsigned char>(inWidth);
        }
        b.insert(b.end(), body.begin(), body.end());
    }
    b.insert(b.end(), {0xff, 0xd9});
    return b;
}

// Reads from memory, failing the test on any read past the end, and adds up what was read.
struct BoundedReader
{
    // A reference, so the vector must outlive the reader and keep its size while it is in use.
    const Bytes& mBytes;
    std::size_t mTotal = 0;
    int mReads = 0;
    bool operator()(uint64_t inOffset, unsigned char* outBytes, std::size_t inSize)
    {
        EXPECT_LE(inOffset + inSize, mBytes.size()) << "read past the end at " << inOffset;
        // The expectation above only records the failure and carries on, so this return is what
        // keeps the copy inside the vector.
        if (inOffset + inSize > mBytes.size())
            return false;
        std::copy(mBytes.begin() + static_cast<long>(inOffset), mBytes.begin() + static_cast<long>(inOffset + inSize),
                  outBytes);
        mTotal += inSize;
        ++mReads;
        return true;
    }
};

TEST(ImageFileHeader, SizesComeFromTheHeadersOfPngGifAndJpegWithinTheirBounds)
{
    // The sizes are low byte first: 0x34, 0x12 is a width of 0x1234 and 0x02, 0x01 a height of
    // 0x0102. A reader that swapped the bytes would give different numbers for both.
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0x34, 0x12, 0x02, 0x01};
    gif.resize(30, 0);
    Bytes shortPng = PngHeader(300, 200);
    // Leaves 23 bytes, so the last byte of the height is gone.
    shortPng.pop_back();
    Bytes notFf = Jpeg({{0xe0, 14}, {0xc0, 15}}, 64, 48);
    // Two start bytes, four of marker and length and 14 of payload put the second segment at index
    // 20.
    notFf[2 + 4 + 14] = 0x00; // the second segment does not start with FF
    Bytes bmp(40, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    struct Case
    {
        const char* mName;
        Bytes mBytes;
        bool mOk;
        int mWidth;
        int mHeight;
    };
    // Sizes are returned as int, so 0x7fffffff is the largest that fits and 2^31 must be refused
    // rather than turn negative. For rejected files the expected width and height here are not
    // used.
    const Case cases[] = {
        {"png, 32-bit big-endian", PngHeader(70000, 3), true, 70000, 3},
        {"png of 23 bytes", shortPng, false, 0, 0},
        {"png, the largest width and height", PngHeader(0x7fffffffu, 0x7fffffffu), true, 0x7fffffff, 0x7fffffff},
        {"png, width of 2^31", PngHeader(0x80000000u, 3), false, 0, 0},
        {"png, height of 2^32 - 1", PngHeader(3, 0xffffffffu), false, 0, 0},
        {"gif, 16-bit little-endian", gif, true, 0x1234, 0x0102},
        {"jpeg, APP0 skipped to SOF0", Jpeg({{0xe0, 14}, {0xc0, 15}}, 640, 480), true, 640, 480},
        {"jpeg, progressive SOF2", Jpeg({{0xc2, 17}}, 32, 16), true, 32, 16},
        {"jpeg, SOF5 and C8 skipped like any segment", Jpeg({{0xc5, 15}, {0xc8, 15}, {0xc1, 15}}, 5, 7), true, 5, 7},
        {"jpeg, next segment not FF", notFf, false, 0, 0},
        {"jpeg, truncated inside its segments", Jpeg({{0xe0, 300}, {0xc0, 15}}, 9, 9), false, 0, 0},
        {"jpeg, no frame before the end", Jpeg({{0xe0, 14}, {0xe1, 14}}, 0, 0), false, 0, 0},
        {"bmp", bmp, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mName);
        Bytes bytes = c.mBytes;
        // The cut is chosen by the word "truncated" in the case's name, so renaming the case would
        // drop it. The full data is 327 bytes with the second segment at 306; after the cut to 60
        // the file ends inside the first payload.
        if (std::string(c.mName).find("truncated") != std::string::npos)
            bytes.resize(60);
        BoundedReader reader{bytes};
        // The value -7 marks an output that was not written: a refused file must leave both
        // variables as they were.
        int width = -7;
        int height = -7;
        // Passed by reference so that the totals end up in this reader; a copy would leave them at
        // zero here.
        const bool ok = ReadImageHeaderSize(bytes.size(), std::ref(reader), width, height);
        EXPECT_EQ(c.mOk, ok);
        EXPECT_EQ(c.mOk ? c.mWidth : -7, width);
        EXPECT_EQ(c.mOk ? c.mHeight : -7, height);
        // Limits the total read: one header block plus one small probe for each further read.
        // Three reads may take at most kImageHeaderBytes + 2 * kJpegSegmentProbeBytes, so skipped
        // payloads cannot be read through.
        EXPECT_LE(reader.mTotal, kImageHeaderBytes + kJpegSegmentProbeBytes * (reader.mReads - 1));
    }
}

TEST(ImageFileHeader, FilesTooShortMissingOrNotRegularAreRefused)
{
    const std::string folder = uitest::FixtureFolder();
    // The stream is a temporary that closes at the end of its statement, so the file is complete
    // before its path is returned.
    const auto write = [&](const std::string& inName, const Bytes& inBytes) {
        std::ofstream(folder + inName, std::ios::binary).write(reinterpret_cast<const char*>(inBytes.data()),
                                                               static_cast<std::streamsize>(inBytes.size()));
        return folder + inName;
    };
    Bytes png23 = PngHeader(4, 4);
    png23.pop_back();
    int width = -1;
    int height = -1;
    EXPECT_FALSE(NorvaneImageManager::GetImageFileSize(write("short.png", png23), width, height));
    EXPECT_FALSE(NorvaneImageManager::GetImageFileSize(folder + "absent.png", width, height));
    // The folder exists but is not a regular file, so a test for existence alone would not be
    // enough to refuse it.
    EXPECT_FALSE(NorvaneImageManager::GetImageFileSize(folder, width, height));
    // Still the starting value after three refusals, so a failed call leaves the width untouched.
    EXPECT_EQ(-1, width);
    EXPECT_TRUE(NorvaneImageManager::GetImageFileSize(write("app0.jpg", Jpeg({{0xe0, 14}, {0xc0, 15}}, 12, 34)),
                                                      width, height));
    EXPECT_EQ(12, width);
    EXPECT_EQ(34, height);
    EXPECT_TRUE(NorvaneImageManager::GetImageFileSize(folder + "bg.png", width, height));
    EXPECT_EQ(200, width);
    EXPECT_EQ(50, height);
}

// A resources folder of its own: skins "dark" and "light" and sizes "x1" and "x2" of a knob (a
// different pixel size in each), a knob strip per skin and a plain image.
class ImageCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        uitest::EnsureJuceGui();
        // mkdtemp replaces the X's in place, so this has to be a writable array. The unique name
        // also keeps paths apart between tests, which matters because
        // DecodedImageCache::GetInstance is shared and looked up by full path.
        char pattern[] = "/tmp/brisquel-images-XXXXXX";
        mFolder = std::string(::mkdtemp(pattern)) + "/";
        Png("bitmap/dark/knob.png", 10, 10);
        Png("bitmap/light/knob.png", 20, 20);
        Png("bitmap/x1/pad.png", 3, 3);
        Png("bitmap/x2/pad.png", 6, 6);
        Png("plain.png", 5, 5);
        // The width encodes both skin and frame: dark frames are 1, 2 and 3 pixels wide, light
        // ones 11, 12 and 13. A width of 12 can only be light frame 1.
        for (int frame = 0; frame <= 2; ++frame)
        {
            Png("bitmap/dark/strip" + std::to_string(frame) + ".png", 1 + frame, 1);
            Png("bitmap/light/strip" + std::to_string(frame) + ".png", 11 + frame, 1);
        }
        Png("single.png", 7, 7);
        Png("single2.png", 8, 8);
        Norvane::Resources::GetInstance()->SetResourcesFolder(mFolder);
        // Drops whatever manager an earlier test left, with its skin, size and loaded images, once
        // the new folder is set. Any test that destroys the manager again must also fetch mImages
        // again, or the pointer dangles.
        NorvaneImageManager::DestroyInstance();
        mImages = NorvaneImageManager::GetInstance();
    }
    void TearDown() override
    {
        // The manager goes before the folder, so it is no longer there to use the files being
        // removed.
        NorvaneImageManager::DestroyInstance();
        std::filesystem::remove_all(mFolder);
        uitest::FixtureFolder();
    }
    void Png(const std::string& inName, int inWidth, int inHeight)
    {
        std::filesystem::create_directories(std::filesystem::path(mFolder + inName).parent_path());
        juce::Image image(juce::Image::ARGB, inWidth, inHeight, true);
        image.clear(image.getBounds(), juce::Colours::red);
        juce::File file(mFolder + inName);
        // juce::FileOutputStream appends to an existing file, so without this a second call for
        // the same name would leave the old image at the front. Tests rely on overwriting, as when
        // plain.png grows from 5 to 9 pixels.
        file.deleteFile();
        juce::FileOutputStream stream(file);
        juce::PNGImageFormat().writeImageToStream(image, stream);
    }
    void Svg(const std::string& inName)
    {
        std::filesystem::create_directories(std::filesystem::path(mFolder + inName).parent_path());
        std::ofstream(mFolder + inName) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\">"
                                           "<rect width=\"4\" height=\"4\" fill=\"#000000\"/></svg>";
    }
    // Forces a load and then fetches the result, which is null when loading failed. Tests that
    // check whether a change reloads by itself call GetLoadedImage directly instead.
    juce::Image* Loaded(const std::string& inKey)
    {
        mImages->ReloadImage(inKey);
        return mImages->GetLoadedImage(inKey);
    }

    // Ends with a slash, so names are appended to it directly.
    std::string mFolder;
    NorvaneImageManager* mImages = nullptr;
};

TEST_F(ImageCacheTest, PlaceholdersExpandWhileTheKeyKeepsThem)
{
    mImages->SetSkin("dark");
    std::string key;
    ASSERT_TRUE(mImages->ResolveImagePath("bitmap/__SKIN__/knob.png", key, false, true));
    EXPECT_EQ(mFolder + "bitmap/__SKIN__/knob.png", key);
    EXPECT_EQ(mFolder + "bitmap/dark/knob.png", mImages->GetFullPath(key));
    ASSERT_NE(nullptr, Loaded(key));
    EXPECT_EQ(10, Loaded(key)->getWidth());

    // A new manager has no skin or size set, so the placeholder expands to nothing and leaves the
    // double slash. The path also comes back without the resources folder, as no such file exists.
    NorvaneImageManager::DestroyInstance();
    mImages = NorvaneImageManager::GetInstance();
    EXPECT_EQ("bitmap//nothing.png", mImages->GetFullPath("bitmap/__SKIN__/nothing.png"));
    mImages->SetSizeVariant("x2");
    EXPECT_EQ("x2", mImages->GetFullPath("__SIZE__"));
    EXPECT_FALSE(mImages->ResolveImagePath("bitmap/__SKIN__/knob.png", key, false, false));
}

// During an editor's build, where an image was found, its full path and its header size are read
// from the disk once; turned off, they are forgotten and the next build reads the files as they are.
// Names are remembered expanded: a skin change finds the new skin's files.
TEST_F(ImageCacheTest, FileLookupsAreRememberedDuringABuildAndForgottenAfter)
{
    mImages->SetSkin("dark");
    mImages->SetRememberFileLookups(true);
    // Takes the same two steps as a build: name to key, then full path to header size. The width
    // is zeroed first so that a failed call cannot pass with the previous call's value.
    const auto sizeOf = [&](const std::string& inName, int& outWidth) {
        std::string key;
        int height = 0;
        outWidth = 0;
        return mImages->ResolveImagePath(inName, key, false, false) &&
               mImages->GetRememberedImageFileSize(mImages->GetFullPath(key), outWidth, height);
    };
    int width = 0;
    ASSERT_TRUE(sizeOf("plain.png", width));
    EXPECT_EQ(5, width);
    ASSERT_TRUE(sizeOf("bitmap/__SKIN__/knob.png", width));
    EXPECT_EQ(10, width);
    ASSERT_TRUE(sizeOf("single.png", width));

    // Changes the disk without telling the manager: one file gets a new size and another
    // disappears. The old answers, 5 and 7, can then only come from memory.
    Png("plain.png", 9, 9);
    std::filesystem::remove(mFolder + "single.png");
    EXPECT_TRUE(sizeOf("plain.png", width));
    EXPECT_EQ(5, width);
    EXPECT_TRUE(sizeOf("single.png", width));
    EXPECT_EQ(7, width);
    // Remembering is still on. Had the lookup been stored under the name with its placeholder,
    // this would return dark's 10 instead of light's 20.
    mImages->SetSkin("light");
    EXPECT_TRUE(sizeOf("bitmap/__SKIN__/knob.png", width));
    EXPECT_EQ(20, width);

    mImages->SetRememberFileLookups(false);
    EXPECT_TRUE(sizeOf("plain.png", width));
    EXPECT_EQ(9, width);
    EXPECT_FALSE(sizeOf("single.png", width));
}

TEST_F(ImageCacheTest, OnlyPlaceholderKeysReloadOnASkinOrSizeChange)
{
    mImages->SetSkin("dark");
    mImages->SetSizeVariant("x1");
    const std::string knob = mFolder + "bitmap/__SKIN__/knob.png";
    const std::string pad = mFolder + "bitmap/__SIZE__/pad.png";
    const std::string plain = mFolder + "plain.png";
    // Kept to compare addresses later: an unchanged pointer means the image was not replaced.
    // knobBefore is compared only before the skin really changes, since the reload may free what
    // it points to.
    juce::Image* plainBefore = Loaded(plain);
    juce::Image* knobBefore = Loaded(knob);
    ASSERT_EQ(3, Loaded(pad)->getWidth());
    const std::string strip = mFolder + "bitmap/__SKIN__/strip.png";
    mImages->ReloadImageStrip(strip);
    EXPECT_EQ(2, mImages->GetImageFromStrip(strip, 1).getWidth());

    mImages->SetSkin("dark");
    EXPECT_EQ(knobBefore, mImages->GetLoadedImage(knob)) << "the same skin reloads nothing";

    mImages->SetSkin("light");
    // Read without a reload request, so the skin change itself must have replaced the image. The
    // strip below is checked the same way: frame 1 goes from 2 to 12 pixels.
    EXPECT_EQ(20, mImages->GetLoadedImage(knob)->getWidth());
    EXPECT_EQ(plainBefore, mImages->GetLoadedImage(plain));
    EXPECT_EQ(5, plainBefore->getWidth());
    EXPECT_EQ(12, mImages->GetImageFromStrip(strip, 1).getWidth());

    // Here the pad goes from 3 to 6 pixels, while the plain image keeps its address through both
    // changes.
    mImages->SetSizeVariant("x2");
    EXPECT_EQ(6, mImages->GetLoadedImage(pad)->getWidth());
    EXPECT_EQ(plainBefore, mImages->GetLoadedImage(plain));
    EXPECT_GT(mImages->GetTotalLoadTimeUs(), 0u);
}

TEST_F(ImageCacheTest, AnImageThatFailsToLoadIsNotReadAgainAtEveryPaint)
{
    std::ofstream(mFolder + "broken.png") << "not an image at all, but long enough to pass for a header";
    Norvane::JuceNorvaneLib::DeclarativeUI::SmartComponent component("c");
    // An empty component would give an empty snapshot without painting, and no load would be
    // attempted.
    component.setSize(20, 20);
    ASSERT_TRUE(component.AddImage("bg-image", "broken.png", false));
    LogCapture log("gui info\n");
    // Counts load attempts by the text of the log message, so rewording that message makes the
    // counts below fail.
    const auto loads = [&log] {
        int count = 0;
        for (const std::string& message : log.mMessages)
            count += message.find("Load image from file") != std::string::npos ? 1 : 0;
        return count;
    };
    for (int paint = 0; paint < 3; ++paint)
        component.createComponentSnapshot(component.getLocalBounds());
    EXPECT_EQ(nullptr, component.GetImageByKey("bg-image"));
    EXPECT_EQ(1, loads());

    // The failure stays until the key is reloaded, which then finds the mended file.
    Png("broken.png", 4, 4);
    // The good file is already on disk, but the remembered failure still answers.
    EXPECT_EQ(nullptr, component.GetImageByKey("bg-image"));
    mImages->ReloadImage(component.GetImagePath("bg-image"));
    ASSERT_NE(nullptr, component.GetImageByKey("bg-image"));
    EXPECT_EQ(4, component.GetImageByKey("bg-image")->getWidth());
    EXPECT_EQ(2, loads());
}

TEST_F(ImageCacheTest, StripsFindTheFirstFrameAndNumberFramesBeforeTheExtension)
{
    mImages->SetSkin("dark");
    std::string key;
    ASSERT_TRUE(mImages->ResolveImagePath("bitmap/__SKIN__/strip.png", key, true, true));
    EXPECT_EQ(mFolder + "bitmap/__SKIN__/strip.png", key);
    // Frame 2 of the dark strip is 3 pixels wide. Frame 7 has no file and gives a null image
    // instead of an error.
    EXPECT_EQ(3, mImages->GetImageFromStrip(key, 2).getWidth()) << "registered on first use";
    EXPECT_TRUE(mImages->GetImageFromStrip(key, 7).isNull());

    std::string single;
    ASSERT_TRUE(mImages->ResolveImagePath("single.png", single, true, true)) << "no single1.png: the name itself";
    EXPECT_EQ(mFolder + "single.png", single);
    // The key is the bare name, yet frame 2 still maps to single2.png, which is 8 pixels wide.
    EXPECT_EQ(8, mImages->GetImageFromStrip(single, 2).getWidth());
    EXPECT_EQ("knob12.png", NorvaneImageManager::GetStripFramePath("knob.png", 12));
    // The dot belongs to the folder, not to an extension, so the number goes at the end.
    EXPECT_EQ("a.b/knob3", NorvaneImageManager::GetStripFramePath("a.b/knob", 3));
}

TEST_F(ImageCacheTest, AMissingDrawableIsTriedAgainAfterASkinOrSizeChange)
{
    mImages->SetSkin("dark");
    Svg("bitmap/dark/icon.svg");
    juce::Drawable* loaded = mImages->GetDrawable("bitmap/__SKIN__/icon.svg");
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(nullptr, mImages->GetDrawable("late.svg"));
    Svg("late.svg");
    EXPECT_EQ(nullptr, mImages->GetDrawable("late.svg")) << "cached as missing until the skin changes";

    mImages->SetSkin("light");
    EXPECT_NE(nullptr, mImages->GetDrawable("late.svg"));
    // There is no icon.svg in the light folder, so looking the file up again would fail; the same
    // pointer shows that only missing entries were forgotten.
    EXPECT_EQ(loaded, mImages->GetDrawable("bitmap/__SKIN__/icon.svg")) << "a loaded drawable keeps its file";

    EXPECT_EQ(nullptr, mImages->GetDrawable("later.svg"));
    Svg("later.svg");
    mImages->SetSizeVariant("x2");
    EXPECT_NE(nullptr, mImages->GetDrawable("later.svg"));
}

// A resolved path is decoded ahead into the decoded-image cache, once; strips, drawings and broken
// files are left to the paint, and a manager that goes with files waiting does not wait for them.
// JUCE's own image cache stays empty: its timer would wake the process while an editor is open.
TEST_F(ImageCacheTest, ResolvedImagesAreDecodedAheadIntoTheCacheOnce)
{
    mImages->SetSkin("dark");
    std::string key;
    ASSERT_TRUE(mImages->ResolveImagePath("bitmap/__SKIN__/knob.png", key, false, true));
    ASSERT_NE(nullptr, mImages->GetPrefetch());
    ASSERT_TRUE(mImages->ResolveImagePath("plain.png", key, false, true));
    ASSERT_TRUE(mImages->ResolveImagePath("plain.png", key, false, true));
    ASSERT_TRUE(mImages->ResolveImagePath("bitmap/__SKIN__/strip.png", key, true, true));
    Svg("drawing.svg");
    ASSERT_TRUE(mImages->ResolveImagePath("drawing.svg", key, false, true));
    std::ofstream(mFolder + "broken.png") << "not an image at all, but long enough to pass for a header";
    ASSERT_TRUE(mImages->ResolveImagePath("broken.png", key, false, true));
    // Decoding runs apart from this thread, so the count and the cache contents are settled only
    // after this wait.
    mImages->GetPrefetch()->WaitUntilIdle();
    // Two from six resolved names: knob.png and plain.png, the latter resolved twice but decoded
    // once. The strip, the drawing and the broken file add nothing.
    EXPECT_EQ(mImages->GetPrefetch()->GetDecodedCount(), 2u);
    DecodedImageCache& cache = DecodedImageCache::GetInstance();
    const juce::Image knob = cache.Find(mFolder + "bitmap/dark/knob.png");
    EXPECT_EQ(knob.getWidth(), 10);
    EXPECT_EQ(cache.Find(mFolder + "plain.png").getWidth(), 5);
    EXPECT_FALSE(cache.Find(mFolder + "bitmap/dark/strip1.png").isValid());
    // Loading finds the decoded image.
    ASSERT_NE(nullptr, Loaded(mFolder + "bitmap/__SKIN__/knob.png"));
    // The same pixel data object, not just equal pixels, so loading shared the decoded image
    // rather than decoding the file again.
    EXPECT_TRUE(Loaded(mFolder + "bitmap/__SKIN__/knob.png")->getPixelData() == knob.getPixelData());
    for (const char* name : {"bitmap/dark/knob.png", "plain.png"})
        EXPECT_FALSE(juce::ImageCache::getFromHashCode(juce::File(mFolder + name).hashCode64()).isValid()) << name;

    // Queues forty files and destroys the manager without waiting for idle, so some may still be
    // pending. There is no expectation after it: the test passes by getting through the
    // destruction without hanging or crashing.
    for (int i = 0; i < 40; ++i)
    {
        const std::string name = "many" + std::to_string(i) + ".png";
        Png(name, 64, 64);
        ASSERT_TRUE(mImages->ResolveImagePath(name, key, false, true));
    }
    NorvaneImageManager::DestroyInstance();
    mImages = NorvaneImageManager::GetInstance();
}

// Nothing runs on a clock: an image only the cache holds goes at the first use of the cache once it
// was not used for kUnusedMs, one held elsewhere stays, and ReleaseUnused lets go at once.
TEST_F(ImageCacheTest, DecodedImagesNobodyHoldsGoWhenTheCacheIsNextUsed)
{
    // This is 256 ms before the 32-bit wrap. Unsigned subtraction still gives the right age across
    // it: from 0xffffff00 to 0x00000100 is 512 ms. The cache's clock refers to this variable, so
    // it is declared first and outlives the cache.
    uint32_t now = 0xffffff00u; // the millisecond counter wraps meanwhile
    DecodedImageCache cache([&now] { return now; });
    const std::string knob = mFolder + "bitmap/dark/knob.png";
    const std::string plain = mFolder + "plain.png";
    juce::Image held = cache.GetFromFile(knob);
    ASSERT_EQ(held.getWidth(), 10);
    EXPECT_TRUE(cache.GetFromFile(knob).getPixelData() == held.getPixelData()) << "decoded once";
    // The returned image is a temporary, so from here on only the cache holds plain.png, while the
    // variable above keeps knob.png in use.
    EXPECT_EQ(cache.GetFromFile(plain).getWidth(), 5);
    EXPECT_FALSE(cache.GetFromFile("plain.png").isValid()) << "relative paths are refused";

    now += DecodedImageCache::kUnusedMs - 1;
    // Looking up a name that is not there counts as using the cache, which triggers the clean-up
    // without renewing either entry.
    EXPECT_FALSE(cache.Find(mFolder + "none.png").isValid());
    EXPECT_EQ(cache.GetCount(), 2u) << "not unused for long enough";
    // The age of plain.png is now 2 * kUnusedMs - 1, past the limit. The knob is just as old, and
    // only the outside reference keeps it.
    now += DecodedImageCache::kUnusedMs;
    EXPECT_FALSE(cache.Find(mFolder + "none.png").isValid());
    EXPECT_EQ(cache.GetCount(), 1u);
    EXPECT_TRUE(cache.Find(knob).getPixelData() == held.getPixelData()) << "held elsewhere, so in use";

    // Drops the last outside reference. The clock does not move, so the release that follows does
    // not depend on age.
    held = juce::Image();
    cache.ReleaseUnused();
    EXPECT_EQ(cache.GetCount(), 0u);
}

// An image drawn through OpenGL has JUCE's texture list listening to it, which only the message
// thread may change: a look-up on a decoding thread frees no image, the message thread's next one
// does.
TEST_F(ImageCacheTest, ImagesNobodyHoldsAreFreedOnTheMessageThreadOnly)
{
    struct DeletionThread : juce::ImagePixelData::Listener
    {
        void imageDataChanged(juce::ImagePixelData*) override {}
        void imageDataBeingDeleted(juce::ImagePixelData*) override
        {
            mDeleted = true;
            mOnMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        }
        // Atomic because the callback runs on whichever thread frees the image, and that may be
        // the decoding thread.
        std::atomic<bool> mDeleted{false};
        std::atomic<bool> mOnMessageThread{false};
    };
    uint32_t now = 1000;
    DecodedImageCache cache([&now] { return now; });
    const std::string knob = mFolder + "bitmap/dark/knob.png";
    const std::string plain = mFolder + "plain.png";
    DeletionThread deletion;
    {
        // This inner scope ends the outside reference, leaving the cache as the only holder, with
        // the listener still attached to report the deletion.
        juce::Image drawn = cache.GetFromFile(knob);
        ASSERT_TRUE(drawn.isValid());
        drawn.getPixelData()->listeners.add(&deletion);
    }
    now += 2 * DecodedImageCache::kUnusedMs;
    // The knob is past its limit when this look-up runs, so a clean-up that ignored the calling
    // thread would free it here. The join comes before the checks so that they see the finished
    // result.
    std::thread decoding([&] { EXPECT_TRUE(cache.GetFromFile(plain).isValid()); });
    decoding.join();
    EXPECT_FALSE(deletion.mDeleted) << "freed on the decoding thread";
    // The expired knob is still counted beside the new plain image, so it was kept in the cache
    // and not merely set aside.
    EXPECT_EQ(cache.GetCount(), 2u);
    now += 2 * DecodedImageCache::kUnusedMs;
    // The same kind of look-up, now on the message thread, is what finally frees the image.
    EXPECT_FALSE(cache.Find(mFolder + "none.png").isValid());
    EXPECT_TRUE(deletion.mDeleted);
    EXPECT_TRUE(deletion.mOnMessageThread);
}

TEST_F(ImageCacheTest, ThePathCaseCheckWalksSlashPathsAndRemembersWhatPassed)
{
    Png("Folder/pic.png", 2, 2);
    const std::string good = mFolder + "Folder/pic.png";
    const std::string wrong = mFolder + "folder/pic.png";
    EXPECT_NO_THROW(mImages->CheckPathCase(good));
    try
    {
        mImages->CheckPathCase(wrong);
        FAIL() << "a wrong case passed";
    }
    catch (const Norvane::CException& e)
    {
        // The message must name the folder as it is spelled on disk, not just report that the path
        // was not found.
        EXPECT_NE(std::string::npos,
                  std::string(e.what()).find("Path " + wrong + " doesn't have the right case: expected Folder"))
            << e.what();
    }
    EXPECT_THROW(mImages->CheckPathCase(mFolder + "Folder/none.png"), Norvane::CException);
    // The "." and ".." parts are followed rather than compared with directory entries.
    EXPECT_NO_THROW(mImages->CheckPathCase(mFolder + "Folder/./../Folder/pic.png"));

    // A path that passed is not walked again until the check is switched off.
    std::filesystem::rename(mFolder + "Folder", mFolder + "FOLDER");
    // The stored spelling no longer matches the disk, so passing here shows that the earlier
    // result was reused. Switching the check off and on below clears it, and the same path then
    // fails.
    EXPECT_NO_THROW(mImages->CheckPathCase(good));
    mImages->SetCheckPathCase(false);
    mImages->SetCheckPathCase(true);
    EXPECT_THROW(mImages->CheckPathCase(good), Norvane::CException);

    std::string key;
    EXPECT_TRUE(mImages->ResolveImagePath("plain.png", key, false, true)) << "resolving runs the check";
}

TEST_F(ImageCacheTest, PredefinedIconsShareTheirCachedImage)
{
    Svg("bitmap/predefined/Save.svg");
    // Save.svg is the only predefined icon written here. Numbers 6 and 7 share it and must return
    // the same image object, not two copies.
    juce::Image* save = mImages->GetImage(6);
    ASSERT_NE(nullptr, save);
    EXPECT_EQ(save, mImages->GetImage(7));
    // 19 is the last number with a path. From 20 the path is empty and the image null, so callers
    // must be ready for a null pointer.
    EXPECT_EQ("bitmap/predefined/Help.svg", mImages->GetPredefinedImagePath(19));
    EXPECT_EQ("", mImages->GetPredefinedImagePath(20));
    EXPECT_EQ(nullptr, mImages->GetImage(20));
    EXPECT_EQ(nullptr, mImages->GetImage(0)) << "a missing file leaves the key empty";
}

TEST(ImageCacheHelpers, SvgPathsAndTransparency)
{
    // The match is case-sensitive and looks at the end of the whole path, so "a.SVG" and a folder
    // named "dir.svg" do not count.
    for (const auto& [path, svg] : std::vector<std::pair<std::string, bool>>{
             {"a.svg", true}, {"a.SVG", false}, {"", false}, {"dir.svg/icon", false}, {"a.png", false}})
        EXPECT_EQ(svg, NorvaneImageManager::IsSvgPath(path)) << path;
    uitest::EnsureJuceGui();
    juce::Image image(juce::Image::ARGB, 3, 3, true);
    // A null image has no pixels and counts as transparent, so callers need no separate check for
    // it.
    EXPECT_TRUE(IsImageFullyTransparent(juce::Image()));
    EXPECT_TRUE(IsImageFullyTransparent(image));
    // One faint black pixel out of nine is enough. Its colour channels are zero like those of the
    // empty pixels, so only the alpha tells it apart.
    image.setPixelAt(2, 1, juce::Colours::black.withAlpha(0.1f));
    EXPECT_FALSE(IsImageFullyTransparent(image));
}

} // namespace
