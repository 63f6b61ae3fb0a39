/*
 * Ties the entry list, the information pane, the Run item and the version check of one main frame
 * together. A choice in the list reaches Choose, which remembers the position and fills the pane.
 * Just before a menu with the Run item opens, UpdateRunItem checks that position and records in
 * m_runnable what may be started; Run then acts on m_runnable. The version check answers later,
 * through a signal.
 */
#include "ui/window/info_commands.h"

#include "platform/version.h"
#include "ui/settings.h"
#include "ui/version_text.h"
#include "ui/window/info_pane.h"
#include "ui/window/main_frame.h"
#include "ui/window/version_check.h"
#include "ui/window/window_strings.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

InfoCommands::InfoCommands(CMainFrame& frame)
    : QObject(&frame), m_frame(frame), m_pane(new CInfoBar), m_check(new VersionCheck(this))
{
    // The pane is created without a parent; the dock widget that SetInfoWidget puts it into takes
    // ownership.
    m_frame.SetInfoWidget(m_pane);
    connect(m_frame.FileView(), &CFileView::EntryChosen, this, &InfoCommands::Choose);
    connect(m_pane, &CInfoBar::ScreenshotMissing, this,
            [](const QString& path) { EngineSession::NoteMissingScreenshot(path.toStdString()); });

    if (QAction* run = m_frame.Action(CMainFrame::IdRun))
    {
        connect(run, &QAction::triggered, this, &InfoCommands::Run);
        // The action itself has no signal for being about to show, so the menus that hold it are
        // hooked instead; associated objects of other types are passed over.
        for (QObject* owner : run->associatedObjects())
        {
            if (auto* menu = qobject_cast<QMenu*>(owner))
            {
                connect(menu, &QMenu::aboutToShow, this, &InfoCommands::UpdateRunItem);
            }
        }
    }
    if (QAction* check = m_frame.Action(CMainFrame::IdCheckVersion))
    {
        // The frame creates this item disabled, and it becomes usable together with its handler.
        check->setEnabled(true);
        connect(check, &QAction::triggered, this, [this] { CheckVersion(); });
    }
    connect(m_check, &VersionCheck::Finished, this,
            [this](VersionCheck::Outcome outcome, const QString& announced)
            {
                switch (outcome)
                {
                case VersionCheck::Outcome::NoConnection:
                    // The status pane keeps "Connecting...".
                    m_frame.Ask().Inform(&m_frame, WindowString::Text(WindowString::CannotConnect));
                    break;
                // Told in the status pane alone, without a box to dismiss.
                case VersionCheck::Outcome::NoNewVersion:
                    m_frame.SetFreeMessage(WindowString::Text(WindowString::NoNewVersion));
                    break;
                case VersionCheck::Outcome::NewVersion:
                    m_frame.SetFreeMessage(announced);
                    m_frame.Ask().Inform(
                        &m_frame, WindowString::Format(WindowString::NewVersion, {announced}));
                    break;
                }
            });
}

void InfoCommands::Choose(qint64 position)
{
    // Stored before the range test, so a position such as -1 later disables the Run item, while
    // the pane keeps its last texts.
    m_current = position;
    EngineSession& engine = m_frame.Engine();
    if (position < 0 || static_cast<std::size_t>(position) >= engine.EntryCount())
    {
        return;
    }
    const auto at = static_cast<std::size_t>(position);
    const bool screenshots = EngineSession::ScreenshotsShown();
    m_pane->Show(engine.EntryInfo(at), screenshots,
                 screenshots ? engine.ScreenshotFiles(at) : std::array<std::string, 2>{});
}

void InfoCommands::UpdateRunItem()
{
    QAction* run = m_frame.Action(CMainFrame::IdRun);
    if (run == nullptr)
    {
        return;
    }
    // Cleared first, so the early returns below leave Run with nothing to start.
    m_runnable = -1;
    EngineSession& engine = m_frame.Engine();
    // Tested before the entry, so the missing emulator is what the user reads even when the entry
    // is complete.
    if (EngineSession::EmulatorPath().empty())
    {
        run->setText(WindowString::Text(WindowString::NoEmulator));
        run->setEnabled(false);
        return;
    }
    if (m_current < 0 || static_cast<std::size_t>(m_current) >= engine.EntryCount())
    {
        run->setText(QString());
        run->setEnabled(false);
        return;
    }
    const auto at = static_cast<std::size_t>(m_current);
    if (!engine.EntryComplete(at))
    {
        run->setText(WindowString::Text(WindowString::MissingFiles));
        run->setEnabled(false);
        return;
    }
    m_runnable = m_current;
    run->setText(WindowString::Format(WindowString::RunInEmulator,
                                      {QString::fromStdString(engine.EntryInfo(at).name)}));
    run->setEnabled(true);
}

void InfoCommands::Run()
{
    if (m_runnable < 0)
    {
        return;
    }
    EngineSession& engine = m_frame.Engine();
    // Another system may have been loaded since the menu was shown, so the stored position is
    // tested against the present count.
    if (static_cast<std::size_t>(m_runnable) >= engine.EntryCount())
    {
        return;
    }
    if (RefuseRunForSettings(SettingKind::Emulator))
    {
        return; // an emulator setting too long for its field: said, nothing starts
    }
    const EmulatorRequest request = engine.EmulatorRequestFor(static_cast<std::size_t>(m_runnable));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const LaunchResult result = LaunchEmulator(request);
    // The normal cursor is back before the result is reported.
    QApplication::restoreOverrideCursor();
    EngineSession::ReportLaunch(request, result);
}

void InfoCommands::CheckVersion(int timeoutMilliseconds)
{
    // Set before Start, so this text cannot overwrite a result, however early it arrives.
    m_frame.SetFreeMessage(WindowString::Text(WindowString::Connecting));
    m_check->Start(QString::fromStdString(EngineSession::VersionHost()),
                   QString::fromStdString(OwnVersionText(KarvoVersion())), timeoutMilliseconds);
}
