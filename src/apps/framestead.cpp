#include "builder/ui/avilistwnd.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Framestead"));
    TAVIListWnd window;
    window.show();
    return QApplication::exec();
}
