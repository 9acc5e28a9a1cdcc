#pragma once

#include "app/standalone/MainWindow.h"
#include "app/standalone/SnapshotMode.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace qel
{
// The standalone program: one copy runs at a time (a second start ends at once, and the
// running copy takes no notice of it), with one main window. A start with `--snapshots`
// renders every page to a PNG file and quits, and runs beside a running copy. A start with
// `--after-update` (how an update starts the new program) first waits up to 5 s for the
// running copy to end.
class QelChordsApplication : public juce::JUCEApplication
{
public:
    QelChordsApplication();
    ~QelChordsApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;

    MainWindow* getMainWindow() const noexcept { return mainWindow.get(); }

private:
    // Fires once, 800 ms after start-up, so that the window and its pages have settled.
    struct SnapshotTimer : juce::Timer
    {
        std::function<void()> onFire;
        void timerCallback() override
        {
            stopTimer();
            if (onFire)
                onFire();
        }
    };

    void runSnapshotMode();

    std::unique_ptr<MainWindow> mainWindow;
    std::optional<SnapshotRequest> snapshotRequest;
    SnapshotTimer snapshotTimer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelChordsApplication)
};
} // namespace qel
