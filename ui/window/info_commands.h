#pragma once

// The commands around the information pane: the pane itself, filled as the entry list's choice
// moves; the list's Run item (its three states) and the emulator launch; Tools, "Check for new
// version". Attached to a main frame once, after its menus exist.

#include <QObject>

class CInfoBar;
class CMainFrame;
class VersionCheck;

class InfoCommands final : public QObject
{
    Q_OBJECT

public:
    explicit InfoCommands(CMainFrame& frame);

    [[nodiscard]] CInfoBar* Pane() const { return m_pane; }
    [[nodiscard]] VersionCheck* Versions() const { return m_check; }

    // Sets the Run item's text and state from the current choice (called before the list's
    // context menu shows).
    void UpdateRunItem();
    // Starts the emulator on the chosen entry.
    void Run();
    // Starts the version check; the result arrives in status pane 0 (and a message box).
    void CheckVersion(int timeoutMilliseconds = 5000);

private:
    void Choose(qint64 position);

    CMainFrame& m_frame;
    CInfoBar* m_pane;
    VersionCheck* m_check;
    qint64 m_current = -1;  // the entry last chosen in the list
    qint64 m_runnable = -1; // the entry the Run item starts, -1 when it is disabled
};
