#include "builder/ui/avilistwnd.h"

TAVIListWnd::TAVIListWnd(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Framestead"));
}
