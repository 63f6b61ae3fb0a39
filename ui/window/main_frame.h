#pragma once

// The main window: the system tree and the entry list side by side in a splitter, the status
// bar with its five panes, the hideable information pane, the menus and the Tools commands
// that hand work to the engine.

#include "ui/window/dialog_support.h"
#include "ui/window/engine_session.h"
#include "ui/window/file_view.h"

#include <QMainWindow>

#include <map>
#include <memory>
#include <vector>

class CSystemView;
#include "ui/window/window_prompts.h"
class QDockWidget;
class QLabel;
class QMenu;
class QSplitter;
class RunController;
class InfoCommands;

class CMainFrame final : public QMainWindow
{
    Q_OBJECT

public:
    // Command ids of the menu items (the numbers the prompts and the string table use).
    enum Command : int
    {
        IdExit = 57665,
        IdStatusBar = 59393,
        IdInfoPane = 59392,
        IdLargeIcons = 32771,
        IdSmallIcons = 32772,
        IdList = 59410,
        IdDetails = 59411,
        IdOptions = 32773,
        IdResetColumns = 32836,
        IdRename = 32829,
        IdRebuild = 32830,
        IdRenameAll = 32831,
        IdRebuildAll = 32832,
        IdUpdateDatabase = 32834,
        IdCheckVersion = 32835,
        IdHelpContents = 57667,
        IdHelpIndex = 57666,
        IdAbout = 57664,
        IdProperties = 32796,
        IdSaveAsText = 32797,
        IdEmail = 32798,
        IdEntryProperties = 32799,
        IdShowFirst = 32800, // 32800..32815: the flag groups of "Show"
        IdShowLast = 32815,
        IdMissing = 32826,
        IdHave = 32827,
        IdRun = 32837,
    };

    // `prompts` answers every dialog the window opens; null gives the standard dialogs.
    explicit CMainFrame(std::unique_ptr<Prompts> prompts = nullptr, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // Fills the tree from the catalogue (status pane 1) and shows the splash for two seconds
    // when `splash` is set.
    void Start(bool splash);

    // The menu item of command `id`, or null.
    [[nodiscard]] QAction* Action(int id) const;
    [[nodiscard]] CSystemView* SystemView() const { return m_tree; }
    [[nodiscard]] CFileView* FileView() const { return m_list; }
    [[nodiscard]] QSplitter* Splitter() const { return m_splitter; }
    [[nodiscard]] EngineSession& Engine() { return *m_engine; }
    [[nodiscard]] RunController& Runs() const { return *m_runs; }
    // The information pane, the Run item and the version check.
    [[nodiscard]] InfoCommands& Info() const { return *m_infoCommands; }
    [[nodiscard]] Prompts& Ask() const { return *m_prompts; }

    // The information pane: hidden at start; SetInfoWidget puts its content in place.
    [[nodiscard]] QDockWidget* InfoPane() const { return m_info; }
    void SetInfoWidget(QWidget* widget);

    // Status pane 0 (free messages) and panes 1 to 3 ("Systems", "Entries", "Entries
    // Displayed"); a negative count clears the pane, any other kind does nothing.
    void SetFreeMessage(const QString& text);
    void SetPaneCount(int kind, long long count);
    [[nodiscard]] QString PaneText(int pane) const;

    // The folder browser: starts at `start` (a trailing "/" dropped), remembers the chosen
    // folder and returns it as a folder text ending in "/"; empty when cancelled.
    QString BrowseFolder(const QString& start);
    [[nodiscard]] QString RememberedFolder() const { return m_remembered; }

    // The loaded system as the option dialogs show it, and the folder browser they use (the
    // window's: it starts in and updates the remembered folder).
    [[nodiscard]] LoadedSystem DescribeLoaded() const;
    [[nodiscard]] FolderBrowser Browser();
    // View "Options..." and the tree's "Properties...": the dialogs, then the list shown with
    // what they changed.
    void ShowOptions();
    void ShowProperties();
    // The very first start (no option bits stored): the warning, the first-start values and the
    // Options dialog. Returns true when it ran.
    bool FirstStart();

    // Loads catalogue system `number` into the list (0 only empties it).
    void LoadSystem(int number);

    // The commands.
    void RenameOrRebuild(bool rebuild);
    void RunAll(bool rebuild);
    void UpdateDatabase();
    void SaveAsText();
    void EmailDatabaseMaker();
    void ShowAbout();

signals:
    // A run ended and the views show its result.
    void RunEnded(const RunResult& result);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    QAction* AddAction(QMenu* menu, int id, const QString& text);
    void BuildStatusBar();
    void FillTree();
    // Starts `kind` on `folder` with the progress dialog; pane 0 names the run while it goes.
    void StartRun(RunKind kind, const QString& folder);
    void RefreshAfterRun(RunKind kind, const RunResult& result, const QString& what);
    void ToggleFlagGroup(int id);
    void ToggleOption(std::uint32_t bit);
    void UpdateChecks();
    // The title names the loaded system (also one without entries); with none loaded it is the
    // title the window starts with.
    void ShowLoadedTitle();
    // The tree's commands on the loaded database (Properties, Save as text, e-mail) are offered
    // only while one is loaded.
    void UpdateLoadedCommands();
    void FocusPane(int step);
    void SetMode(CFileView::Mode mode);

    std::unique_ptr<EngineSession> m_engine;
    std::unique_ptr<Prompts> m_prompts;
    RunController* m_runs = nullptr;
    InfoCommands* m_infoCommands = nullptr;
    QSplitter* m_splitter = nullptr;
    CSystemView* m_tree = nullptr;
    CFileView* m_list = nullptr;
    QDockWidget* m_info = nullptr;
    QLabel* m_panes[5] = {};
    std::map<int, QAction*> m_actions;
    QMenu* m_treeMenu = nullptr;
    QMenu* m_listMenu = nullptr;
    QString m_remembered;
    std::vector<SystemInfo> m_systems; // the catalogue the tree shows
};
