#pragma once
// The compression dialog of the three programs, shown by AVISaveOptions once a program has
// installed a CompressionDialogChooser: "Full Frames (Uncompressed)" and every compressor of the
// AVI interface that can take the movie's frames, with the quality, the key-frame interval and the
// data rate that the chosen compressor uses. It starts from what the option records hold and
// writes them back only when the user presses OK.
//
// Whether a compressor can take the frames is asked of the compressor itself: it is opened on the
// frame size and bit depth of every video stream (from the stream's format, or from its frame
// rectangle while a new stream has no format yet). Those that refuse stay in the list, disabled,
// with the reason as their tool tip.

#include "platform/compressionchooser.h"

#include <QDialog>
#include <QString>

#include <span>
#include <vector>

class QComboBox;
class QLabel;
class QSlider;
class QSpinBox;
class TABitbtn;
class TASpinEdit;
class TMRCheckBox;

namespace platform::avi {
struct CompressorEntry;
}

// Which of the dialog's settings a compressor takes any notice of; the others are disabled while
// it is chosen, so that nothing the user sets is silently ignored.
struct CompressorSettings {
    bool quality = false;
    bool keyFrames = false; // encoders that make every frame a key frame have no interval
    bool dataRate = false;
};
CompressorSettings compressorSettings(const platform::avi::CompressorEntry& entry);

class CompressionDialog : public QDialog {
    Q_OBJECT

public:
    // The records are not changed until writeChoice(). Both spans must stay valid as long as the
    // dialog lives.
    CompressionDialog(QWidget* parent, std::span<PAVISTREAM> streams, std::span<AVICOMPRESSOPTIONS*> options);

    // The choice into every record: video records get 'vids', the compressor (0 for full frames),
    // the quality, the key-frame interval and the data rate with their flags, and AVICOMPRESSF_VALID;
    // audio records keep what the caller prepared and are marked valid.
    void writeChoice() const;

    // The FourCC of the list entry at `index` (0: full frames).
    FOURCC compressorAt(int index) const;

    QComboBox* CompressorBox;
    QLabel* QualityLabel;
    QSlider* QualityBar;   // 0..10000, as the record holds it
    QSpinBox* QualitySpin; // the same value, typed
    TMRCheckBox* KeyFrameCheck;
    TASpinEdit* KeyFrameSpin; // frames
    TMRCheckBox* DataRateCheck;
    TASpinEdit* DataRateSpin; // bytes per second
    QLabel* AudioLabel;       // what happens to the sound, when there is any
    TABitbtn* OKBtn;
    TABitbtn* CancelBtn;

private:
    struct Entry {
        FOURCC fourcc = 0;
        CompressorSettings settings;
    };

    void fillCompressors();
    void startFromRecord();
    void compressorChanged();
    CompressorSettings chosenSettings() const;

    std::span<PAVISTREAM> m_streams;
    std::span<AVICOMPRESSOPTIONS*> m_options;
    std::vector<Entry> m_entries; // parallel to CompressorBox's items
};

// The chooser the programs install with setCompressionChooser: each AVISaveOptions shows a
// CompressionDialog over `owner` (a QWidget*, or null for the active window) and waits for it.
class CompressionDialogChooser : public CompressionChooser {
public:
    bool choose(void* owner, DWORD flags, std::span<PAVISTREAM> streams,
                std::span<AVICOMPRESSOPTIONS*> options) override;
};
