#pragma once
// The application's hints shown in the programs' own hint window: while an ApplicationHints
// object lives, resting the mouse on a control whose tool tip (its hint) is not empty shows that
// text in a TTheHintWindow after HintPause milliseconds, filled with HintColor; moving off the
// control, a click, a key or the wheel hides it, and it goes by itself after HintHidePause. A
// control without a hint shows its nearest parent's. Qt's own tool tips do not appear meanwhile.
// ShowHint off shows none at all.

#include <QColor>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>

#include <algorithm>

class QWidget;
class TTheHintWindow;

class ApplicationHints : public QObject {
    Q_OBJECT

public:
    // Watches every widget of the application from now on.
    explicit ApplicationHints(QObject* parent);
    ~ApplicationHints() override;

    bool ShowHint() const { return m_showHint; }
    void setShowHint(bool show);
    QColor HintColor() const { return m_hintColor; }
    void setHintColor(const QColor& color) { m_hintColor = color; }
    // The colour of the hint text (white unless set).
    QColor HintFontColor() const { return m_hintFontColor; }
    void setHintFontColor(const QColor& color) { m_hintFontColor = color; }
    int HintPause() const { return m_showTimer.interval(); }
    void setHintPause(int milliseconds) { m_showTimer.setInterval(std::max(milliseconds, 0)); }
    int HintHidePause() const { return m_hideTimer.interval(); }
    void setHintHidePause(int milliseconds) { m_hideTimer.setInterval(std::max(milliseconds, 0)); }

    // The hint window while a hint is shown, else null.
    TTheHintWindow* shownHint() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void enter(QWidget* widget);
    void cancel();
    void showHint();

    bool m_showHint = true;
    QColor m_hintColor{255, 255, 128};
    QColor m_hintFontColor{Qt::white};
    QTimer m_showTimer;
    QTimer m_hideTimer;
    QPointer<QWidget> m_hintControl;       // the control the mouse rests on
    QPointer<TTheHintWindow> m_hintWindow; // child of the hint control's window
};
