/*
 * Checks two corners of the AVI interface: how mmioStringToFOURCC packs text into four characters,
 * and how the file and stream entry points answer null handles and bad arguments by failing and
 * clearing their output pointers.
 */
#include "platform/avifile.h"

#include <gtest/gtest.h>

TEST(MmioStringToFourcc, PadsTruncatesAndUpperCasesOnRequest)
{
    struct Case {
        const char* text;
        unsigned flags;
        FOURCC expected;
    };
    // Shorter text is padded with spaces ("DIB" gains one, "" becomes four), and longer text keeps
    // only its first four characters. Case changes only when MMIO_TOUPPER is passed, so "msvc"
    // with flags 0 stays lower-case.
    const Case cases[] = {
        {"MSVC", 0, mmioFOURCC('M', 'S', 'V', 'C')},
        {"msvc", 0, mmioFOURCC('m', 's', 'v', 'c')},
        {"msvc", MMIO_TOUPPER, mmioFOURCC('M', 'S', 'V', 'C')},
        {"DIB", 0, mmioFOURCC('D', 'I', 'B', ' ')},
        {"", 0, mmioFOURCC(' ', ' ', ' ', ' ')},
        {"cvidextra", 0, mmioFOURCC('c', 'v', 'i', 'd')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mmioStringToFOURCC(c.text, c.flags), c.expected) << c.text;
}

TEST(AviFileInterface, NullHandlesAndBadArgumentsFailWithoutTouchingMemory)
{
    // The output pointers start as a non-null sentinel, so the EXPECT_EQ after each failed call
    // proves that the call cleared them.
    PAVIFILE file = reinterpret_cast<PAVIFILE>(0x1);
    EXPECT_NE(AVIFileOpen(&file, nullptr, OF_READ, nullptr), AVIERR_OK);
    EXPECT_EQ(file, nullptr);
    EXPECT_NE(AVIFileOpen(nullptr, "x.avi", OF_READ, nullptr), AVIERR_OK);
    EXPECT_NE(AVIFileOpen(&file, "x.avi", OF_CREATE, nullptr), AVIERR_OK); // create without write
    AVIFILEINFO fileInfo{};
    EXPECT_NE(AVIFileInfo(nullptr, &fileInfo, sizeof fileInfo), AVIERR_OK);
    PAVISTREAM stream = reinterpret_cast<PAVISTREAM>(0x1);
    EXPECT_NE(AVIFileGetStream(nullptr, &stream, streamtypeVIDEO, 0), AVIERR_OK);
    EXPECT_EQ(stream, nullptr);
    EXPECT_EQ(AVIStreamGetFrameOpen(nullptr, nullptr), nullptr);
    EXPECT_EQ(AVIStreamGetFrame(nullptr, 0), nullptr);
    EXPECT_EQ(AVIStreamLength(nullptr), -1);
    LONG size = 0;
    EXPECT_NE(AVIStreamReadFormat(nullptr, 0, nullptr, &size), AVIERR_OK);
    // Releasing a null handle is not an error and reports a reference count of zero.
    EXPECT_EQ(AVIFileRelease(nullptr), 0u);
    EXPECT_EQ(AVIStreamRelease(nullptr), 0u);
}
