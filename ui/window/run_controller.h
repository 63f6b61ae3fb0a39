#pragma once

// Runs one long engine operation on a worker thread while the window stays alive: a modal
// progress dialog follows the folder walk and its Cancel asks the run to stop after the file in
// hand. The run reports to the controller's sinks (platform/run_sinks.h) on the worker; every
// report is queued to the window's thread and shown there: numbered messages one box after the
// other without holding the run, status texts in pane 0, progress in the dialog; only the
// Yes/No question holds the worker until the user has answered.
//
// What the window runs on its own thread (loading a system, building the catalogue, the
// database update) reports to the same sinks, so its messages are shown and logged as a run's
// are. The window's outlets stay for what reports outside the engine's operations (the emulator
// launch, a screenshot that does not show); they show their boxes at once, and one called from
// another thread is handed to the window's thread as well.

#include "platform/outlets.h"
#include "ui/window/engine_session.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include <QProgressDialog>
class QThread;
class QWidget;
class Prompts;

class RunController final : public QObject
{
    Q_OBJECT

public:
    RunController(QWidget* window, EngineSession& engine, Prompts& prompts);
    ~RunController() override;

    // Installs the window's outlets, and its sinks for what the engine session does on the
    // window's thread.
    void Install();
    // Puts the default outlets and sinks back.
    void Uninstall();

    // Starts `kind` on `folder` with `label` in the dialog (and in status pane 0 again when the
    // run has waited for another run's lock). `done` runs on the window's thread when the run
    // has ended. Returns false when a run is already going.
    bool Start(RunKind kind, const std::string& folder, const QString& label,
               std::function<void(const RunResult&)> done);
    [[nodiscard]] bool Running() const { return m_thread != nullptr; }
    // The progress dialog of the run in progress, or null.
    [[nodiscard]] QProgressDialog* Dialog() const { return m_dialog; }
    // Cancel of the dialog: the run stops after the file in hand.
    void Cancel();

signals:
    // Status pane 0 text from the engine.
    void StatusText(const QString& text);

private:
    class Message;
    class Question;
    class Status;
    class Progress;
    class RunMessages;
    struct HandedCall;
    void OnStart(quint64 position, quint64 total);
    // Shows a numbered message of the run; one that arrives while another is shown waits for it.
    void ShowRunMessage(const QString& text);
    void OnAdvance(quint64 steps);
    void OnFinished();
    // The result the worker left as it ended; everything the run did is seen after it.
    [[nodiscard]] RunResult TakeResult();
    void ShowValue();
    // The window a message box of the run belongs to: the progress dialog while it is up.
    [[nodiscard]] QWidget* Parent() const;
    // Runs `call` on the window's thread: at once when already there, else queued, and with
    // `wait` the caller waits until it has been made.
    void OnWindowThread(std::function<void()> call, bool wait);
    // Makes the calls handed to the window's thread, oldest first.
    Q_INVOKABLE void RunHandedCalls();

    QWidget* m_window;
    EngineSession& m_engine;
    Prompts& m_prompts;
    std::unique_ptr<Message> m_message;
    std::unique_ptr<Question> m_question;
    std::unique_ptr<Status> m_status;
    std::unique_ptr<Progress> m_progress;
    std::unique_ptr<RunMessages> m_runMessages;
    QStringList m_waitingMessages;
    bool m_showingMessage = false;
    QThread* m_thread = nullptr;
    QPointer<QProgressDialog> m_dialog;
    std::mutex m_handedMutex;
    std::deque<std::shared_ptr<HandedCall>> m_handed; // under m_handedMutex
    std::mutex m_resultMutex;
    RunResult m_result; // written by the worker as it ends, under m_resultMutex
    std::function<void(const RunResult&)> m_done;
    quint64 m_position = 0;
    quint64 m_total = 0;
};
