/*
 * Implements the shared base of the two JPEG option windows: the constructor fills the class's
 * slot, readPlace applies place and size from the settings file, addGroupPanel makes one button
 * panel, and closeEvent writes the place back and empties the slot. A derived constructor builds
 * its layout first and calls readPlace last.
 */
#include "imaging/ui/jpegoptionwindow.h"

#include "components/mrpanel.h"
#include "platform/profile.h"
#include "platform/prompter.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include <exception>
#include <string>

JpegOptionWindow::JpegOptionWindow(QWidget* owner, QPointer<JpegOptionWindow>& instance, std::string_view section,
                                   const WindowPlace& defaultPlace, const QString& title)
    : QWidget(owner, Qt::Tool), m_instance(instance), m_section(section), m_defaultPlace(defaultPlace)
{
    // Closing frees the window, which also nulls the QPointer slot.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    // Filled here so that showInstance finds the window straight after `new Window(owner)`.
    m_instance = this;
}

void JpegOptionWindow::readPlace()
{
    WindowPlace place = m_defaultPlace;
    try {
        Profile profile{std::string(kFramesteadProfileName)};
        place = WindowPlace::read(profile, m_section, m_defaultPlace);
    } catch (const std::exception&) {
        // A settings file that cannot be read gives the design place, as a missing one does.
    }
    // Without this the layout would enforce its own minimum size over the size read.
    if (layout() != nullptr)
        layout()->setSizeConstraint(QLayout::SetNoConstraint);
    move(place.Left, place.Top);
    resize(place.Width, place.Height);
}

TMRPanel* JpegOptionWindow::addGroupPanel(QVBoxLayout* layout, QVBoxLayout*& inner)
{
    auto* panel = new TMRPanel(this);
    panel->setBevelOuter(bvLowered);
    inner = new QVBoxLayout(panel);
    inner->setContentsMargins(4, 2, 1, 2);
    inner->setSpacing(2);
    layout->addSpacing(4);
    layout->addWidget(panel);
    return panel;
}

void JpegOptionWindow::closeEvent(QCloseEvent* event)
{
    // Read back as written: the frame's place (move) and the window's own size (resize).
    const WindowPlace place{x(), y(), width(), height()};
    try {
        Profile profile{std::string(kFramesteadProfileName)};
        Profile::Batch batch(profile);
        place.write(profile, m_section);
        batch.commit();
    } catch (const ProfileWriteError& error) {
        // The window closes all the same.
        prompter().showMessage(error.what());
    }
    // Only when the slot still holds this window, so a newer window's entry is kept.
    if (m_instance == this)
        m_instance = nullptr;
    event->accept();
}
