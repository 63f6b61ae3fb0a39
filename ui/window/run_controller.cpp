#include "ui/window/run_controller.h"

#include "platform/current_run.h"
#include "ui/window/window_prompts.h"
#include "ui/window/window_strings.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>

#include <climits>
#include <condition_variable>
#include <mutex>

class RunController::Message final : public MessageOutlet
{
public:
    explicit Message(RunController& owner) : m_owner(owner) {}
    void Show(std::string_view text) override
    {
        const QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        m_owner.OnWindowThread([this, shown] { m_owner.m_prompts.Inform(m_owner.Parent(), shown); },
                               true);
    }

private:
    RunController& m_owner;
};

class RunController::Question final : public QuestionOutlet
{
public:
    explicit Question(RunController& owner) : m_owner(owner) {}
    bool Ask(std::string_view text) override
    {
        const QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        bool yes = false;
        // The lambda writes to `yes` by reference, which holds only because this call waits;
        // queued without waiting, it would write to a dead stack variable. A reply other than Yes
        // counts as no.
        m_owner.OnWindowThread(
            [this, shown, &yes]
            {
                yes = m_owner.m_prompts.Ask(m_owner.Parent(), shown,
                                            QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
            },
            true);
        return yes;
    }

private:
    RunController& m_owner;
};

class RunController::Status final : public StatusOutlet
{
public:
    explicit Status(RunController& owner) : m_owner(owner) {}
    void Show(std::string_view text) override
    {
        QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        shown.replace(u'\n', u' ');
        m_owner.OnWindowThread([this, shown] { emit m_owner.StatusText(shown); }, false);
    }

private:
    RunController& m_owner;
};

// The progress outlet of the window and the progress sink of its runs: every step is queued to
// the dialog.
class RunController::Progress final : public ProgressOutlet, public ProgressSink
{
public:
    explicit Progress(RunController& owner) : m_owner(owner) {}
    void Start(std::uint64_t position, std::uint64_t total) override
    {
        m_owner.OnWindowThread([this, position, total] { m_owner.OnStart(position, total); },
                               false);
    }
    void Advance(std::uint64_t steps) override
    {
        m_owner.OnWindowThread([this, steps] { m_owner.OnAdvance(steps); }, false);
    }
    void Finish() override {}

private:
    RunController& m_owner;
};

// The run's message sink: numbered messages and status texts are queued to the window's thread;
// log lines go to karvo.log as the batch writes them; the question waits for its answer.
class RunController::RunMessages final : public MessageSink
{
public:
    explicit RunMessages(RunController& owner) : m_owner(owner) {}
    void Message(const RunMessage& message) override
    {
        // Logged at once on the calling thread, while the box is only queued, so the run does not
        // wait for the user.
        Log(0, message.text);
        const QString shown = QString::fromStdString(message.text);
        m_owner.OnWindowThread([this, shown] { m_owner.ShowRunMessage(shown); }, false);
    }
    void Log(int level, std::string_view line) override { OutletMessages().Log(level, line); }
    void Status(std::string_view text) override { m_owner.m_status->Show(text); }
    bool Ask(std::string_view question) override { return m_owner.m_question->Ask(question); }

private:
    RunController& m_owner;
};

RunController::RunController(QWidget* window, EngineSession& engine, Prompts& prompts)
    : QObject(window), m_window(window), m_engine(engine), m_prompts(prompts),
      m_message(std::make_unique<Message>(*this)), m_question(std::make_unique<Question>(*this)),
      m_status(std::make_unique<Status>(*this)), m_progress(std::make_unique<Progress>(*this)),
      m_runMessages(std::make_unique<RunMessages>(*this))
{
}

RunController::~RunController()
{
    if (m_thread != nullptr)
    {
        m_engine.RequestStop();
        // A run waiting for an answer gets it before it can end.
        while (!m_thread->wait(QDeadlineTimer(20)))
        {
            RunHandedCalls();
        }
        (void)TakeResult();
        delete m_thread; // its end is not handled any more (OnFinished would delete it)
        m_thread = nullptr;
        m_engine.FinishRun();
    }
    Uninstall();
}

void RunController::ShowRunMessage(const QString& text)
{
    // An open box runs its own event loop, so further messages can arrive inside Inform. They are
    // only added to the list, and the outer loop shows them in order: if B and C come while A is
    // open, they follow one at a time.
    m_waitingMessages.push_back(text);
    if (m_showingMessage)
    {
        return;
    }
    m_showingMessage = true;
    while (!m_waitingMessages.isEmpty())
    {
        // On the main window, which outlives the run: the progress dialog goes when the run
        // ends, which may happen while the box is open.
        m_prompts.Inform(m_window, m_waitingMessages.takeFirst());
    }
    m_showingMessage = false;
}

QWidget* RunController::Parent() const
{
    return m_dialog != nullptr ? static_cast<QWidget*>(m_dialog) : m_window;
}

void RunController::Install()
{
    EngineSession::InstallOutlets(m_message.get(), m_question.get(), m_status.get(),
                                  m_progress.get());
    m_engine.SetSinks(m_runMessages.get(), m_progress.get());
}

void RunController::Uninstall()
{
    m_engine.SetSinks(nullptr, nullptr);
    EngineSession::InstallOutlets(nullptr, nullptr, nullptr, nullptr);
}

// A call handed from the run's thread to the window's, and whether it has been made.
struct RunController::HandedCall
{
    std::function<void()> call;
    std::mutex mutex;
    std::condition_variable madeChanged;
    bool made = false;
};

void RunController::OnWindowThread(std::function<void()> call, bool wait)
{
    if (QThread::currentThread() == thread())
    {
        call();
        return;
    }
    // Through a queue of our own, guarded by a mutex, so that everything the call carries is
    // handed over in a way a thread checker sees (Qt's event queue synchronises in code it cannot
    // look into); the window's thread is woken to make the calls in the order they came.
    auto handed = std::make_shared<HandedCall>();
    handed->call = std::move(call);
    {
        const std::lock_guard<std::mutex> lock(m_handedMutex);
        m_handed.push_back(handed);
    }
    // Called by name: Qt's own code then makes, reads and drops the queued call. A call of the
    // member function would share a slot object between the two threads in code inlined from
    // Qt's headers, whose reference count a thread checker does not see.
    QMetaObject::invokeMethod(this, "RunHandedCalls", Qt::QueuedConnection);
    if (wait)
    {
        std::unique_lock<std::mutex> lock(handed->mutex);
        handed->madeChanged.wait(lock, [&handed] { return handed->made; });
    }
}

void RunController::RunHandedCalls()
{
    for (;;)
    {
        std::shared_ptr<HandedCall> next;
        {
            const std::lock_guard<std::mutex> lock(m_handedMutex);
            if (m_handed.empty())
            {
                return;
            }
            next = std::move(m_handed.front());
            m_handed.pop_front();
        }
        next->call();
        {
            const std::lock_guard<std::mutex> lock(next->mutex);
            next->made = true;
        }
        next->madeChanged.notify_all();
    }
}

bool RunController::Start(RunKind kind, const std::string& folder, const QString& label,
                          std::function<void(const RunResult&)> done)
{
    if (m_thread != nullptr)
    {
        return false;
    }
    m_done = std::move(done);
    m_position = 0;
    m_total = 0;
    m_dialog = new QProgressDialog(label, tr("Cancel"), 0, 0, m_window);
    m_dialog->setObjectName(QStringLiteral("runProgress"));
    m_dialog->setWindowTitle(WindowString::Text(WindowString::AppTitle));
    m_dialog->setWindowModality(Qt::WindowModal);
    m_dialog->setAutoClose(false);
    m_dialog->setAutoReset(false);
    m_dialog->setMinimumDuration(0);
    m_dialog->setMinimumWidth(m_dialog->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 60);
    connect(m_dialog, &QProgressDialog::canceled, this, &RunController::Cancel);
    m_dialog->show();
    m_engine.PrepareRun(kind, label.toStdString(), *m_runMessages, *m_progress);
    m_thread = QThread::create(
        [this, kind, folder]
        {
            const RunResult result = m_engine.Run(kind, folder);
            const std::lock_guard<std::mutex> lock(m_resultMutex);
            m_result = result;
        });
    connect(m_thread, &QThread::finished, this, &RunController::OnFinished);
    m_thread->start();
    return true;
}

void RunController::Cancel()
{
    if (m_thread == nullptr)
    {
        return;
    }
    m_engine.RequestStop();
    if (m_dialog != nullptr)
    {
        // The dialog stays until the run has ended; it says why it is still there.
        m_dialog->setLabelText(tr("Stopping after the file in hand..."));
        if (auto* button = m_dialog->findChild<QPushButton*>())
        {
            button->setEnabled(false);
        }
        // QProgressDialog hides itself when cancelled, so it is shown again.
        m_dialog->show();
    }
}

void RunController::ShowValue()
{
    if (m_dialog == nullptr || m_total == 0)
    {
        return;
    }
    // A range too large for the bar is shown in thousandths.
    const bool scaled = m_total > static_cast<quint64>(INT_MAX);
    // For example, position 1,250,000,000 of 5,000,000,000 is shown as 250 of 1000.
    const quint64 shown = scaled ? m_position * 1000 / m_total : m_position;
    m_dialog->setMaximum(scaled ? 1000 : static_cast<int>(m_total));
    // Kept last: setValue of a modal progress dialog processes events, so OnFinished may run
    // inside it and clear m_dialog. The clamp keeps a position past the total at the end of the
    // bar.
    m_dialog->setValue(static_cast<int>(std::min<quint64>(shown, scaled ? 1000 : m_total)));
}

void RunController::OnStart(quint64 position, quint64 total)
{
    m_position = position;
    m_total = total;
    ShowValue();
}

void RunController::OnAdvance(quint64 steps)
{
    m_position += steps;
    ShowValue();
}

RunResult RunController::TakeResult()
{
    // Under a lock of our own: the end of the thread is signalled (and waited for) through Qt,
    // whose synchronisation a thread checker does not see.
    const std::lock_guard<std::mutex> lock(m_resultMutex);
    return m_result;
}

void RunController::OnFinished()
{
    // Taken before anything of the run is dropped.
    const RunResult result = TakeResult();
    m_thread->deleteLater();
    m_thread = nullptr;
    m_engine.FinishRun();
    if (m_dialog != nullptr)
    {
        m_dialog->close();
        m_dialog->deleteLater();
        m_dialog = nullptr;
    }
    if (m_done)
    {
        auto done = std::move(m_done);
        m_done = nullptr;
        done(result);
    }
}
