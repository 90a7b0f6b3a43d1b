#pragma once
// Splicery's main window: a drive, folder and file browser for AVI files on the left; on the
// right the new movie's frame rate and size, and the ordered list of movies to join, each shown
// with what it is (frames, size, rate, compressor, or why it cannot be joined) and the new movie's
// length below the spins. Its menus build the movie (the merge commands), edit the list, read and
// write list files and switch the options that "Seamwork.Ini" keeps.
//
// The window gathers choices and shows what the engine reports: builds run in the MergeMaker
// (this window is its MergeHost and makes its progress window), list files in mergelistfile.h,
// settings in SplicerySettings. The menu bar comes from the table of mainwndmenus.h.

#include "components/menutable.h"
#include "merger/mergebuild.h"
#include "merger/sourcefacts.h"
#include "merger/splicerysettings.h"
#include "merger/ui/buildwnd.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class ListEditModel;
class QLabel;
class TABitbtn;
class TASpinEdit;
class TLBEdit;
class TMRDirectoryListbox;
class TMRDriveCombobox;
class TMRFileListBox;
class TMRPanel;

class TMainWnd : public QMainWindow, public MergeHost {
    Q_OBJECT

public:
    // Builds the window and reads the settings file (FormCreate).
    explicit TMainWnd(QWidget* parent = nullptr);
    ~TMainWnd() override;

    // MergeHost.
    void setBuildMode(bool on) override;
    void processMessages() override;
    int fpsSpinValue() override;
    void setFpsSpinValue(int value) override;
    int widthSpinValue() override;
    int heightSpinValue() override;
    void* ownerWindow() override { return static_cast<QWidget*>(this); }
    void createProgressWindow(MergeBuild& build) override;
    void showProgressWindow() override;
    void closeProgressWindow() override;

    // Files named on the command line: each existing AVI file is appended (as a full name) and
    // selected, as the add button does; the others are named in one message box.
    void addFiles(const QStringList& files);

    // Commands, under the names of their handlers.
    void ABitbtn1Click();
    void Make1Click();
    void MakeMovie(const MergeCommand& command);
    void Openfilelist1Click();
    void Savefilelist1Click();
    void Reverselist1Click();
    void Sortlist1Click();
    void Clear1Click();

    // What tests and the program reach.
    const MenuActions& menus() const { return m_menus; }
    ListEditModel& items();
    std::vector<std::string> itemNames() const;
    MergeMaker& maker() { return m_maker; }
    // The options as the window holds them now (FPS as read).
    const SplicerySettings& options() const { return m_options; }
    // What the list item of this name is, read once and kept.
    const SourceFacts& factsOf(const std::string& name);
    // The progress window while a build runs, else null.
    TBuildWnd* progressWindow() const { return m_buildWnd; }
    bool building() const { return m_building; }

    TMRPanel* DOSPanel;
    TMRDriveCombobox* MRDriveCombobox1;
    TMRDirectoryListbox* DirectoryListbox;
    TMRFileListBox* FileListBox;
    TABitbtn* ABitbtn1;
    TMRPanel* MRPanel2;
    TMRPanel* AVIFPSPanel;
    TASpinEdit* FPSSpin;
    TMRPanel* AVIWidthPanel;
    TASpinEdit* WidthSpin;
    TMRPanel* AVIHeightPanel;
    TASpinEdit* HeightSpin;
    QLabel* TotalLabel = nullptr; // the new movie's frames and length at the chosen rate
    TLBEdit* LBEdit1;

protected:
    // FormCloseQuery: writes the settings. During a build the build is cancelled first and the
    // window closes once it has stopped.
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    TMRPanel* spinRow(const char* name, const char* caption, TASpinEdit*& spin, int lowest, int highest);
    void buildMenus();
    void bindMenus();
    void FormCreate();
    void collectSettings();
    void setHints(bool on);

    // The list changed: the box, the facts of new names, the build items and the total.
    void listChanged();
    void appendItem(const std::string& name, bool select);
    void showMovieLength();
    void fitTotalLabel();
    QString factsText(int row);

    MergeMaker m_maker{*this};
    SplicerySettings m_options;
    MenuActions m_menus;
    std::unordered_map<std::string, SourceFacts> m_facts;
    QPointer<TBuildWnd> m_buildWnd;
    MergeBuild* m_build = nullptr; // the running build, while its progress window exists
    bool m_building = false;
    bool m_closeAfterBuild = false;
};
