/*
 * Implements the save-all window. Construction builds the controls, then FormCreate registers the
 * window in g_existing and applies the settings read from the settings file; FormClose, run from
 * closeEvent, writes them back. SaveAllBtnClick reads the choices, hides the window, runs the copy
 * or conversion loop through the host and closes the window. m_running keeps closeEvent from
 * closing it and Save from starting again meanwhile. g_existing is emptied at close and again in
 * the destructor, so existing() gives null from the close on.
 */
#include "imaging/ui/saveallwnd.h"

#include "builder/framelist.h"
#include "builder/framesteadsettings.h"
#include "components/bitbtn.h"
#include "components/mrcheckbox.h"
#include "components/mrdirectorylistbox.h"
#include "components/mrdrivecombobox.h"
#include "components/mrradiobutton.h"
#include "platform/profile.h"
#include "platform/prompter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

// A QPointer, so a deleted window also reads as null here.
QPointer<TSaveAllWnd> g_existing;

// Below this a window cannot be grabbed again after a damaged settings file shrank it.
constexpr int kSmallestWindowSide = 100;

} // namespace

TSaveAllWnd::TSaveAllWnd(SaveAllWindowHost& host, QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_host(host)
{
    setObjectName(QStringLiteral("SaveAllWnd"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("SaveAllWnd"));
    buildControls();
    FormCreate();
}

TSaveAllWnd::~TSaveAllWnd()
{
    if (g_existing == this) {
        g_existing = nullptr;
    }
}

TSaveAllWnd* TSaveAllWnd::existing()
{
    return g_existing;
}

TSaveAllWnd* TSaveAllWnd::showWindow(SaveAllWindowHost& host, QWidget* owner)
{
    // An empty list makes no window and returns null.
    if (host.saveAllFrames().count() == 0) {
        return nullptr;
    }
    if (TSaveAllWnd* window = existing()) {
        // Clears only the minimised bit, so a maximised window stays maximised.
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
        window->raise();
        window->activateWindow();
        return window;
    }
    auto* window = new TSaveAllWnd(host, owner);
    window->show();
    return window;
}

void TSaveAllWnd::buildControls()
{
    // The design size, before the layout and before FormCreate applies the stored size.
    resize(kDesignWidth, kDesignHeight);
    auto* layout = new QVBoxLayout(this);

    FolderGroup = new QGroupBox(QStringLiteral(" Folder (to place Image files in) "), this);
    FolderGroup->setObjectName(QStringLiteral("FolderGroup"));
    auto* folderLayout = new QVBoxLayout(FolderGroup);
    SaveAllDrive = new TMRDriveCombobox(FolderGroup);
    SaveAllDrive->setObjectName(QStringLiteral("SaveAllDrive"));
    SaveAllDirBox = new TMRDirectoryListbox(FolderGroup);
    SaveAllDirBox->setObjectName(QStringLiteral("SaveAllDirBox"));
    // The drive combo steers the folder list, so choosing a drive lists its folders.
    SaveAllDrive->setDirList(SaveAllDirBox);
    folderLayout->addWidget(SaveAllDrive);
    folderLayout->addWidget(SaveAllDirBox, 1);
    layout->addWidget(FolderGroup, 1);

    // The three method buttons share this window as parent, so checking one clears the others.
    const auto radio = [this, layout](const char* name, const char* caption) {
        auto* button = new TMRRadioButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setText(QString::fromLatin1(caption));
        layout->addWidget(button);
        return button;
    };
    SaveAllCopyAll = radio("SaveAllCopyAll", "Copy All Files");
    SaveAllUseJpegs = radio("SaveAllUseJpegs", "Save all as JPEG files (*.JPG)");
    SaveAllUseBitmaps = radio("SaveAllUseBitmaps", "Save all as bitmap files (*.BMP)");
    // A default for the build only; FormCreate then checks the stored method.
    SaveAllCopyAll->setChecked(true);

    const auto check = [this, layout](const char* name, const char* caption) {
        auto* box = new TMRCheckBox(this);
        box->setObjectName(QString::fromLatin1(name));
        box->setText(QString::fromLatin1(caption));
        layout->addWidget(box);
        return box;
    };
    SaveAllUseNumbers = check("SaveAllUseNumbers", "Save All as numbers (0000001.bmp, etc)");
    SaveAllUpdateLinks = check("SaveAllUpdateLinks", "Replace file names in the frame-file list");

    auto* buttons = new QHBoxLayout;
    SaveAllBtn = new TBitBtn(this);
    SaveAllBtn->setObjectName(QStringLiteral("SaveAllBtn"));
    SaveAllBtn->setKind(bkOK);
    SaveAllBtn->setText(QStringLiteral("Save "));
    SaveAllCancel = new TBitBtn(this);
    SaveAllCancel->setObjectName(QStringLiteral("SaveAllCancel"));
    SaveAllCancel->setKind(bkCancel);
    buttons->addStretch(1);
    buttons->addWidget(SaveAllBtn);
    buttons->addWidget(SaveAllCancel);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(SaveAllBtn, &QPushButton::clicked, this, &TSaveAllWnd::SaveAllBtnClick);
    connect(SaveAllCancel, &QPushButton::clicked, this, &TSaveAllWnd::SaveAllCancelClick);
}

void TSaveAllWnd::FormCreate()
{
    g_existing = this;
    const QScreen* display = screen();
    // With no screen a 1024 by 768 area is assumed; its size is passed to the settings read.
    const QRect screenArea = display != nullptr ? display->geometry() : QRect(0, 0, 1024, 768);
    Profile profile{std::string(kFramesteadProfileName)};
    const SaveAllSettings settings = SaveAllSettings::read(
        profile, WindowPlace{kDesignLeft, kDesignTop, kDesignWidth, kDesignHeight}, screenArea.width(),
        screenArea.height(), QString(SaveAllDrive->Drive()).toStdString(), SaveAllDirBox->Directory().toStdString());
    move(settings.Place.Left, settings.Place.Top);
    // Example: a stored width of 0 gives 100, a stored 380 stays 380.
    resize(std::max(settings.Place.Width, kSmallestWindowSide), std::max(settings.Place.Height, kSmallestWindowSide));
    if (!settings.Drive.empty()) {
        // Only the stored string's first character is used as the drive letter.
        SaveAllDrive->setDrive(QChar::fromLatin1(settings.Drive.front()));
    }
    // A folder that has gone since (an unplugged stick, a deleted project) leaves the list where
    // it starts.
    const QString directory = QString::fromStdString(settings.Dir);
    if (QFileInfo(directory).isDir()) {
        SaveAllDirBox->setDirectory(directory);
    }
    // The numbers match checkedMethod: 2 bitmaps, 3 JPEG; 1, 0 or any other stored value picks
    // copy.
    switch (settings.Meathod) {
    case 2:
        SaveAllUseBitmaps->setChecked(true);
        break;
    case 3:
        SaveAllUseJpegs->setChecked(true);
        break;
    default:
        SaveAllCopyAll->setChecked(true);
        break;
    }
    SaveAllUpdateLinks->setChecked(settings.UpdateLinks);
    SaveAllUseNumbers->setChecked(settings.Numbers);
}

int TSaveAllWnd::checkedMethod() const
{
    if (SaveAllCopyAll->isChecked()) {
        return 1;
    }
    if (SaveAllUseBitmaps->isChecked()) {
        return 2;
    }
    if (SaveAllUseJpegs->isChecked()) {
        return 3;
    }
    return 0;
}

void TSaveAllWnd::closeEvent(QCloseEvent* event)
{
    // Not while the loop runs: the window goes when it ends.
    if (m_running) {
        // Ignored, not accepted: the loop still uses the window's controls and host.
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TSaveAllWnd::FormClose()
{
    SaveAllSettings settings;
    // pos() is the frame's place, the one move() takes back in FormCreate.
    settings.Place = WindowPlace{pos().x(), pos().y(), width(), height()};
    settings.Drive = QString(SaveAllDrive->Drive()).toStdString();
    settings.Dir = SaveAllDirBox->Directory().toStdString();
    // A 0 (no button checked) reads back next time as copy.
    settings.Meathod = checkedMethod();
    settings.UpdateLinks = SaveAllUpdateLinks->isChecked();
    settings.Numbers = SaveAllUseNumbers->isChecked();
    try {
        Profile profile{std::string(kFramesteadProfileName)};
        settings.write(profile);
    } catch (const ProfileWriteError& error) {
        // The window closes all the same.
        prompter().showMessage(error.what());
    }
    // Emptied here, before the deferred deletion, so a showWindow in between makes a new window.
    if (g_existing == this) {
        g_existing = nullptr;
    }
}

std::string TSaveAllWnd::runChosenLoop()
{
    const std::string directory = SaveAllDirBox->Directory().toStdString();
    const bool numbers = SaveAllUseNumbers->isChecked();
    const bool updateLinks = SaveAllUpdateLinks->isChecked();
    const int method = checkedMethod();
    try {
        if (method == 2 || method == 3) {
            // Method 3 gives ".JPG", 2 ".BMP"; the two loops take the numbers and links flags in
            // opposite order.
            ConvertAllImages(m_host, directory, method == 3 ? ".JPG" : ".BMP", numbers, updateLinks);
        } else {
            // Method 1, and 0 when no button is checked, both copy.
            CopyAllImages(m_host, directory, updateLinks, numbers);
        }
    } catch (const std::exception& error) {
        // The text is returned rather than shown so that the message appears after the window has
        // closed.
        return error.what();
    }
    return {};
}

void TSaveAllWnd::SaveAllBtnClick()
{
    // Also refused while this window's own loop runs, in case events processed by the loop reach
    // the button.
    if (m_running || m_host.busy()) {
        prompter().beep();
        return;
    }
    m_running = true;
    // Hidden, not closed, so the window and its controls stay alive while the loop calls the host.
    hide();
    const std::string failure = runChosenLoop();
    // Cleared before close(), or closeEvent would ignore the close.
    m_running = false;
    close();
    // The window is on its way out: only locals from here on.
    if (!failure.empty()) {
        prompter().showMessage(failure);
    }
}

void TSaveAllWnd::SaveAllCancelClick()
{
    // Cancel still goes through closeEvent, so the choices are written just as after Save.
    close();
}
