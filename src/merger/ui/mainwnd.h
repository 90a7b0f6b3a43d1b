#pragma once
// Splicery's main window: the list of movies to join.

#include <QMainWindow>

class TMainWnd : public QMainWindow {
    Q_OBJECT

public:
    explicit TMainWnd(QWidget* parent = nullptr);
};
