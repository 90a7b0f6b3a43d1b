#pragma once
// The types shared by the component family: border styles, sides, caption placement, alignment
// inside a parent, and the message records that the hit-test and drop events pass to a window.

#include <QFlags>
#include <QPoint>
#include <QStringList>

#include <functional>

class QWidget;

enum TMyBorderStyle { cbsNone, cbsSingle, cbsSizeable, cbsDialog };

// One bit per side, so that TSides reads like a set: TSides{sdTop, sdRight}.
enum TSide { sdLeft = 0x1, sdTop = 0x2, sdRight = 0x4, sdBottom = 0x8 };
Q_DECLARE_FLAGS(TSides, TSide)
Q_DECLARE_OPERATORS_FOR_FLAGS(TSides)
inline constexpr TSides kAllSides{sdLeft, sdTop, sdRight, sdBottom};

enum TVerticalAlignment { vaTop, vaCenter, vaBottom };

// Horizontal placement of a caption.
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// The look of one bevel of a panel.
enum TPanelBevel { bvNone, bvLowered, bvRaised };

// Where a control docks inside its parent's client area (see AlignLayout).
enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// Hit-test results. A window's hit-test handler answers with one of these; the edge and corner
// codes make the control resizable by dragging that edge, HTCAPTION makes it movable.
inline constexpr int HTERROR = -2;
inline constexpr int HTTRANSPARENT = -1;
inline constexpr int HTNOWHERE = 0;
inline constexpr int HTCLIENT = 1;
inline constexpr int HTCAPTION = 2;
inline constexpr int HTHSCROLL = 6;
inline constexpr int HTVSCROLL = 7;
inline constexpr int HTLEFT = 10;
inline constexpr int HTRIGHT = 11;
inline constexpr int HTTOP = 12;
inline constexpr int HTTOPLEFT = 13;
inline constexpr int HTTOPRIGHT = 14;
inline constexpr int HTBOTTOM = 15;
inline constexpr int HTBOTTOMLEFT = 16;
inline constexpr int HTBOTTOMRIGHT = 17;
inline constexpr int HTBORDER = 18;

inline constexpr unsigned WM_NCHITTEST = 0x0084;
inline constexpr unsigned WM_DROPFILES = 0x0233;

// True for the codes that resize a control when its edge is dragged.
constexpr bool isSizingHitCode(int code)
{
    return code >= HTLEFT && code <= HTBOTTOMRIGHT;
}

// The hit-test message: the point asked about, in the control's client coordinates (from the
// top-left corner inside its CBorderStyle frame), and the answer so far.
struct TWMNCHitTest {
    unsigned message = WM_NCHITTEST;
    int x = 0;
    int y = 0;
    int result = HTNOWHERE;
};

// Files dropped on a control: their local names in the order the drop listed them, and the drop
// point in the control's coordinates. The result is set to 0 once handled.
struct TWMDropFiles {
    unsigned message = WM_DROPFILES;
    QStringList files;
    QPoint point;
    int result = 0;
};

// May change the result of a hit test: receives the message and returns the one to use.
using TWMNCHITTESTEvent = std::function<TWMNCHitTest(QWidget* sender, TWMNCHitTest message)>;
// Called with the files dropped on a panel; the returned record is not used.
using TWMNDropFilesEvent = std::function<TWMDropFiles(QWidget* sender, TWMDropFiles message)>;
// A plain notification (resize, move, paint, draw item, change).
using TNotifyEvent = std::function<void(QWidget* sender)>;
