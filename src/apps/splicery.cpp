#include "merger/ui/mainwnd.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Splicery"));
    TMainWnd window;
    window.show();
    return QApplication::exec();
}
