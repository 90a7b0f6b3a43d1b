#include "merger/ui/mainwnd.h"

TMainWnd::TMainWnd(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Splicery"));
}
