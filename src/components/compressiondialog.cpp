/*
 * Lets the user pick a video compressor and its quality, key-frame and data-rate settings for a
 * set of AVI streams, then writes the choice into the caller's per-stream option records. The
 * constructor builds the controls. fillCompressors lists the uncompressed choice at row 0 and then
 * every table compressor, greying out, with a tool-tip reason, any compressor that cannot take the
 * video streams' frame shapes. startFromRecord loads the first video stream's record, and
 * compressorChanged enables only the settings the chosen compressor uses. m_entries runs parallel
 * to the combo box rows, so a row index finds its fourcc and settings.
 * CompressionDialogChooser::choose runs the dialog modally and calls writeChoice only on OK.
 */
#include "components/compressiondialog.h"

#include "components/abitbtn.h"
#include "components/aspinedit.h"
#include "components/mrcheckbox.h"
#include "platform/avi/compressorprobe.h"
#include "platform/avi/formats.h"
#include "platform/avi/inputfile.h"
#include "platform/avi/videoencoder.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

using platform::avi::CompressorEntry;
using platform::avi::CompressorRefusal;
using platform::avi::FrameShape;

namespace {

constexpr int kDefaultQuality = 7500;          // what the compressors take for a quality out of range
constexpr int kDefaultKeyFrameEvery = 15;      // shown while the record asks for no interval
constexpr int kDefaultBytesPerSecond = 150000; // about a single-speed CD-ROM's rate
constexpr int kLongestKeyFrameEvery = 0x7FFF;  // the encoders take no longer interval

// The frames a compressor would be given for one video stream; a bit count of 0 while a new
// stream has no format yet, and a size of 0 x 0 when not even its frame rectangle is known.
bool isAudioStream(PAVISTREAM stream)
{
    // True only for a non-null stream whose info can be read and reports the audio type; a stream
    // whose info cannot be read counts as video.
    AVISTREAMINFO info{};
    return stream != nullptr && AVIStreamInfo(stream, &info, sizeof info) == AVIERR_OK &&
           info.fccType == streamtypeAUDIO;
}

std::vector<std::uint8_t> readStreamFormat(PAVISTREAM stream)
{
    // Asks once with a null buffer to get the size, then reads into a block of that size. Any
    // error or non-positive size gives an empty block.
    const LONG start = AVIStreamStart(stream);
    LONG size = 0;
    if (AVIStreamReadFormat(stream, start, nullptr, &size) != AVIERR_OK || size <= 0)
        return {};
    std::vector<std::uint8_t> block(static_cast<std::size_t>(size));
    if (AVIStreamReadFormat(stream, start, block.data(), &size) != AVIERR_OK || size <= 0)
        return {};
    // The second read may report fewer bytes than the first, so the block is cut to that size.
    block.resize(static_cast<std::size_t>(size));
    return block;
}

// Why the compressor cannot take the frames of every shape, or nothing when it can.
std::optional<QString> refusal(const CompressorEntry& entry, const std::vector<FrameShape>& shapes)
{
    // The first refused shape decides the message. With no video streams the list is empty, so
    // every compressor is accepted.
    for (const FrameShape& shape : shapes) {
        // Passed to compressorRefusal, which may replace it with the depth it rejects; it is shown
        // only for a Depth refusal.
        int bitCount = 24;
        switch (platform::avi::compressorRefusal(entry, shape, &bitCount)) {
        case CompressorRefusal::None:
            continue;
        case CompressorRefusal::NoEncoder:
            return QStringLiteral("This FFmpeg has no %1 encoder.").arg(QString::fromLatin1(entry.encoder));
        case CompressorRefusal::FrameSize:
            return QStringLiteral("Cannot take frames of %1 x %2 pixels.").arg(shape.width).arg(shape.height);
        case CompressorRefusal::Depth:
            return QStringLiteral("Cannot take %1-bit frames.").arg(bitCount);
        case CompressorRefusal::DoesNotStart:
            return QStringLiteral("The %1 encoder does not start.").arg(QString::fromLatin1(entry.encoder));
        }
    }
    return std::nullopt;
}

QString fourccText(FOURCC fourcc)
{
    QString text;
    // Reads the four bytes lowest first, the order in which a four-character code is spelled;
    // trimming drops padding spaces at either end.
    for (int shift = 0; shift < 32; shift += 8)
        text += QChar::fromLatin1(static_cast<char>(fourcc >> shift));
    return text.trimmed();
}

QString compressorCaption(const CompressorEntry& entry)
{
    // A compressor with its own encoder is not looked up in FFmpeg. The caption comes from the
    // table entry first, then FFmpeg's long name, then the encoder name.
    const AVCodec* codec = entry.ownEncoder ? nullptr : avcodec_find_encoder_by_name(entry.encoder);
    const char* name = entry.caption != nullptr                          ? entry.caption
                       : codec != nullptr && codec->long_name != nullptr ? codec->long_name
                                                                         : entry.encoder;
    return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(name), fourccText(entry.fourcc));
}

QString soundDescription(PAVISTREAM stream)
{
    const auto format = readStreamFormat(stream);
    // Fewer than 16 bytes cannot hold the wave fields up to wBitsPerSample, so the format is not
    // described.
    if (format.size() < 16)
        return QStringLiteral("Sound: saved as it is.");
    WAVEFORMATEX wave{};
    // Copies at most sizeof wave bytes, so a format shorter than WAVEFORMATEX leaves the rest of
    // wave zeroed.
    std::memcpy(&wave, format.data(), std::min(format.size(), sizeof wave));
    const QString channels = wave.nChannels == 1   ? QStringLiteral("mono")
                             : wave.nChannels == 2 ? QStringLiteral("stereo")
                                                   : QStringLiteral("%1 channels").arg(wave.nChannels);
    return QStringLiteral("Sound: %1 Hz, %2-bit, %3, saved as it is.")
        .arg(wave.nSamplesPerSec)
        .arg(wave.wBitsPerSample)
        .arg(channels);
}

} // namespace

CompressorSettings compressorSettings(const CompressorEntry& entry)
{
    // The three flags fill CompressorSettings in its member order.
    return {entry.usesQuality, entry.usesKeyFrames, entry.usesDataRate};
}

CompressionDialog::CompressionDialog(QWidget* parent, std::span<PAVISTREAM> streams,
                                     std::span<AVICOMPRESSOPTIONS*> options)
    : QDialog(parent), m_streams(streams), m_options(options)
{
    setWindowTitle(QStringLiteral("Video Compression"));
    auto* layout = new QGridLayout(this);
    layout->setColumnStretch(1, 1);

    layout->addWidget(new QLabel(QStringLiteral("Compressor:"), this), 0, 0);
    CompressorBox = new QComboBox(this);
    layout->addWidget(CompressorBox, 0, 1, 1, 3);

    QualityLabel = new QLabel(QStringLiteral("Quality:"), this);
    layout->addWidget(QualityLabel, 1, 0);
    QualityBar = new QSlider(Qt::Horizontal, this);
    // The slider and the spin box share the 0..10000 range. The two connections keep them equal,
    // and a setValue that changes nothing emits no signal, so the pair does not loop.
    QualityBar->setRange(0, 10000);
    QualityBar->setSingleStep(100);
    QualityBar->setPageStep(1000);
    layout->addWidget(QualityBar, 1, 1, 1, 2);
    QualitySpin = new QSpinBox(this);
    QualitySpin->setRange(0, 10000);
    QualitySpin->setSingleStep(100);
    layout->addWidget(QualitySpin, 1, 3);
    connect(QualityBar, &QSlider::valueChanged, QualitySpin, &QSpinBox::setValue);
    connect(QualitySpin, &QSpinBox::valueChanged, QualityBar, &QSlider::setValue);

    KeyFrameCheck = new TMRCheckBox(this);
    KeyFrameCheck->setText(QStringLiteral("Key Frame Every"));
    layout->addWidget(KeyFrameCheck, 2, 0);
    KeyFrameSpin = new TASpinEdit(this);
    // TASpinEdit treats a maximum below the minimum as no upper limit, so setting the minimum
    // before the maximum is harmless.
    KeyFrameSpin->setMinValue(1);
    KeyFrameSpin->setMaxValue(kLongestKeyFrameEvery);
    layout->addWidget(KeyFrameSpin, 2, 1);
    layout->addWidget(new QLabel(QStringLiteral("frames"), this), 2, 2, 1, 2);

    DataRateCheck = new TMRCheckBox(this);
    DataRateCheck->setText(QStringLiteral("Data Rate"));
    layout->addWidget(DataRateCheck, 3, 0);
    DataRateSpin = new TASpinEdit(this);
    DataRateSpin->setMinValue(1);
    DataRateSpin->setMaxValue(std::numeric_limits<int>::max());
    DataRateSpin->setIncrement(1000);
    layout->addWidget(DataRateSpin, 3, 1);
    layout->addWidget(new QLabel(QStringLiteral("bytes per second"), this), 3, 2, 1, 2);

    AudioLabel = new QLabel(this);
    layout->addWidget(AudioLabel, 4, 0, 1, 4);
    // Shown only when some stream is audio, and then describes the first audio stream found.
    AudioLabel->hide();
    for (PAVISTREAM stream : m_streams) {
        if (isAudioStream(stream)) {
            AudioLabel->setText(soundDescription(stream));
            AudioLabel->show();
            break;
        }
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    OKBtn = new TABitbtn(this);
    OKBtn->setKind(bkOK);
    buttons->addWidget(OKBtn);
    CancelBtn = new TABitbtn(this);
    CancelBtn->setKind(bkCancel);
    buttons->addWidget(CancelBtn);
    layout->addLayout(buttons, 5, 0, 1, 4);

    // Order matters: the entries must exist before startFromRecord picks an index. The signals are
    // connected afterwards so that loading the record triggers nothing, and compressorChanged is
    // then called once by hand.
    fillCompressors();
    startFromRecord();
    connect(CompressorBox, &QComboBox::currentIndexChanged, this, &CompressionDialog::compressorChanged);
    connect(KeyFrameCheck, &QAbstractButton::toggled, this, &CompressionDialog::compressorChanged);
    connect(DataRateCheck, &QAbstractButton::toggled, this, &CompressionDialog::compressorChanged);
    compressorChanged();
}

void CompressionDialog::fillCompressors()
{
    platform::avi::silenceFfmpegLog(); // the refusals are shown here, not on standard error
    std::vector<FrameShape> shapes;
    // Null and audio streams give no frame shape.
    for (PAVISTREAM stream : m_streams)
        if (stream != nullptr && !isAudioStream(stream))
            shapes.push_back(platform::avi::streamFrameShape(stream));

    auto* model = new QStandardItemModel(CompressorBox);
    model->appendRow(new QStandardItem(QStringLiteral("Full Frames (Uncompressed)")));
    // Row 0, the uncompressed choice, gets a default Entry. One entry is pushed per row, so
    // m_entries[i] matches model row i.
    m_entries.push_back(Entry{});
    for (const CompressorEntry& compressor : platform::avi::compressorTable()) {
        auto* item = new QStandardItem(compressorCaption(compressor));
        if (const auto reason = refusal(compressor, shapes)) {
            // A refused compressor stays in the list but cannot be selected, and its reason shows
            // as the item's tool tip.
            item->setEnabled(false);
            item->setToolTip(*reason);
        }
        model->appendRow(item);
        m_entries.push_back(Entry{compressor.fourcc, compressorSettings(compressor)});
    }
    CompressorBox->setModel(model);
}

void CompressionDialog::startFromRecord()
{
    const AVICOMPRESSOPTIONS* record = nullptr;
    // The first non-null record whose stream is not audio is the starting point, since audio
    // records carry no video settings.
    for (std::size_t i = 0; i < m_options.size() && i < m_streams.size() && record == nullptr; ++i)
        if (m_options[i] != nullptr && !isAudioStream(m_streams[i]))
            record = m_options[i];
    // With no such record, the dialog opens on row 0 with the defaults and both check boxes left
    // as built.
    if (record == nullptr) {
        QualityBar->setValue(kDefaultQuality);
        KeyFrameSpin->setValue(kDefaultKeyFrameEvery);
        DataRateSpin->setValue(kDefaultBytesPerSecond);
        return;
    }

    // The record's compressor when it can take the frames, else full frames.
    int index = 0;
    if (const CompressorEntry* named = platform::avi::findCompressor(record->fccHandler);
        named != nullptr && !platform::avi::isFullFramesFourcc(record->fccHandler)) {
        const auto* model = static_cast<QStandardItemModel*>(CompressorBox->model());
        for (std::size_t i = 1; i < m_entries.size(); ++i)
            if (m_entries[i].fourcc == named->fourcc && model->item(static_cast<int>(i))->isEnabled())
                index = static_cast<int>(i);
    }
    CompressorBox->setCurrentIndex(index);
    // A quality above 10000 lies outside the slider's range and becomes the default, 7500.
    QualityBar->setValue(record->dwQuality <= 10000 ? static_cast<int>(record->dwQuality) : kDefaultQuality);
    KeyFrameCheck->setChecked(record->dwKeyFrameEvery > 0);
    // The spin boxes hold a value even when unchecked, so checking a box offers the record's value
    // or the default. A record interval of 100000 frames shows as 32767.
    KeyFrameSpin->setValue(record->dwKeyFrameEvery > 0
                               ? static_cast<int>(std::min<DWORD>(record->dwKeyFrameEvery, kLongestKeyFrameEvery))
                               : kDefaultKeyFrameEvery);
    DataRateCheck->setChecked(record->dwBytesPerSecond > 0);
    // A DWORD can exceed int, so the rate is capped at the largest int before the cast.
    constexpr DWORD kLargestRate = std::numeric_limits<int>::max();
    DataRateSpin->setValue(record->dwBytesPerSecond > 0
                               ? static_cast<int>(std::min<DWORD>(record->dwBytesPerSecond, kLargestRate))
                               : kDefaultBytesPerSecond);
}

CompressorSettings CompressionDialog::chosenSettings() const
{
    const int index = CompressorBox->currentIndex();
    // currentIndex is -1 on an empty box, and any index outside m_entries gives all settings off.
    return index >= 0 && static_cast<std::size_t>(index) < m_entries.size()
               ? m_entries[static_cast<std::size_t>(index)].settings
               : CompressorSettings{};
}

void CompressionDialog::compressorChanged()
{
    const CompressorSettings settings = chosenSettings();
    QualityLabel->setEnabled(settings.quality);
    QualityBar->setEnabled(settings.quality);
    QualitySpin->setEnabled(settings.quality);
    KeyFrameCheck->setEnabled(settings.keyFrames);
    // A spin box is enabled only while the compressor uses its setting and its check box is
    // checked.
    KeyFrameSpin->setEnabled(settings.keyFrames && KeyFrameCheck->isChecked());
    DataRateCheck->setEnabled(settings.dataRate);
    DataRateSpin->setEnabled(settings.dataRate && DataRateCheck->isChecked());
}

FOURCC CompressionDialog::compressorAt(int index) const
{
    // An index outside m_entries gives fourcc 0.
    return index >= 0 && static_cast<std::size_t>(index) < m_entries.size()
               ? m_entries[static_cast<std::size_t>(index)].fourcc
               : 0;
}

void CompressionDialog::writeChoice() const
{
    const CompressorSettings settings = chosenSettings();
    // A setting the compressor takes no notice of is not written, whatever its box shows.
    const bool keyFrames = settings.keyFrames && KeyFrameCheck->isChecked();
    const bool dataRate = settings.dataRate && DataRateCheck->isChecked();
    for (std::size_t i = 0; i < m_options.size() && i < m_streams.size(); ++i) {
        AVICOMPRESSOPTIONS* record = m_options[i];
        if (record == nullptr)
            continue;
        // An audio record only gets the audio type and the valid flag; its other fields stay as
        // they were.
        if (isAudioStream(m_streams[i])) {
            record->fccType = streamtypeAUDIO;
            record->dwFlags |= AVICOMPRESSF_VALID;
            continue;
        }
        record->fccType = streamtypeVIDEO;
        record->fccHandler = compressorAt(CompressorBox->currentIndex());
        // Quality is written even when the compressor ignores it, unlike key frames and data rate.
        record->dwQuality = static_cast<DWORD>(QualityBar->value());
        record->dwKeyFrameEvery = keyFrames ? static_cast<DWORD>(KeyFrameSpin->value()) : 0;
        record->dwBytesPerSecond = dataRate ? static_cast<DWORD>(DataRateSpin->value()) : 0;
        // Both flags are cleared first, so a setting unchecked now does not keep the flag the
        // record had before.
        record->dwFlags &= ~(AVICOMPRESSF_KEYFRAMES | AVICOMPRESSF_DATARATE);
        record->dwFlags |= AVICOMPRESSF_VALID;
        if (keyFrames)
            record->dwFlags |= AVICOMPRESSF_KEYFRAMES;
        if (dataRate)
            record->dwFlags |= AVICOMPRESSF_DATARATE;
    }
}

bool CompressionDialogChooser::choose(void* owner, DWORD flags, std::span<PAVISTREAM> streams,
                                      std::span<AVICOMPRESSOPTIONS*> options)
{
    // The key-frame and data-rate boxes are always offered, whatever the caller's flags ask: they
    // are enabled by what the chosen compressor takes.
    (void)flags;
    // owner is cast to a QWidget pointer. A null owner falls back to the active window, which may
    // itself be null.
    QWidget* parent = owner != nullptr ? static_cast<QWidget*>(owner) : QApplication::activeWindow();
    CompressionDialog dialog(parent, streams, options);
    // exec returns mrOk (1) when the OK button's modal result ends the dialog. Cancel, Escape or
    // closing the window leaves the records unchanged.
    if (dialog.exec() != mrOk)
        return false;
    dialog.writeChoice();
    return true;
}
