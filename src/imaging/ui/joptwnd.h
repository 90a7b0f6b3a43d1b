#pragma once
// The JPEG decoding options window: how DecodeJpeg turns the next JPEG file into a bitmap (speed,
// grey scale, smoothing, quantizing to a number of colours, DCT method, dithering). Each control
// writes its option at once; there is no OK button. At most one exists: the options menu shows it
// through showWindow.

#include "imaging/ui/jpegoptionwindow.h"

class TASpinEdit;
class TMRPanel;

class TJoptWnd : public JpegOptionWindow {
    Q_OBJECT

public:
    // The window while it is open, else null.
    static TJoptWnd* existing();
    // Makes the window over `owner` the first time (reading its place from the settings file),
    // otherwise shows and raises the open one; returns it.
    static TJoptWnd* showWindow(QWidget* owner);

    TMRCheckBox* FastCheck;
    TMRCheckBox* GrayScaleCheck;
    TMRCheckBox* NoSmoothCheck;
    TMRCheckBox* OnePassCheck;
    TMRPanel* ColorPanel;
    TMRRadioButton* TrueColorBtn;
    TMRRadioButton* Colors16Btn;
    TMRRadioButton* Colors256Btn;
    TMRRadioButton* OtherColorsBtn;
    TASpinEdit* ColorsSpin; // 8..60000 in steps of 10; Colors follows it while "Other ..." is chosen
    TMRPanel* DCTPanel;
    TMRRadioButton* DCTSlowBtn;
    TMRRadioButton* DCTFastBtn;
    TMRRadioButton* DCTFloatBtn;
    TMRPanel* DitherPanel;
    TMRRadioButton* DitherFSBtn;
    TMRRadioButton* DitherNoneBtn;
    TMRRadioButton* DitherOrderedBtn;

private:
    explicit TJoptWnd(QWidget* owner);
    friend class JpegOptionWindow; // makes the one window in showInstance

    void chooseColors(int colors);
};
