#include "merger/ui/mainwnd.h"
#include "platform/stopsignals.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // A file opened later must never get descriptor 2, or messages meant for it land in a movie.
    openMissingStandardStreams();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Splicery"));
    TMainWnd window;
    window.show();
    return QApplication::exec();
}
