#pragma once
// Packreel's window: pick a movie, then compress it or merge a sound track into it.

#include <QMainWindow>

class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
};
