#pragma once
// What the two JPEG option windows share: a modeless tool window over its owner that frees itself
// when closed, takes its place and size from its section of Framestead's settings file when it is
// made and writes them back when it closes, and controls that write one JPEG option the moment
// they change. The options are the process-wide ones (imaging/jpegoptions.h); nothing is kept in
// the window, so a window made later shows what an earlier one set.

#include "builder/framesteadsettings.h"
#include "components/mrcheckbox.h"
#include "components/mrradiobutton.h"

#include <QLayout>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <string_view>

class QVBoxLayout;
class TMRPanel;

class JpegOptionWindow : public QWidget {
    Q_OBJECT

protected:
    // `instance` is the window class's one slot: it holds this window until it closes, so that a
    // command arriving while the window is being freed makes a new one instead of raising it.
    JpegOptionWindow(QWidget* owner, QPointer<JpegOptionWindow>& instance, std::string_view section,
                     const WindowPlace& defaultPlace, const QString& title);

    // The one window of a class: made on first use over `owner`, then shown and raised each time.
    template <class Window> static Window* showInstance(QPointer<JpegOptionWindow>& instance, QWidget* owner)
    {
        if (instance.isNull())
            new Window(owner);
        Window* window = static_cast<Window*>(instance.data());
        window->show();
        window->raise();
        window->activateWindow();
        return window;
    }

    // Place and size from the settings file, kept as they are even where a large font would
    // want more room for the captions: the size is written back at close as it was read.
    void readPlace();

    // A lowered panel holding one group of radio buttons (each group is exclusive within its
    // panel), added to the window's layout; `inner` receives the panel's own layout.
    TMRPanel* addGroupPanel(QVBoxLayout* layout, QVBoxLayout*& inner);

    // A check box showing `field` of the options that `options()` gives, writing it when toggled.
    template <class Options>
    TMRCheckBox* addCheckBox(QLayout* layout, const char* caption, bool Options::*field, Options& (*options)())
    {
        auto* box = new TMRCheckBox(this);
        box->setText(QString::fromLatin1(caption));
        box->setChecked(options().*field);
        connect(box, &QAbstractButton::toggled, this, [field, options](bool on) { options().*field = on; });
        layout->addWidget(box);
        return box;
    }

    // The three DCT method buttons, which both option sets have under the same names. The button
    // of the method in force is checked (the last one set, as the coder applies them); choosing
    // one also turns SelectIDCT on, without which the coder keeps the library's default method.
    template <class Options>
    void addDctButtons(QWidget* panel, QLayout* layout, const char* slowCaption, TMRRadioButton*& slow,
                       TMRRadioButton*& fast, TMRRadioButton*& floating, Options& (*options)())
    {
        struct Method {
            const char* caption;
            TMRRadioButton*& button;
        };
        const Method methods[] = {
            {slowCaption, slow}, {"Fast integer DCT (less accurate)", fast}, {"Float (More accurate)", floating}};
        const Options& current = options();
        const bool* const flags[] = {&current.DCTSlow, &current.DCTFast, &current.DCTFloat};
        int checked = -1;
        for (int i = 0; i < 3; ++i)
            if (*flags[i])
                checked = i;
        for (int i = 0; i < 3; ++i) {
            auto* button = new TMRRadioButton(panel);
            button->setText(QString::fromLatin1(methods[i].caption));
            button->setChecked(i == checked);
            connect(button, &QAbstractButton::toggled, this, [i, options](bool on) {
                if (!on)
                    return;
                Options& written = options();
                written.SelectIDCT = true;
                written.DCTSlow = i == 0;
                written.DCTFast = i == 1;
                written.DCTFloat = i == 2;
            });
            layout->addWidget(button);
            methods[i].button = button;
        }
    }

    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<JpegOptionWindow>& m_instance;
    std::string_view m_section;
    WindowPlace m_defaultPlace;
};
