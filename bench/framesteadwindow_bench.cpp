// Framestead's main window with long lists and many previews (run by hand, offscreen):
// - adding 10,000 names to the frame list, and scrolling through all of them;
// - clicking through 300 JPEG images of 640 x 480 with the preview on, per image, beside just
//   decoding the same images into a bitmap (the goal is a ratio of 1.2 or less of the wall time;
//   the window loads the next image while one is shown, so its main thread's CPU time also holds
//   the short spins in which it waits for that load);
// - the memory in use with 300 and with 3000 names (about equal: names cost little, one preview
//   image is kept however long the list).
//
// Usage: QT_QPA_PLATFORM=offscreen framesteadwindow_bench   (needs the `ffmpeg` tool)

#include "benchsupport.h"
#include "builder/ui/avilistwnd.h"
#include "components/lbedit.h"
#include "components/mrpanel.h"
#include "imaging/dib.h"
#include "platform/folders.h"
#include "platform/prompter.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

namespace {

constexpr int kLongList = 10000;
constexpr int kImages = 300;

// Resident memory of this process, in MiB.
double residentMiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

QStringList names(const std::string& folder, int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QString::fromStdString(bench::frameName(folder, i % kImages));
    return list;
}

// Seconds per item of a loop, by the clock on the wall and by this thread's CPU time.
struct Timing {
    double wall = 1e9;
    double cpu = 1e9;
    void keepBest(const Timing& other)
    {
        wall = std::min(wall, other.wall);
        cpu = std::min(cpu, other.cpu);
    }
};

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

class Stopwatch {
public:
    Timing read(int items) const { return {bench::secondsSince(m_wall) / items, (threadCpuSeconds() - m_cpu) / items}; }

private:
    bench::Clock::time_point m_wall = bench::Clock::now();
    double m_cpu = threadCpuSeconds();
};

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const std::string folder = bench::makeFolder("framesteadwindow-bench");
    if (folder.empty())
        return 1;
    overrideFolders(folder + "profile/", folder + "scratch/");
    std::filesystem::create_directories(folder + "profile");
    std::filesystem::create_directories(folder + "scratch/Temp");
    if (!bench::run("ffmpeg -nostdin -loglevel error -f lavfi -i testsrc2=size=640x480:rate=25 -frames:v " +
                    std::to_string(kImages) + " -q:v 3 -start_number 0 '" + folder + "%05d.jpg'")) {
        std::fprintf(stderr, "could not make the JPEG images with ffmpeg\n");
        return 1;
    }
    ScriptedPrompter quiet;
    const ScopedPrompter prompts(quiet);

    {
        TAVIListWnd window;
        window.resize(800, 600);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);

        auto start = bench::Clock::now();
        window.DropFiles(names(folder, kLongList));
        QApplication::processEvents();
        const double adding = bench::secondsSince(start);
        start = bench::Clock::now();
        QScrollBar* bar = window.LBEdit1->verticalScrollBar();
        int steps = 0;
        for (int value = 0; value <= bar->maximum(); value += bar->pageStep(), ++steps) {
            bar->setValue(value);
            window.LBEdit1->viewport()->repaint();
        }
        const double scrolling = bench::secondsSince(start);
        std::printf("add %d names: %.1f ms; scroll through them (%d pages, each painted): %.1f ms, %.2f ms a page\n",
                    kLongList, adding * 1e3, steps, scrolling * 1e3, scrolling * 1e3 / std::max(steps, 1));
    }

    // Each loop runs three times and keeps its best: wall time on a busy machine swings, and
    // the thread's own CPU time is printed beside it, which other processes hardly touch.
    constexpr int kRounds = 3;
    Timing preview;
    Timing unpaintedPreview;
    double memory300 = 0;
    {
        TAVIListWnd window;
        window.resize(800, 600);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        window.DropFiles(names(folder, kImages));
        ListEditModel& list = window.frames().names();
        for (int round = 0; round < kRounds; ++round) {
            Stopwatch clicks;
            for (int i = 0; i < kImages; ++i) {
                list.SelectNone();
                list.setSelected(i, true);
                list.setCurrentItem(i);
                window.ShowCurrentImage();
                // What the click shows, painted as the event loop paints it.
                QApplication::processEvents();
            }
            preview.keepBest(clicks.read(kImages));
            // The same clicks without painting: what the window does before the screen shows it.
            Stopwatch unpainted;
            for (int i = 0; i < kImages; ++i) {
                list.setCurrentItem(i);
                window.ShowCurrentImage();
            }
            unpaintedPreview.keepBest(unpainted.read(kImages));
            QApplication::processEvents();
        }
        memory300 = residentMiB();
    }
    Timing decode;
    {
        TDIB dib;
        for (int round = 0; round < kRounds; ++round) {
            Stopwatch loads;
            for (int i = 0; i < kImages; ++i)
                dib.LoadFromFile(bench::frameName(folder, i));
            decode.keepBest(loads.read(kImages));
        }
    }
    double memory3000 = 0;
    {
        TAVIListWnd window;
        window.show();
        window.DropFiles(names(folder, 3000));
        ListEditModel& list = window.frames().names();
        for (int i = 0; i < 3000; i += 10) {
            list.setCurrentItem(i);
            window.ShowCurrentImage();
        }
        memory3000 = residentMiB();
    }
    std::printf("preview a 640x480 JPEG: %.2f ms wall, %.2f ms CPU (%.2f ms CPU of it before painting); decode it "
                "alone: %.2f ms wall, %.2f ms CPU; ratio %.2f wall, %.2f CPU (goal <= 1.2)\n",
                preview.wall * 1e3, preview.cpu * 1e3, unpaintedPreview.cpu * 1e3, decode.wall * 1e3, decode.cpu * 1e3,
                preview.wall / decode.wall, preview.cpu / decode.cpu);
    std::printf("memory in use: %.1f MiB with 300 names, %.1f MiB with 3000 names\n", memory300, memory3000);
    std::filesystem::remove_all(folder);
    return 0;
}
