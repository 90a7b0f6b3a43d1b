// Packreel's three operations on real movies and wave files made by the ffmpeg tool, read back
// through FFmpeg: streams, codecs, the video copied frame for frame, the sound kept whole, the
// source never replaced however the new name reaches it, cancel, and the files that cannot be used.

#include "compressor/packjob.h"

#include "platform/compressionchooser.h"
#include "platform/prompter.h"
#include "platform/shellopen.h"
#include "support/savefixtures.h"
#include "support/scratchfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <unistd.h>

using namespace testsupport;

namespace {

// Records each call the job makes on its host, in order, so tests can read back the progress
// panel's show and hide and every gauge percent. setGauge also stands in for the cancel button: it
// sets the job's SaveCancelled flag once a reported percent reaches cancelAtGauge.
class TestHost : public PackHost {
public:
    void showProgress(bool on) override { progressShown.push_back(on); }
    void setGauge(int percent) override
    {
        // The percent is recorded before any cancel, so the gauge list keeps the value that
        // stopped the save.
        gauge.push_back(percent);
        // job stays null until the fixture's constructor links it, and an empty cancelAtGauge
        // never cancels. A value of 0 cancels at the very first report, since every percent is at
        // least 0.
        if (job != nullptr && cancelAtGauge && percent >= *cancelAtGauge)
            job->SaveCancelled = true;
    }
    void processMessages() override {}
    void* ownerWindow() override { return nullptr; }
    // Decides whether the job opens the finished movie; the tests read RecordingOpener::opened to
    // see whether it did.
    bool spawnChecked() override { return spawn; }

    PackJob* job = nullptr;
    std::optional<int> cancelAtGauge; // the cancel button is pressed once the gauge gets there
    bool spawn = true;
    std::vector<bool> progressShown;
    std::vector<int> gauge;
};

// Returns the whole file as bytes. A file that is not there gives an empty vector, since the
// failed stream makes both iterators equal at once.
std::vector<std::uint8_t> readFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates or truncates the file. The tests use it to put an old file under the output name and to
// lay down inputs that cannot be read.
void writeFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
}

bool contains(const std::vector<std::string>& texts, const std::string& text)
{
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

class PackJobTest : public ::testing::Test {
protected:
    // Lets TestHost::setGauge reach the job's SaveCancelled flag.
    PackJobTest() { host.job = &job; }

    // Runs ffmpeg with the given input and codec arguments, followed by the quoted output path. -y
    // overwrites, so a loop can make the same name again. A failure is recorded, but the path is
    // still returned, so later expectations fail on the missing file.
    std::string make(const std::string& name, const std::string& arguments)
    {
        const std::string made = folder.file(name);
        EXPECT_EQ(runCommand("ffmpeg -nostdin -v error -y " + arguments + " '" + made + "'"), 0)
            << "ffmpeg could not make " << name;
        return made;
    }
    // 12 frames of MPEG-4 at 12 a second, with a second of sound when `sound` is not empty.
    std::string movie(const std::string& name, const std::string& sound = {})
    {
        // At 12 frames a second for 1 second, testsrc2 gives the 12 frames that the tests count.
        const std::string video = "-f lavfi -i testsrc2=size=64x48:rate=12:duration=1 ";
        // With sound, a second lavfi input is stored as 16-bit PCM, so later comparisons can be
        // byte for byte.
        return sound.empty() ? make(name, video + "-c:v mpeg4 -q:v 3")
                             : make(name, video + "-f lavfi -i " + sound + " -c:v mpeg4 -q:v 3 -c:a pcm_s16le");
    }

    ScratchFolder folder;
    ScriptedPrompter prompts;
    ScopedPrompter scopedPrompts{prompts};
    RecordingOpener player;
    ScopedShellOpener scopedPlayer{player};
    TestHost host;
    PackJob job{host};
    std::string output = folder.file("new.avi");
};

// The chooser answers MJPG, so the output must decode as mjpeg. The sound bytes must equal the
// source's, which shows the audio is copied and not re-encoded. progressShown being exactly {true,
// false} shows the panel was shown once and hidden once.
TEST_F(PackJobTest, CompressSavesTheVideoThroughTheChosenCompressorAndTheSoundAsItIs)
{
    const std::string source = movie("source.avi", "sine=frequency=440:sample_rate=22050:duration=1");
    ScriptedCompressionChooser::Answer answer;
    answer.fccHandler = mmioFOURCC('M', 'J', 'P', 'G');
    ScriptedCompressionChooser chooser(answer);
    const ScopedCompressionChooser scopedChooser(chooser);
    // Each answer is given to one save dialog in turn; a single answer means the first name
    // offered must be taken.
    prompts.saveAnswers = {output};
    job.Run(PackOperation::Compress, source);

    EXPECT_EQ(job.LastOutcome, PackJob::Outcome::Saved);
    EXPECT_EQ(chooser.timesAsked(), 1);
    ASSERT_EQ(prompts.saveRequests.size(), 1u);
    EXPECT_EQ(prompts.saveRequests[0].title, "Save New Compressed AVI as ...");
    EXPECT_EQ(prompts.saveRequests[0].filter, "Video For Windows (*.AVI)|*.AVI|All Files (*.*)|*.*");
    // The save dialog is asked without its own overwrite question.
    EXPECT_FALSE(prompts.saveRequests[0].promptOverwrite);
    const DecodedVideo video = decodeVideoFile(output);
    EXPECT_EQ(video.codecName, "mjpeg");
    EXPECT_EQ(video.frames.size(), 12u);
    const DecodedAudio sound = readAudioFile(output);
    const DecodedAudio original = readAudioFile(source);
    EXPECT_EQ(sound.codecName, "pcm_s16le");
    EXPECT_EQ(sound.sampleRate, 22050);
    EXPECT_TRUE(sound.bytes == original.bytes) << "every sample kept";
    // spawn defaults to true, so the job must open the saved file exactly once.
    EXPECT_EQ(player.opened, std::vector<std::string>{output});
    EXPECT_EQ(host.progressShown, (std::vector<bool>{true, false}));
    EXPECT_FALSE(host.gauge.empty());
}

// The source movie has no sound, so the open dialog supplies every wave. Checking decoded frames
// and packet positions, not just the codec name, shows the video stream is carried over as it is.
// Each wave is either shorter or longer than the movie.
TEST_F(PackJobTest, MergeCopiesTheVideoAndSavesEveryKindOfWaveWhole)
{
    const std::string source = movie("source.avi");
    const DecodedVideo original = decodeVideoFile(source);
    struct Wave {
        const char* what;
        const char* arguments;
        const char* codec;
        int rate;
        int channels;
    };
    // Sound shorter and longer than the movie's second, at every common sample size.
    const Wave waves[] = {
        {"8-bit mono", "-f lavfi -i sine=sample_rate=11025:duration=0.5 -c:a pcm_u8", "pcm_u8", 11025, 1},
        {"16-bit stereo", "-f lavfi -i sine=sample_rate=44100:duration=2 -ac 2 -c:a pcm_s16le", "pcm_s16le", 44100, 2},
        {"24-bit stereo", "-f lavfi -i sine=sample_rate=48000:duration=1.5 -ac 2 -c:a pcm_s24le", "pcm_s24le", 48000,
         2},
    };
    // Both sound.wav and new.avi are reused on every round; make overwrites the one, and the job's
    // save the other.
    for (const Wave& wave : waves) {
        SCOPED_TRACE(wave.what);
        const std::string sound = make("sound.wav", wave.arguments);
        prompts.openAnswers = {sound};
        prompts.saveAnswers = {output};
        job.Run(PackOperation::MergeSound, source);
        EXPECT_EQ(job.LastOutcome, PackJob::Outcome::Saved);
        ASSERT_EQ(prompts.openRequests.size(), 1u);
        EXPECT_EQ(prompts.openRequests[0].title, "Choose the Wave File ... ");
        EXPECT_EQ(prompts.openRequests[0].filter, "Wave (*.WAV)|*.WAV|Sound From Video (*.AVI)|*.AVI");
        // Titles are compared exactly, and this one's capital "As" differs from the Compress
        // title's "as".
        EXPECT_EQ(prompts.saveRequests.back().title, "Save New Compressed AVI As ...");
        // openRequests is cleared so that index 0 is always this round's request; saveRequests is
        // not cleared, so the last request is read.
        prompts.openRequests.clear();

        const DecodedVideo video = decodeVideoFile(output);
        EXPECT_EQ(video.codecName, "mpeg4") << "the video is not recompressed";
        EXPECT_EQ(video.packetPositions, original.packetPositions);
        ASSERT_EQ(video.frames.size(), original.frames.size());
        for (std::size_t i = 0; i < video.frames.size(); ++i)
            EXPECT_TRUE(video.frames[i] == original.frames[i]) << "frame " << i;
        const DecodedAudio merged = readAudioFile(output);
        const DecodedAudio wanted = readAudioFile(sound);
        EXPECT_EQ(merged.codecName, wave.codec);
        EXPECT_EQ(merged.sampleRate, wave.rate);
        EXPECT_EQ(merged.channels, wave.channels);
        EXPECT_TRUE(merged.bytes == wanted.bytes) << merged.bytes.size() << " bytes against " << wanted.bytes.size();
    }
}

// No open answer is scripted on the first run, so no wave is chosen and the movie's own sound must
// be kept. The FMP4 handler is expected to decode as mpeg4.
TEST_F(PackJobTest, MergeAndCompressKeepsTheMoviesOwnSoundWhenNoWaveIsChosen)
{
    const std::string source = movie("source.avi", "sine=sample_rate=22050:duration=1");
    ScriptedCompressionChooser::Answer answer;
    answer.fccHandler = mmioFOURCC('F', 'M', 'P', '4');
    ScriptedCompressionChooser chooser(answer);
    const ScopedCompressionChooser scopedChooser(chooser);
    prompts.saveAnswers = {output};
    job.Run(PackOperation::MergeSoundAndCompress, source);
    EXPECT_EQ(job.LastOutcome, PackJob::Outcome::Saved);
    EXPECT_EQ(decodeVideoFile(output).codecName, "mpeg4");
    EXPECT_TRUE(readAudioFile(output).bytes == readAudioFile(source).bytes);

    // Another movie's sound, chosen as "Sound From Video": the source itself is allowed.
    prompts.openAnswers = {source};
    prompts.saveAnswers = {output};
    // This time the open dialog names the source itself as the sound source, and the result must
    // still hold the source's exact samples.
    job.Run(PackOperation::MergeSoundAndCompress, source);
    EXPECT_EQ(job.LastOutcome, PackJob::Outcome::Saved);
    EXPECT_TRUE(readAudioFile(output).bytes == readAudioFile(source).bytes);
}

// Four names lead to the source: its own path, a hard link, a symbolic link and a path with a "."
// in it. Each must be refused with a message before the fifth name, a new file, is accepted. The
// same holds for all three operations.
TEST_F(PackJobTest, TheNewFileMustBeAnotherFileHoweverItsNameReachesTheSource)
{
    const std::string source = movie("source.avi", "sine=duration=1");
    const std::vector<std::uint8_t> before = readFileBytes(source);
    const std::string hardLink = folder.file("hard.avi");
    const std::string softLink = folder.file("soft.avi");
    // A hard link is a second directory entry for the same file, so comparing names alone cannot
    // catch it.
    ASSERT_EQ(::link(source.c_str(), hardLink.c_str()), 0);
    std::filesystem::create_symlink(source, softLink);
    const std::string dotted = (folder.path() / "." / "source.avi").string();
    for (const PackOperation operation :
         {PackOperation::Compress, PackOperation::MergeSound, PackOperation::MergeSoundAndCompress}) {
        ScriptedCompressionChooser::Answer answer;
        answer.fccHandler = mmioFOURCC('M', 'J', 'P', 'G');
        ScriptedCompressionChooser chooser(answer);
        const ScopedCompressionChooser scopedChooser(chooser);
        // Cleared on each pass, so the counts below cover only this operation.
        prompts.messages.clear();
        prompts.saveRequests.clear();
        // Only the merge operations ask for a wave; for Compress this answer goes unused, and it
        // is set again on the next pass.
        prompts.openAnswers = {source};
        prompts.saveAnswers = {source, hardLink, softLink, dotted, output};
        job.Run(operation, source);
        EXPECT_EQ(prompts.saveRequests.size(), 5u) << "the dialog comes back until another file is named";
        // There are four refusals, one for each name that reaches the source, and every message
        // names the source path rather than the name typed.
        EXPECT_EQ(std::count(prompts.messages.begin(), prompts.messages.end(), source + " must be save to a new file."),
                  4);
        EXPECT_EQ(job.LastOutcome, PackJob::Outcome::Saved);
        EXPECT_TRUE(readFileBytes(source) == before) << "the source is unchanged";
    }
}

// Cancelled before its first frame, a save leaves the name as it was; later, the new file plays
// up to where it stopped.
TEST_F(PackJobTest, ACancelledSaveLeavesTheOldFileOrAPlayableNewOne)
{
    // Cancelled at the first gauge report, the save must leave the three old bytes in place. The
    // job must also clear SaveCancelled afterwards, or the next run would stop at once.
    const std::string source = movie("source.avi", "sine=duration=1");
    // Three bytes that are not a movie mark the old file.
    writeFileBytes(output, {'o', 'l', 'd'});
    host.cancelAtGauge = 0;
    prompts.openAnswers = {source};
    prompts.saveAnswers = {output};
    job.Run(PackOperation::MergeSound, source);
    EXPECT_EQ(job.LastOutcome, PackJob::Outcome::Cancelled);
    EXPECT_EQ(readFileBytes(output), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    EXPECT_FALSE(job.SaveCancelled) << "the flag is cleared once the save has stopped";

    // 50% of 12 frames is 6, so the partial file holds at least 6 and fewer than all 12 frames,
    // and must decode with no errors.
    host.cancelAtGauge = 50;
    prompts.openAnswers = {source};
    prompts.saveAnswers = {output};
    job.Run(PackOperation::MergeSound, source);
    EXPECT_EQ(job.LastOutcome, PackJob::Outcome::Cancelled);
    const DecodedVideo partial = decodeVideoFile(output);
    EXPECT_GE(partial.frames.size(), 6u);
    EXPECT_LT(partial.frames.size(), 12u);
    EXPECT_EQ(partial.decodeErrors, 0);
    // The single entry after both runs shows the player was not started after the first cancel,
    // but was started after the second, partial save.
    EXPECT_EQ(player.opened, std::vector<std::string>{output}) << "the player shows what was saved";
}

// A wave that cannot be read is reported, but the movie is still saved, without any sound stream.
TEST_F(PackJobTest, FilesThatCannotBeUsedAreReported)
{
    const std::string source = movie("source.avi", "sine=duration=1");
    const std::string damaged = folder.file("damaged.wav");
    // A wave file too short to be read.
    writeFileBytes(damaged, {'R', 'I', 'F', 'F', 0x10, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 0xFF, 0xFF});
    prompts.openAnswers = {damaged};
    prompts.saveAnswers = {output};
    job.Run(PackOperation::MergeSound, source);
    EXPECT_TRUE(contains(prompts.messages, " Unable to Open Wave File " + damaged));
    EXPECT_EQ(job.LastOutcome, PackJob::Outcome::Saved) << "the movie is saved without sound";
    EXPECT_FALSE(readAudioFile(output).opened);
    EXPECT_EQ(decodeVideoFile(output).frames.size(), 12u);

    // A movie with no sound, chosen as the sound source, brings a message; the save answer is
    // scripted again for this run.
    const std::string silent = movie("silent.avi");
    prompts.openAnswers = {silent};
    prompts.saveAnswers = {output};
    job.Run(PackOperation::MergeSound, source);
    EXPECT_TRUE(contains(prompts.messages, silent + " holds no sound: the new movie will have none."));

    // A file that holds only sound cannot be compressed. The run ends with NothingSaved and one
    // message.
    const std::string soundOnly = make("soundonly.avi", "-f lavfi -i sine=duration=0.5 -c:a pcm_s16le");
    // Cleared so the exact comparison covers only this run.
    prompts.messages.clear();
    job.Run(PackOperation::Compress, soundOnly);
    EXPECT_EQ(prompts.messages, std::vector<std::string>{soundOnly + " does not have a video stream."});
    EXPECT_EQ(job.LastOutcome, PackJob::Outcome::NothingSaved);

    // Two bytes under an AVI name cannot be opened, and the failure is reported.
    const std::string notMovie = folder.file("text.avi");
    writeFileBytes(notMovie, {'h', 'i'});
    prompts.messages.clear();
    job.Run(PackOperation::Compress, notMovie);
    EXPECT_EQ(prompts.messages, std::vector<std::string>{" Unable to Open " + notMovie});

    prompts.messages.clear();
    // A missing file brings no message, and the last progress call recorded is a hide.
    job.Run(PackOperation::Compress, folder.file("missing.avi"));
    EXPECT_TRUE(prompts.messages.empty()) << "a file that is not there is passed over";
    EXPECT_EQ(host.progressShown.back(), false);
}

// Opening a source fills both option records with their starting values. The audio format block
// takes its sample rate from the source's 8000 Hz sound. ReleaseAll drops the video and the audio
// format pointer.
TEST_F(PackJobTest, TheOptionRecordsStartAsTheWindowFillsThem)
{
    const std::string source = movie("source.avi", "sine=sample_rate=8000:duration=1");
    ASSERT_TRUE(job.OpenSource(source));
    EXPECT_EQ(job.videoOptions().fccType, streamtypeVIDEO);
    EXPECT_EQ(job.videoOptions().fccHandler, mmioFOURCC('M', 'S', 'V', 'C'));
    EXPECT_EQ(job.videoOptions().dwQuality, 10000u);
    EXPECT_EQ(job.videoOptions().dwFlags, 0u);
    EXPECT_EQ(job.audioOptions().fccType, streamtypeAUDIO);
    EXPECT_EQ(job.audioOptions().dwFlags, 0xFFFFFFF7u);
    EXPECT_EQ(job.audioOptions().dwInterleaveEvery, 5u);
    // At least 16 bytes are required, so that the 16-byte copy below stays inside the block.
    ASSERT_GE(job.audioOptions().cbFormat, 16u);
    ASSERT_NE(job.audioOptions().lpFormat, nullptr);
    WAVEFORMATEX wave{};
    // Only the 16 bytes of WAVEFORMATEX before cbSize are copied, since a plain PCM format may be
    // no longer than that. cbSize stays 0 from the brace initialisation.
    std::memcpy(&wave, job.audioOptions().lpFormat, 16);
    EXPECT_EQ(wave.nSamplesPerSec, 8000u);
    job.ReleaseAll();
    EXPECT_FALSE(job.hasVideo());
    EXPECT_EQ(job.audioOptions().lpFormat, nullptr);
}

} // namespace
