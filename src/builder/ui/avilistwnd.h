#pragma once
// Framestead's main window: the FrameList beside a preview of the current image.

#include <QMainWindow>

class TAVIListWnd : public QMainWindow {
    Q_OBJECT

public:
    explicit TAVIListWnd(QWidget* parent = nullptr);
};
