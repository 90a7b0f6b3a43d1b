/*
 * Shows each of the three programs' main windows and checks that it gets exposed and has its
 * program's caption as its title.
 */
#include "builder/ui/avilistwnd.h"
#include "compressor/ui/form1.h"
#include "merger/ui/mainwnd.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

TEST(ProgramWindows, EachMainWindowShowsWithItsProgramCaption)
{
    struct Case {
        std::unique_ptr<QMainWindow> window;
        const char* caption;
    };
    Case cases[] = {{std::make_unique<TAVIListWnd>(), "Framestead"},
                    {std::make_unique<TMainWnd>(), "Splicery"},
                    {std::make_unique<TForm1>(), "Packreel"}};
    for (auto& [window, caption] : cases) {
        window->show();
        // The caption goes into the failure message, so a window that is never exposed can be
        // identified.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get())) << caption;
        EXPECT_EQ(window->windowTitle().toStdString(), caption);
    }
}
