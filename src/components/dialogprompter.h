#pragma once
// The prompter of the three programs: the engine's messages and questions as Qt message boxes and
// dialogs, over the window that is active. File dialogs are Qt's own (the same on every desktop,
// and drivable under a virtual X server); filters come in the programs' "Name|*.X|..." form.

#include "platform/prompter.h"

#include <QString>
#include <QStringList>

class DialogPrompter : public Prompter {
public:
    void showMessage(const std::string& text) override;
    void showWarning(const std::string& text) override;
    void beep() override;
    std::string askSaveFileName(const SaveRequest& request) override;
    std::string askOpenFileName(const OpenRequest& request) override;
    std::optional<std::uint32_t> askColor(std::uint32_t initial) override;
    bool askYesNo(const std::string& text) override;
    // "All" on the yes-to-all button; closing the box answers No.
    Choice askYesNoAbortAll(const std::string& text) override;
};

// "Bitmap (*.BMP)|*.BMP|All Files (*.*)|*.*" as Qt's name filters. Masks match without regard to
// case, as the programs' users expect of "*.BMP" ("Bitmap (*.BMP *.bmp)"); "*.*" matches every file.
QStringList qtNameFilters(const std::string& filter);
