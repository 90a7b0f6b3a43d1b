#pragma once
// The compression dialog behind AVISaveOptions. The programs install a Qt dialog; tests and the
// batch tool install a ScriptedCompressionChooser. Without an installed chooser AVISaveOptions
// reports a cancelled dialog.

#include "platform/avifile.h"

#include <span>
#include <vector>

class CompressionChooser {
public:
    virtual ~CompressionChooser() = default;
    // Fills options[i] for streams[i] (the records arrive as the caller prepared them); returns
    // whether the user confirmed. A confirmed video record carries AVICOMPRESSF_VALID.
    virtual bool choose(void* owner, DWORD flags, std::span<PAVISTREAM> streams,
                        std::span<AVICOMPRESSOPTIONS*> options) = 0;
};

// Installs the chooser that AVISaveOptions uses (not owned; null removes it). Returns the previous.
CompressionChooser* setCompressionChooser(CompressionChooser* chooser);

// Answers the dialog from a script: either cancel, or confirm with fixed video settings (audio
// records are left as the caller prepared them, marked valid).
class ScriptedCompressionChooser : public CompressionChooser {
public:
    struct Answer {
        bool confirm = true;
        FOURCC fccHandler = 0; // 0 or "DIB ": full frames
        DWORD quality = 7500;
        DWORD keyFrameEvery = 0;
        DWORD bytesPerSecond = 0;
    };
    explicit ScriptedCompressionChooser(Answer answer) : m_answer(answer) {}
    bool choose(void* owner, DWORD flags, std::span<PAVISTREAM> streams,
                std::span<AVICOMPRESSOPTIONS*> options) override;
    int timesAsked() const { return m_timesAsked; }

private:
    Answer m_answer;
    int m_timesAsked = 0;
};

// Installs a chooser for the life of a scope and puts the previous one back after.
class ScopedCompressionChooser {
public:
    explicit ScopedCompressionChooser(CompressionChooser& chooser) : m_previous(setCompressionChooser(&chooser)) {}
    ~ScopedCompressionChooser() { setCompressionChooser(m_previous); }
    ScopedCompressionChooser(const ScopedCompressionChooser&) = delete;
    ScopedCompressionChooser& operator=(const ScopedCompressionChooser&) = delete;

private:
    CompressionChooser* m_previous;
};
