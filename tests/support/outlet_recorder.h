#pragma once

// Test helpers: an outlet recorder that stands in for the message box, the status bar and the
// progress window while it lives, and a temporary folder that is the current directory while it
// lives (so that "karvo.log" and "Karvo.ini" land there).

#include "platform/outlets.h"

#include <cstdint>
#include <string>
#include <vector>

class OutletRecorder final : public MessageOutlet, public ProgressOutlet
{
public:
    // Installs itself as all three outlets; the destructor puts the previous ones back.
    OutletRecorder();
    ~OutletRecorder() override;
    OutletRecorder(const OutletRecorder&) = delete;
    OutletRecorder& operator=(const OutletRecorder&) = delete;

    std::vector<std::string> messages; // texts shown in message boxes
    std::vector<std::string> statuses; // texts put into the status pane
    // Progress calls in order: "start <position> <total>", "advance <n>", "finish".
    std::vector<std::string> progress;

private:
    void Show(std::string_view text) override;
    void Start(std::uint64_t position, std::uint64_t total) override;
    void Advance(std::uint64_t steps) override;
    void Finish() override;

    // The status side is a separate object, since both outlets call their operation Show().
    class StatusForward final : public StatusOutlet
    {
    public:
        explicit StatusForward(OutletRecorder& owner) : m_owner(owner) {}
        void Show(std::string_view text) override { m_owner.statuses.emplace_back(text); }

    private:
        OutletRecorder& m_owner;
    };

    StatusForward m_status{*this};
    MessageOutlet* m_oldMessage;
    StatusOutlet* m_oldStatus;
    ProgressOutlet* m_oldProgress;
};

// A fresh folder under the system's temporary folder that is the current directory while the
// object lives; it is removed with everything in it afterwards. Path() ends with "/".
class TempCurrentDir
{
public:
    TempCurrentDir();
    ~TempCurrentDir();
    TempCurrentDir(const TempCurrentDir&) = delete;
    TempCurrentDir& operator=(const TempCurrentDir&) = delete;

    const std::string& Path() const { return m_path; }

    // Writes a file (relative names are under Path()).
    void Write(const std::string& name, const std::string& content) const;
    // The content of a file, or "<missing>".
    std::string Read(const std::string& name) const;
    bool Exists(const std::string& name) const;

private:
    std::string m_path;
    std::string m_oldCwd;
};
