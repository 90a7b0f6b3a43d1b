#include "components/applicationhints.h"
#include "components/compressiondialog.h"
#include "components/dialogprompter.h"
#include "compressor/ui/form1.h"
#include "platform/folders.h"
#include "platform/prompter.h"
#include "platform/stopsignals.h"

#include <QApplication>
#include <QPalette>

int main(int argc, char* argv[])
{
    // A file opened later must never get descriptor 2, or messages meant for it land in a movie.
    openMissingStandardStreams();
    setScratchProgramName("packreel");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Packreel"));
    QApplication::setApplicationVersion(QStringLiteral(FRAMESTEAD_VERSION));
    // The program's own hint window, in the desktop's tool-tip colours.
    auto* hints = new ApplicationHints(&application);
    hints->setShowHint(true);
    const QPalette palette = QApplication::palette();
    hints->setHintColor(palette.color(QPalette::ToolTipBase));
    hints->setHintFontColor(palette.color(QPalette::ToolTipText));
    hints->setHintPause(500);
    DialogPrompter dialogs;
    const ScopedPrompter prompts(dialogs);
    CompressionDialogChooser compressors;
    const ScopedCompressionChooser chooser(compressors);
    TForm1 window;
    window.show();
    // `packreel movie.avi` ("Open with"): the movie is selected in the browser, as if dropped on
    // the window; a name that is no movie is said over the window.
    const QStringList files = QApplication::arguments().mid(1);
    if (!files.isEmpty())
        window.DropFiles(files);
    if (files.size() > 1)
        prompter().showMessage("Packreel works on one movie at a time: " + files.front().toStdString() +
                               " is the one chosen; the other names are passed over.");
    const int status = QApplication::exec();
    // The hints watch the application's events: they go while the application is still whole.
    delete hints;
    return status;
}
