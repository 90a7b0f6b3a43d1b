#include "builder/ui/avilistwnd.h"
#include "components/applicationhints.h"
#include "components/compressiondialog.h"
#include "components/dialogprompter.h"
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
    QApplication::setApplicationVersion(QStringLiteral(FRAMESTEAD_VERSION));
    // The program's own hint window: hints on, black, after half a second.
    auto* hints = new ApplicationHints(&application);
    hints->setShowHint(true);
    hints->setHintColor(Qt::black);
    hints->setHintPause(500);
    DialogPrompter dialogs;
    const ScopedPrompter prompts(dialogs);
    CompressionDialogChooser compressors;
    const ScopedCompressionChooser chooser(compressors);
    TAVIListWnd window;
    // Files named on the command line come in as files dropped on the window ("Open with").
    const QStringList files = QApplication::arguments().mid(1);
    if (!files.isEmpty())
        window.DropFiles(files);
    window.show();
    const int status = QApplication::exec();
    // The hints watch the application's events: they go while the application is still whole.
    delete hints;
    return status;
}
