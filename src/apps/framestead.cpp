#include "builder/ui/avilistwnd.h"
#include "platform/memorytuning.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    keepImageMemoryForReuse();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Framestead"));
    TAVIListWnd window;
    window.show();
    return QApplication::exec();
}
