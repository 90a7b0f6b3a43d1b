#include "builder/ui/avilistwnd.h"
#include "platform/memorytuning.h"
#include "platform/stopsignals.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // A file opened later must never get descriptor 2, or messages meant for it land in a movie.
    openMissingStandardStreams();
    keepImageMemoryForReuse();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Framestead"));
    TAVIListWnd window;
    window.show();
    return QApplication::exec();
}
