#pragma once
// "Capture Options": the capture tool's three options (activate the target window first, hide
// Framestead's windows, a delay in milliseconds). Each change goes to the capture window at once;
// the capture window writes them to the settings file when it closes. Owned by the capture
// window, deleted when closed.

#include <QWidget>

class QLabel;
class TABitbtn;
class TACheck;
class TASpinEdit;
class TCWnd;
class TMRPanel;

class TCwndOpts : public QWidget {
    Q_OBJECT

public:
    explicit TCwndOpts(TCWnd& capture);

    void SetFocusClick();
    void HideClick();
    void DelayChange();
    void ABitbtn1Click() { close(); }

    TMRPanel* MRPanel1;
    TACheck* SetFocus;
    TACheck* Hide;
    QLabel* DelayLabel;
    TASpinEdit* Delay;
    QLabel* MillisecondsLabel;
    TABitbtn* ABitbtn1;

private:
    void buildControls();
    void FormCreate();

    TCWnd& m_capture;
};
