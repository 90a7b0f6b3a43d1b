#include "components/applicationhints.h"
#include "components/compressiondialog.h"
#include "components/dialogprompter.h"
#include "merger/ui/mainwnd.h"
#include "platform/folders.h"
#include "platform/stopsignals.h"

#include <QApplication>
#include <QPalette>

int main(int argc, char* argv[])
{
    // A file opened later must never get descriptor 2, or messages meant for it land in a movie.
    openMissingStandardStreams();
    setScratchProgramName("splicery");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Splicery"));
    QApplication::setApplicationVersion(QStringLiteral(FRAMESTEAD_VERSION));
    // The program's own hint window: hints on, in the highlight colours, after a tenth of a second.
    auto* hints = new ApplicationHints(&application);
    hints->setShowHint(true);
    const QPalette palette = QApplication::palette();
    hints->setHintColor(palette.color(QPalette::Highlight));
    hints->setHintFontColor(palette.color(QPalette::HighlightedText));
    hints->setHintPause(100);
    DialogPrompter dialogs;
    const ScopedPrompter prompts(dialogs);
    CompressionDialogChooser compressors;
    const ScopedCompressionChooser chooser(compressors);
    TMainWnd window;
    window.show();
    // Movies named on the command line join the list as if added with the add button ("Open
    // with"); names that are no AVI file are listed in one message over the window.
    const QStringList files = QApplication::arguments().mid(1);
    if (!files.isEmpty())
        window.addFiles(files);
    const int status = QApplication::exec();
    // The hints watch the application's events: they go while the application is still whole.
    delete hints;
    return status;
}
