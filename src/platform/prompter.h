#pragma once
// What the engine must tell or ask the user in the middle of an operation: message boxes with
// their exact texts, beeps, the save dialog. The programs install one that shows Qt dialogs; tests
// and the batch tool install a ScriptedPrompter. With none installed, messages go to standard
// error and every question is answered with "cancel".

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

class Prompter {
public:
    virtual ~Prompter() = default;

    // A plain message box with an OK button; returns when the user closed it.
    virtual void showMessage(const std::string& text) = 0;
    // A warning box (warning icon) with an OK button.
    virtual void showWarning(const std::string& text) = 0;
    virtual void beep() = 0;

    struct SaveRequest {
        std::string title;
        std::string filter; // "Bitmap (*.BMP)|*.BMP|All Files (*.*)|*.*"
        int filterIndex = 0;
        std::string initialName;
        std::string defaultExtension; // without the dot, e.g. "AVI"; empty for none
        bool promptOverwrite = false;
    };
    // The save dialog: the chosen full file name, or empty when the user cancelled.
    virtual std::string askSaveFileName(const SaveRequest& request) = 0;

    struct OpenRequest {
        std::string title;
        std::string filter; // "File List (*.LST)|*.LST|All Files (*.*)|*.*"
        std::string initialName;
    };
    // The open dialog (existing files only): the chosen full file name, or empty when cancelled.
    virtual std::string askOpenFileName(const OpenRequest& request) = 0;

    // A question in an information box with Yes and No buttons: true for Yes. Nobody to ask
    // (the batch tool, the console) answers No.
    virtual bool askYesNo(const std::string& text)
    {
        (void)text;
        return false;
    }

    // The answers of a confirmation box with Yes, No, Abort and All (yes to all) buttons.
    enum class Choice { Yes, No, Abort, All };
    // That box. A prompter without one asks the question as a Yes/No one.
    virtual Choice askYesNoAbortAll(const std::string& text) { return askYesNo(text) ? Choice::Yes : Choice::No; }

    // The colour dialog, opened full (custom colours shown) on `initial`, a 0x00BBGGRR colour
    // reference: the chosen colour, or nothing when the user cancelled.
    virtual std::optional<std::uint32_t> askColor(std::uint32_t initial) = 0;
};

// The prompter of the calling thread: the one installed for this thread if any, else the
// process-wide one (never null: a default that writes to standard error stands in). Worker
// threads install their own, so that nothing they report reaches a window from the wrong thread.
Prompter& prompter();
// Installs `installed` for the calling thread only (not owned; null removes it); returns the
// previous one of this thread.
Prompter* setThreadPrompter(Prompter* installed);
// Installs `installed` (not owned; null restores the default); returns the previous one, or null
// when the default was in place.
Prompter* setPrompter(Prompter* installed);

// Says nothing and asks nothing (every question is cancelled): for work whose reports nobody is
// there to see, such as loading ahead on a thread of its own.
class SilentPrompter : public Prompter {
public:
    void showMessage(const std::string&) override {}
    void showWarning(const std::string&) override {}
    void beep() override {}
    std::string askSaveFileName(const SaveRequest&) override { return {}; }
    std::string askOpenFileName(const OpenRequest&) override { return {}; }
    std::optional<std::uint32_t> askColor(std::uint32_t) override { return std::nullopt; }
};

// Records every message and answers questions from a queue (empty queue: cancel).
class ScriptedPrompter : public Prompter {
public:
    void showMessage(const std::string& text) override { messages.push_back(text); }
    void showWarning(const std::string& text) override { warnings.push_back(text); }
    void beep() override { ++beeps; }
    std::string askSaveFileName(const SaveRequest& request) override;
    std::string askOpenFileName(const OpenRequest& request) override;
    std::optional<std::uint32_t> askColor(std::uint32_t initial) override;
    bool askYesNo(const std::string& text) override;

    std::vector<std::string> messages;
    std::vector<std::string> warnings;
    std::vector<SaveRequest> saveRequests;
    std::deque<std::string> saveAnswers;
    std::vector<OpenRequest> openRequests;
    std::deque<std::string> openAnswers;
    std::vector<std::uint32_t> colorRequests; // the initial colour of each colour dialog
    std::deque<std::optional<std::uint32_t>> colorAnswers;
    std::vector<std::string> questions; // the text of each Yes/No question
    std::deque<bool> yesNoAnswers;      // empty queue: No
    int beeps = 0;
};

// Installs a prompter for the life of a scope and restores the previous one after.
class ScopedPrompter {
public:
    explicit ScopedPrompter(Prompter& installed) : m_previous(setPrompter(&installed)) {}
    ~ScopedPrompter() { setPrompter(m_previous); }
    ScopedPrompter(const ScopedPrompter&) = delete;
    ScopedPrompter& operator=(const ScopedPrompter&) = delete;

private:
    Prompter* m_previous;
};
