#pragma once
// The JPEG encoding options window: what EncodeJpeg does with the next bitmap it turns into a JPEG
// file (baseline, grey scale, optimised tables, progressive, smoothing, quality, DCT method). Each
// control writes its option at once; there is no OK button. At most one exists: the options menu
// shows it through showWindow.

#include "imaging/ui/jpegoptionwindow.h"

class QLabel;
class TMRPanel;
class TMRScrollBar;

class TJCOptWnd : public JpegOptionWindow {
    Q_OBJECT

public:
    // The window while it is open, else null.
    static TJCOptWnd* existing();
    // Makes the window over `owner` the first time (reading its place from the settings file),
    // otherwise shows and raises the open one; returns it.
    static TJCOptWnd* showWindow(QWidget* owner);

    TMRCheckBox* BaseLineCheck;
    TMRCheckBox* GrayScaleCheck;
    TMRCheckBox* OptimizeCheck;
    TMRCheckBox* ProgressiveCheck;
    TMRCheckBox* SmoothCheck; // its caption follows SmoothBar: "Smooth %" and the factor
    TMRScrollBar* SmoothBar;  // 0..100, enabled only while SmoothCheck is ticked
    QLabel* QualityLabel;     // follows QualityBar: "Quality %" and the quality
    TMRScrollBar* QualityBar; // 0..100
    TMRPanel* DCTPanel;
    TMRRadioButton* DCTSlowBtn;
    TMRRadioButton* DCTFastBtn;
    TMRRadioButton* DCTFloatBtn;

private:
    explicit TJCOptWnd(QWidget* owner);
    friend class JpegOptionWindow; // makes the one window in showInstance
};
