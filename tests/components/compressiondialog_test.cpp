// The compression dialog on the offscreen platform: what it offers for a movie's frames, what it
// writes into the option records on OK and leaves on Cancel, where it starts from, whether the
// settings it enables are the ones each compressor really uses, and the whole way from
// AVISaveOptions through the installed chooser to a movie that AVISaveV writes.

#include "components/abitbtn.h"
#include "components/aspinedit.h"
#include "components/compressiondialog.h"
#include "components/mrcheckbox.h"
#include "platform/avi/videoencoder.h"
#include "platform/avifile.h"
#include "platform/compressionchooser.h"
#include "support/dibfixtures.h"
#include "support/savefixtures.h"
#include "support/scratchfolder.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using platform::avi::CompressorEntry;
using testsupport::ScratchFolder;

namespace {

// The reference to a five-char array takes a four-letter string literal together with its
// terminator. constexpr lets the codes be used in set and case initialisers.
constexpr FOURCC fourcc(const char (&text)[5])
{
    return mmioFOURCC(text[0], text[1], text[2], text[3]);
}

// A bit of the caller's own in the flags (Framestead's writer sets it) that the dialog must keep.
constexpr DWORD kCallerFlag = 0x00010000;

// A new AVI file with a video stream of one frame size and, on request, a sound stream. The video
// format is set when `bitCount` is not 0 (as Splicery and Packreel ask); with 0 only the stream's
// frame rectangle tells the size, as when Framestead's writer asks before its first image.
struct NewMovie {
    // The handles stay null when opening or creating fails, and the tests check video or sound for
    // that before use.
    PAVIFILE file = nullptr;
    PAVISTREAM video = nullptr;
    PAVISTREAM sound = nullptr;

    NewMovie(const std::string& path, int width, int height, int bitCount, bool withSound = false)
    {
        if (AVIFileOpen(&file, path.c_str(), OF_CREATE | OF_WRITE, nullptr) != AVIERR_OK)
            return;
        AVISTREAMINFO info{};
        info.fccType = streamtypeVIDEO;
        info.dwScale = 1;
        info.dwRate = 15;
        // The frame rectangle carries the size even when no format is set, which is the case
        // bitCount 0 checks.
        info.rcFrame = RECT{0, 0, static_cast<std::int16_t>(width), static_cast<std::int16_t>(height)};
        AVIFileCreateStream(file, &video, &info);
        if (video != nullptr && bitCount != 0) {
            // Only the format of a test picture is set on the stream. No frame data is written
            // here.
            const auto format = testsupport::makeTestDib(width, height, bitCount, 1, 2).format();
            AVIStreamSetFormat(video, 0, format.data(), static_cast<LONG>(format.size()));
        }
        if (withSound) {
            // PCM, mono, 22050 Hz, 16-bit: 2 bytes a block and 44100 bytes a second. With scale 2
            // and rate 44100 the stream runs 44100 / 2 = 22050 blocks a second, which matches the
            // sound label checked later.
            const WAVEFORMATEX wave{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
            AVISTREAMINFO soundInfo{};
            soundInfo.fccType = streamtypeAUDIO;
            soundInfo.dwScale = wave.nBlockAlign;
            soundInfo.dwRate = wave.nAvgBytesPerSec;
            soundInfo.dwSampleSize = wave.nBlockAlign;
            AVIFileCreateStream(file, &sound, &soundInfo);
            if (sound != nullptr)
                AVIStreamSetFormat(sound, 0, &wave, sizeof wave);
        }
    }
    // The streams are released before the file that holds them.
    ~NewMovie()
    {
        AVIStreamRelease(sound);
        AVIStreamRelease(video);
        AVIFileRelease(file);
    }
    // Copying is deleted, so no two objects release the same handles.
    NewMovie(const NewMovie&) = delete;
    NewMovie& operator=(const NewMovie&) = delete;
};

// Quality 7500 is the starting point. kCallerFlag must come back untouched beside whatever flags
// the dialog adds.
AVICOMPRESSOPTIONS preparedVideoRecord()
{
    AVICOMPRESSOPTIONS record{};
    record.fccType = streamtypeVIDEO;
    record.dwQuality = 7500;
    record.dwFlags = kCallerFlag;
    return record;
}

// Returns -1 when the code is not offered. A setCurrentIndex(-1) would then leave no compressor
// chosen.
int indexOf(const CompressionDialog& dialog, FOURCC code)
{
    for (int i = 0; i < dialog.CompressorBox->count(); ++i)
        if (dialog.compressorAt(i) == code)
            return i;
    return -1;
}

// The combo's model is a QStandardItemModel. The cast lets the tests read each entry's enabled
// state and tooltip.
const QStandardItem* itemAt(const CompressionDialog& dialog, int index)
{
    return static_cast<const QStandardItemModel*>(dialog.CompressorBox->model())->item(index);
}

// Answers the next compression dialog from inside the event loop that shows it: `answer` sets its
// controls and presses a button. Looked for every 10 ms, for up to 10 s.
void answerDialog(std::function<void(CompressionDialog&)> answer, int attemptsLeft = 1000)
{
    // The timer is started before the call that runs the modal dialog, so it fires inside that
    // dialog's own event loop. Each miss schedules a new try: 1000 tries at 10 ms make the 10 s
    // limit.
    QTimer::singleShot(10, [answer, attemptsLeft] {
        auto* dialog = qobject_cast<CompressionDialog*>(QApplication::activeModalWidget());
        if (dialog != nullptr && dialog->isVisible()) {
            answer(*dialog);
            // An answer that left the dialog open would leave the test waiting for ever.
            QTimer::singleShot(5000, [open = QPointer<CompressionDialog>(dialog)] {
                if (open != nullptr && open->isVisible()) {
                    ADD_FAILURE() << "the answer left the compression dialog open";
                    open->reject();
                }
            });
        } else if (attemptsLeft > 0)
            answerDialog(answer, attemptsLeft - 1);
        else
            ADD_FAILURE() << "the compression dialog was not shown";
    });
}

// Members are built before the constructor body and destroyed after the destructor body. So the
// scratch folder and the chooser exist across AVIFileInit and outlive AVIFileExit.
class CompressionDialogTest : public ::testing::Test {
protected:
    CompressionDialogTest() { AVIFileInit(); }
    ~CompressionDialogTest() override { AVIFileExit(); }

    ScratchFolder m_folder;
    CompressionDialogChooser m_chooser;
};

TEST_F(CompressionDialogTest, OffersFullFramesFirstAndTheCompressorsThatTakeTheFrames)
{
    // Video 1's decoders take whole 4 x 4 blocks only, so odd sizes are beyond it (Cinepak codes
    // them padded). The run-length compressor codes palette indices only.
    const std::set<FOURCC> blockCoders{fourcc("MSVC"), fourcc("CRAM")};
    const std::set<FOURCC> palettedOnly{fourcc("MRLE")};
    struct Case {
        const char* name;
        int width;
        int height;
        int bitCount;
        std::set<FOURCC> refused;
        std::set<FOURCC> refusedForDepth;
    };
    // 64 x 48 divides into 4 x 4 blocks and 97 x 61 does not. 24-bit frames also shut out the
    // palette-only compressor. With bitCount 0 no depth is known, so only the size rule can
    // refuse.
    const Case cases[] = {
        {"8-bit 64 x 48", 64, 48, 8, {}, {}},
        {"24-bit 64 x 48", 64, 48, 24, {}, palettedOnly},
        {"8-bit 97 x 61", 97, 61, 8, blockCoders, {}},
        {"24-bit 97 x 61", 97, 61, 24, blockCoders, palettedOnly},
        {"97 x 61 before the format is set", 97, 61, 0, blockCoders, {}},
    };
    // The combo holds full frames at index 0 with code 0, then every table entry in table order.
    // That is why each entry sits one index above its place in the table.
    const auto table = platform::avi::compressorTable();
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        NewMovie movie(m_folder.file("offer.avi"), row.width, row.height, row.bitCount);
        ASSERT_NE(movie.video, nullptr);
        AVICOMPRESSOPTIONS record = preparedVideoRecord();
        PAVISTREAM streams[] = {movie.video};
        AVICOMPRESSOPTIONS* options[] = {&record};
        const CompressionDialog dialog(nullptr, streams, options);

        ASSERT_EQ(dialog.CompressorBox->count(), static_cast<int>(table.size()) + 1);
        EXPECT_EQ(dialog.CompressorBox->itemText(0).toStdString(), "Full Frames (Uncompressed)");
        EXPECT_TRUE(itemAt(dialog, 0)->isEnabled());
        EXPECT_EQ(dialog.compressorAt(0), 0u);
        // A size refusal wins over a depth refusal in the expected tooltip. For 24-bit 97 x 61,
        // for example, MSVC shows the size text and MRLE the depth text.
        const QString refusal = QStringLiteral("Cannot take frames of %1 x %2 pixels.").arg(row.width).arg(row.height);
        for (std::size_t i = 0; i < table.size(); ++i) {
            const int index = static_cast<int>(i) + 1;
            SCOPED_TRACE(dialog.CompressorBox->itemText(index).toStdString());
            EXPECT_EQ(dialog.compressorAt(index), table[i].fourcc);
            const bool refused = row.refused.count(table[i].fourcc) != 0;
            const bool refusedForDepth = row.refusedForDepth.count(table[i].fourcc) != 0;
            EXPECT_EQ(itemAt(dialog, index)->isEnabled(), !refused && !refusedForDepth);
            EXPECT_EQ(itemAt(dialog, index)->toolTip(), refused           ? refusal
                                                        : refusedForDepth ? QStringLiteral("Cannot take 24-bit frames.")
                                                                          : QString());
        }
    }
}

TEST_F(CompressionDialogTest, OkWritesTheChoiceIntoEveryRecord)
{
    struct Case {
        const char* name;
        FOURCC compressor;
        int quality;
        int keyFrameEvery; // 0: box unticked
        int bytesPerSecond;
        AVICOMPRESSOPTIONS expected; // fccHandler, dwKeyFrameEvery, dwQuality, dwBytesPerSecond, dwFlags
    };
    // Every OK result keeps the caller's bit and adds VALID. The key-frame and data-rate flags are
    // added only where the expected rows show them.
    constexpr DWORD valid = kCallerFlag | AVICOMPRESSF_VALID;
    // The rows show that quality is written even for full frames and HuffYUV. Key frames and data
    // rate are written only where the compressor uses them and the box is ticked, and otherwise as
    // 0. Motion JPEG drops 12 but keeps 80000, and Video 1 keeps 5 but drops 80000.
    const Case cases[] = {
        {"full frames", 0, 5000, 10, 40000, {streamtypeVIDEO, 0, 0, 5000, 0, valid, {}, 0, {}, 0, 0}},
        {"MPEG-4 with key frames and data rate",
         fourcc("FMP4"),
         6000,
         12,
         50000,
         {streamtypeVIDEO,
          fourcc("FMP4"),
          12,
          6000,
          50000,
          valid | AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_DATARATE,
          {},
          0,
          {},
          0,
          0}},
        {"MPEG-4 with neither box ticked",
         fourcc("FMP4"),
         8000,
         0,
         0,
         {streamtypeVIDEO, fourcc("FMP4"), 0, 8000, 0, valid, {}, 0, {}, 0, 0}},
        {"Motion JPEG: every frame a key frame",
         fourcc("MJPG"),
         9000,
         12,
         80000,
         {streamtypeVIDEO, fourcc("MJPG"), 0, 9000, 80000, valid | AVICOMPRESSF_DATARATE, {}, 0, {}, 0, 0}},
        {"Video 1: key frames only",
         fourcc("MSVC"),
         7000,
         5,
         80000,
         {streamtypeVIDEO, fourcc("MSVC"), 5, 7000, 0, valid | AVICOMPRESSF_KEYFRAMES, {}, 0, {}, 0, 0}},
        {"HuffYUV: none of them",
         fourcc("HFYU"),
         7000,
         5,
         80000,
         {streamtypeVIDEO, fourcc("HFYU"), 0, 7000, 0, valid, {}, 0, {}, 0, 0}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The movie has a sound stream, so the dialog gets a video record and a sound record
        // together.
        NewMovie movie(m_folder.file("choice.avi"), 64, 48, 24, true);
        ASSERT_NE(movie.sound, nullptr);
        AVICOMPRESSOPTIONS video = preparedVideoRecord();
        // The sound record as Packreel prepares it: every flag but valid, and its own format.
        AVICOMPRESSOPTIONS sound{};
        sound.fccType = streamtypeAUDIO;
        // All bits but VALID are set. After OK the flags must read 0xFFFFFFFF, so the dialog adds
        // VALID to the sound record and changes nothing else in it.
        sound.dwFlags = ~AVICOMPRESSF_VALID;
        sound.dwInterleaveEvery = 5;
        sound.cbFormat = 18;
        sound.lpFormat = std::malloc(sound.cbFormat);
        std::memset(sound.lpFormat, 0x5A, sound.cbFormat);
        // The whole record is copied before the dialog runs, including the lpFormat pointer and
        // cbFormat. That copy is what the memcmp below compares against.
        const AVICOMPRESSOPTIONS soundBefore = sound;
        PAVISTREAM streams[] = {movie.video, movie.sound};
        AVICOMPRESSOPTIONS* options[] = {&video, &sound};

        QString soundText;
        answerDialog([&](CompressionDialog& dialog) {
            dialog.CompressorBox->setCurrentIndex(indexOf(dialog, row.compressor));
            dialog.QualitySpin->setValue(row.quality);
            dialog.KeyFrameCheck->setChecked(row.keyFrameEvery > 0);
            // The spins get values even when their boxes are unticked (3 and 1000). An unticked
            // box must therefore win over its spin's value.
            dialog.KeyFrameSpin->setValue(row.keyFrameEvery > 0 ? row.keyFrameEvery : 3);
            dialog.DataRateCheck->setChecked(row.bytesPerSecond > 0);
            dialog.DataRateSpin->setValue(row.bytesPerSecond > 0 ? row.bytesPerSecond : 1000);
            // The label is read inside the answer because the dialog is gone once choose returns.
            soundText = dialog.AudioLabel->isVisible() ? dialog.AudioLabel->text() : QString();
            QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
        });
        // choose runs the dialog modally. The answer queued just above fills it in and presses OK
        // from inside that loop.
        EXPECT_TRUE(m_chooser.choose(nullptr, 0, streams, options));

        EXPECT_EQ(video.fccType, row.expected.fccType);
        EXPECT_EQ(video.fccHandler, row.expected.fccHandler);
        EXPECT_EQ(video.dwQuality, row.expected.dwQuality);
        EXPECT_EQ(video.dwKeyFrameEvery, row.expected.dwKeyFrameEvery);
        EXPECT_EQ(video.dwBytesPerSecond, row.expected.dwBytesPerSecond);
        EXPECT_EQ(video.dwFlags, row.expected.dwFlags);
        EXPECT_EQ(video.lpFormat, nullptr);

        EXPECT_EQ(soundText.toStdString(), "Sound: 22050 Hz, 16-bit, mono, saved as it is.");
        EXPECT_EQ(sound.dwFlags, 0xFFFFFFFFu);
        // With the flags put back, a byte-wise compare shows every other field unchanged, and the
        // last of the 18 format bytes shows the buffer's content untouched.
        sound.dwFlags = soundBefore.dwFlags;
        EXPECT_EQ(std::memcmp(&sound, &soundBefore, sizeof sound), 0);
        EXPECT_EQ(static_cast<const std::uint8_t*>(sound.lpFormat)[17], 0x5A);
        // Frees the memory the two records point to, including the sound format allocated above.
        AVISaveOptionsFree(2, options);
    }
}

TEST_F(CompressionDialogTest, StartsFromTheRecordAndEnablesWhatTheCompressorUses)
{
    NewMovie movie(m_folder.file("start.avi"), 64, 48, 24);
    AVICOMPRESSOPTIONS record = preparedVideoRecord();
    record.fccHandler = mmioStringToFOURCC("fmp4", 0); // any case names the compressor
    record.dwQuality = 4200;
    record.dwKeyFrameEvery = 7;
    PAVISTREAM streams[] = {movie.video};
    AVICOMPRESSOPTIONS* options[] = {&record};
    CompressionDialog dialog(nullptr, streams, options);
    EXPECT_EQ(dialog.CompressorBox->currentIndex(), indexOf(dialog, fourcc("FMP4")));
    EXPECT_EQ(dialog.QualityBar->value(), 4200);
    EXPECT_EQ(dialog.QualitySpin->value(), 4200);
    EXPECT_TRUE(dialog.KeyFrameCheck->isChecked());
    EXPECT_EQ(dialog.KeyFrameSpin->value(), 7);
    EXPECT_TRUE(dialog.KeyFrameSpin->isEnabled());
    EXPECT_FALSE(dialog.DataRateCheck->isChecked());
    EXPECT_FALSE(dialog.DataRateSpin->isEnabled()); // until its box is ticked
    dialog.DataRateCheck->setChecked(true);
    EXPECT_TRUE(dialog.DataRateSpin->isEnabled());

    // Each setting is open exactly while the chosen compressor uses it.
    for (int index = 0; index < dialog.CompressorBox->count(); ++index) {
        SCOPED_TRACE(dialog.CompressorBox->itemText(index).toStdString());
        dialog.CompressorBox->setCurrentIndex(index);
        const CompressorEntry* entry = platform::avi::findCompressor(dialog.compressorAt(index));
        const CompressorSettings uses = entry != nullptr ? compressorSettings(*entry) : CompressorSettings{};
        EXPECT_EQ(dialog.QualityBar->isEnabled(), uses.quality);
        EXPECT_EQ(dialog.QualitySpin->isEnabled(), uses.quality);
        EXPECT_EQ(dialog.KeyFrameCheck->isEnabled(), uses.keyFrames);
        EXPECT_EQ(dialog.KeyFrameSpin->isEnabled(), uses.keyFrames);
        EXPECT_EQ(dialog.DataRateCheck->isEnabled(), uses.dataRate);
        EXPECT_EQ(dialog.DataRateSpin->isEnabled(), uses.dataRate);
    }

    // A compressor that cannot take the frames, and a quality out of range, give full frames at 7500.
    NewMovie odd(m_folder.file("odd.avi"), 97, 61, 24);
    AVICOMPRESSOPTIONS refused = preparedVideoRecord();
    refused.fccHandler = fourcc("MSVC");
    // 20000 is above the 10000 used elsewhere as best quality, so it is out of range and the
    // dialog starts at 7500 instead.
    refused.dwQuality = 20000;
    PAVISTREAM oddStreams[] = {odd.video};
    AVICOMPRESSOPTIONS* oddOptions[] = {&refused};
    const CompressionDialog fallback(nullptr, oddStreams, oddOptions);
    EXPECT_EQ(fallback.CompressorBox->currentIndex(), 0);
    EXPECT_EQ(fallback.QualityBar->value(), 7500);
    EXPECT_FALSE(fallback.KeyFrameCheck->isChecked());
}

TEST_F(CompressionDialogTest, CancelReturnsFalseAndLeavesTheRecords)
{
    NewMovie movie(m_folder.file("cancel.avi"), 64, 48, 8);
    AVICOMPRESSOPTIONS record = preparedVideoRecord();
    record.fccHandler = fourcc("MSVC");
    const AVICOMPRESSOPTIONS before = record;
    PAVISTREAM streams[] = {movie.video};
    AVICOMPRESSOPTIONS* options[] = {&record};

    // The dialog is left once by its Cancel button and once by the Escape key.
    const std::function<void(CompressionDialog&)> leaves[] = {
        [](CompressionDialog& dialog) { QTest::mouseClick(dialog.CancelBtn, Qt::LeftButton); },
        [](CompressionDialog& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); },
    };
    for (const auto& leave : leaves) {
        answerDialog([&](CompressionDialog& dialog) {
            dialog.CompressorBox->setCurrentIndex(indexOf(dialog, fourcc("FMP4")));
            dialog.QualitySpin->setValue(100);
            dialog.KeyFrameCheck->setChecked(true);
            leave(dialog);
        });
        EXPECT_FALSE(m_chooser.choose(nullptr, 0, streams, options));
        // A byte-wise compare of the whole record shows that none of the choices made before
        // leaving reached it.
        EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
    }
}

// The settings a compressor is said to use must change what it writes, and the others must not:
// twelve frames of a still background with a moving bar, coded twice with one setting changed.
TEST_F(CompressionDialogTest, EnabledSettingsAreTheOnesEachCompressorUses)
{
    constexpr int kWidth = 64;
    constexpr int kHeight = 48;
    constexpr int kFrames = 12;
    // Twelve 64 x 48 frames: a still gradient with an 8-pixel bar that moves 2 pixels a frame.
    // Frame 5, for example, has the bar at x 10 to 17.
    std::vector<std::vector<std::uint8_t>> frames;
    for (int index = 0; index < kFrames; ++index) {
        testsupport::BgrPicture picture(static_cast<std::size_t>(kWidth) * kHeight * 3);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                std::uint8_t* pixel = picture.data() + (static_cast<std::size_t>(y) * kWidth + x) * 3;
                const bool bar = x >= 2 * index && x < 2 * index + 8;
                pixel[0] = static_cast<std::uint8_t>(bar ? 240 : 20 + x * 3);
                pixel[1] = static_cast<std::uint8_t>(bar ? 240 : 30 + y * 3);
                pixel[2] = static_cast<std::uint8_t>(bar ? 240 : 60 + (x + y) * 2);
            }
        frames.push_back(testsupport::packedDibFromPicture(picture, kWidth, kHeight, 24));
    }
    // The same scene in 256 greys, for the compressors that take palette indices only.
    std::array<RGBQUAD, 256> greys{};
    for (int i = 0; i < 256; ++i)
        greys[static_cast<std::size_t>(i)] = RGBQUAD{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i),
                                                     static_cast<std::uint8_t>(i), 0};
    // (x + y) * 2 is at most (63 + 47) * 2 = 220, so the background stays below the bar's grey of
    // 240.
    const auto greyAt = [](int x, int y, int index) { return x >= 2 * index && x < 2 * index + 8 ? 240 : (x + y) * 2; };
    std::vector<std::vector<std::uint8_t>> palettedFrames;
    for (int index = 0; index < kFrames; ++index)
        palettedFrames.push_back(testsupport::packedPalettedDib(kWidth, kHeight, 8, greys, greyAt, index));
    struct Coded {
        std::vector<std::int64_t> keys;
        std::size_t bytes = 0;
    };
    // Codes all twelve frames with one set of options. It returns the positions of the key frames
    // and the total bytes, which are what each setting should change.
    const auto code = [&](FOURCC compressor, DWORD quality, DWORD keyFrameEvery, DWORD bytesPerSecond) {
        AVICOMPRESSOPTIONS options{};
        options.fccType = streamtypeVIDEO;
        options.fccHandler = compressor;
        options.dwQuality = quality;
        options.dwKeyFrameEvery = keyFrameEvery;
        options.dwBytesPerSecond = bytesPerSecond;
        std::unique_ptr<platform::avi::VideoEncoder> encoder;
        Coded coded;
        const std::vector<std::vector<std::uint8_t>>* input = &frames;
        HRESULT opened = platform::avi::VideoEncoder::open(
            options, std::span(frames[0]).first(testsupport::dibBitsOffset(frames[0])), 1, 15, encoder);
        // A compressor that refuses the 24-bit header gets the greyscale paletted frames instead,
        // which is how the palette-only compressor is run.
        if (opened == AVIERR_BADFORMAT) {
            input = &palettedFrames;
            opened = platform::avi::VideoEncoder::open(
                options, std::span(palettedFrames[0]).first(testsupport::dibBitsOffset(palettedFrames[0])), 1, 15,
                encoder);
        }
        if (opened != AVIERR_OK) {
            ADD_FAILURE() << "cannot open the compressor";
            return coded;
        }
        // The header length is taken from the input actually used, because the paletted header
        // carries a 256-entry palette and is longer than the 24-bit one.
        const std::size_t header = testsupport::dibBitsOffset((*input)[0]);
        std::vector<platform::avi::EncodedPacket> packets;
        for (int index = 0; index < kFrames; ++index)
            EXPECT_EQ(encoder->encode(index, std::span((*input)[index]).subspan(header), packets), AVIERR_OK);
        // Drain collects the packets the encoder still holds, so the key list and byte count cover
        // every frame.
        EXPECT_EQ(encoder->drain(packets), AVIERR_OK);
        for (const auto& packet : packets) {
            coded.bytes += packet.bytes.size();
            if (packet.keyFrame)
                coded.keys.push_back(packet.position);
        }
        return coded;
    };

    for (const CompressorEntry& entry : platform::avi::compressorTable()) {
        SCOPED_TRACE(entry.encoder);
        const CompressorSettings uses = compressorSettings(entry);

        // Asking for a key frame every 4 frames must put keys at 0, 4 and 8 and differ from the
        // compressor's own choice. Where key frames are not a setting, both runs must give the
        // same keys.
        const Coded everyFour = code(entry.fourcc, 7500, 4, 0);
        const Coded ownInterval = code(entry.fourcc, 7500, 0, 0);
        if (uses.keyFrames) {
            for (const std::int64_t position : {0, 4, 8})
                EXPECT_NE(std::count(everyFour.keys.begin(), everyFour.keys.end(), position), 0) << position;
            EXPECT_NE(everyFour.keys, ownInterval.keys);
        } else {
            EXPECT_EQ(everyFour.keys, ownInterval.keys);
        }

        // Where quality is a setting, more quality must cost bytes. Otherwise the two sizes must
        // match exactly.
        const Coded low = code(entry.fourcc, 1000, 0, 0);
        const Coded high = code(entry.fourcc, 9000, 0, 0);
        if (uses.quality)
            EXPECT_GT(high.bytes, low.bytes);
        else
            EXPECT_EQ(high.bytes, low.bytes);

        // At the best quality the frames need far more than 400 bytes a second.
        const Coded unlimited = code(entry.fourcc, 10000, 0, 0);
        // At 15 frames a second the twelve frames last 0.8 s, so 400 bytes a second allows about
        // 320 bytes in all. A compressor that honours the rate must come out smaller.
        const Coded limited = code(entry.fourcc, 10000, 0, 400);
        if (uses.dataRate)
            EXPECT_LT(limited.bytes, unlimited.bytes);
        else
            EXPECT_EQ(limited.bytes, unlimited.bytes);
    }
}

// The programs' way: the chooser installed, AVISaveOptions shows the dialog, the user picks Motion
// JPEG, and AVISaveV writes the movie with it.
TEST_F(CompressionDialogTest, AviSaveOptionsShowsTheDialogAndAviSaveVWritesTheChoice)
{
    constexpr int kFrames = 6;
    const std::string source = m_folder.file("source.avi");
    {
        NewMovie movie(source, 64, 48, 24);
        ASSERT_NE(movie.video, nullptr);
        for (int index = 0; index < kFrames; ++index) {
            const auto dib = testsupport::packedDibFromPicture(testsupport::patternPicture(64, 48, index), 64, 48, 24);
            const std::size_t header = testsupport::dibBitsOffset(dib);
            // Only the bits past the header are written, and each frame is marked as a key frame.
            ASSERT_EQ(AVIStreamWrite(movie.video, index, 1, dib.data() + header, static_cast<LONG>(dib.size() - header),
                                     AVIIF_KEYFRAME, nullptr, nullptr),
                      AVIERR_OK);
        }
    }
    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpen(&file, source.c_str(), OF_READ, nullptr), AVIERR_OK);
    PAVISTREAM stream = nullptr;
    ASSERT_EQ(AVIFileGetStream(file, &stream, streamtypeVIDEO, 0), AVIERR_OK);

    // The chooser is installed for as long as this object lives. During that time AVISaveOptions
    // shows the compression dialog.
    const ScopedCompressionChooser installed(m_chooser);
    AVICOMPRESSOPTIONS record{};
    record.fccType = streamtypeVIDEO;
    record.fccHandler = fourcc("MSVC");
    record.dwQuality = 10000;
    PAVISTREAM streams[] = {stream};
    AVICOMPRESSOPTIONS* options[] = {&record};

    // Cancelling first must make AVISaveOptions return 0 and leave the flags without VALID.
    answerDialog([](CompressionDialog& dialog) { QTest::mouseClick(dialog.CancelBtn, Qt::LeftButton); });
    EXPECT_EQ(AVISaveOptions(nullptr, ICMF_CHOOSE_PREVIEW, 1, streams, options), 0);
    EXPECT_EQ(record.dwFlags, 0u);

    std::string shownFirst;
    answerDialog([&](CompressionDialog& dialog) {
        shownFirst = dialog.CompressorBox->currentText().toStdString();
        dialog.CompressorBox->setCurrentIndex(indexOf(dialog, fourcc("MJPG")));
        dialog.QualityBar->setValue(9000);
        QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
    });
    // OK makes AVISaveOptions return 1. The text shown first proves the dialog started from MSVC
    // in the record, and the flags are exactly VALID because the record started with none.
    ASSERT_EQ(AVISaveOptions(nullptr, ICMF_CHOOSE_PREVIEW, 1, streams, options), 1);
    EXPECT_NE(shownFirst.find("(MSVC)"), std::string::npos); // started from the record
    EXPECT_EQ(record.fccHandler, fourcc("MJPG"));
    EXPECT_EQ(record.dwQuality, 9000u);
    EXPECT_EQ(record.dwFlags, AVICOMPRESSF_VALID);

    const std::string saved = m_folder.file("saved.avi");
    // AVISaveV codes the source stream with the chosen options. Only after that are the records
    // freed and the source released.
    EXPECT_EQ(AVISaveV(saved.c_str(), nullptr, nullptr, 1, streams, options), AVIERR_OK);
    AVISaveOptionsFree(1, options);
    AVIStreamRelease(stream);
    AVIFileRelease(file);

    // The saved file is read back by a decoder. It must name Motion JPEG, hold all six frames, and
    // give frame 3 within 30 dB PSNR of its source pattern.
    const auto written = testsupport::decodeVideoFile(saved);
    ASSERT_TRUE(written.opened);
    EXPECT_EQ(written.codecName, "mjpeg");
    EXPECT_EQ(written.codecTag, fourcc("MJPG"));
    ASSERT_EQ(written.frames.size(), std::size_t{kFrames});
    EXPECT_GT(testsupport::psnr(testsupport::patternPicture(64, 48, 3), written.frames[3]), 30.0);
}

} // namespace
