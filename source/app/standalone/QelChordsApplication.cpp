#include "app/standalone/QelChordsApplication.h"

#include "QelVersion.h"
#include "app/MainContent.h"

#include <iostream>

namespace qel
{
namespace
{
constexpr int snapshotDelayMs = 800;
// How long a copy started by an update waits for the copy it replaces to end.
constexpr int endingCopyWaitMs = 5000;
const char* const afterUpdateArgument = "--after-update";

std::optional<SnapshotRequest> snapshotRequestOf (const juce::String& commandLine)
{
    return readSnapshotCommandLine (commandLine, juce::File::getCurrentWorkingDirectory());
}
} // namespace

QelChordsApplication::QelChordsApplication() = default;

QelChordsApplication::~QelChordsApplication()
{
    mainWindow.reset();
}

const juce::String QelChordsApplication::getApplicationName()
{
    return productName;
}

const juce::String QelChordsApplication::getApplicationVersion()
{
    return productVersion;
}

bool QelChordsApplication::moreThanOneInstanceAllowed()
{
    // A snapshot run writes its pictures and quits: handing its command line to a running
    // copy, which ignores it, would end it at once with nothing written.
    if (snapshotRequestOf (getCommandLineParameters()).has_value())
        return true;

    // An update starts the new program before the old one quits, and the old one holds the
    // one-copy lock until it has shut down: the new one would find it held and end at once.
    // Once the lock is free (or the wait is over) the toolkit's own check decides as for any
    // start; the lock is let go again first, or that check would find it taken.
    if (getCommandLineParameterArray().contains (afterUpdateArgument))
    {
        juce::InterProcessLock oneCopy ("juceAppLock_" + getApplicationName());
        if (oneCopy.enter (endingCopyWaitMs))
            oneCopy.exit();
    }
    return false;
}

void QelChordsApplication::initialise (const juce::String& commandLine)
{
    // Pictures for documentation reach no update service and record no check: known before
    // the window builds the checker.
    const auto request = snapshotRequestOf (commandLine);
    setProductUpdateChecksOffline (request.has_value());

    mainWindow.reset();
    mainWindow = std::make_unique<MainWindow> (getApplicationName());

    snapshotRequest = request;
    if (! snapshotRequest.has_value())
        return;

    if (snapshotRequest->sizeGiven && snapshotRequest->hasUsableSize())
        mainWindow->setContentComponentSize (snapshotRequest->width, snapshotRequest->height);

    snapshotTimer.onFire = [this] { runSnapshotMode(); };
    snapshotTimer.startTimer (snapshotDelayMs);
}

void QelChordsApplication::runSnapshotMode()
{
    if (mainWindow != nullptr && mainWindow->getMainContent() != nullptr && snapshotRequest.has_value())
    {
        auto* target = snapshotRequest->sizeGiven ? mainWindow->getContentComponent() : nullptr;
        const auto failures = writeTabSnapshots (*mainWindow->getMainContent(), snapshotRequest->folder, target);
        // A run that wrote no pictures must not look like one that did.
        for (const auto& failure : failures)
            std::cerr << "Qel Chords: could not write a snapshot: " << failure << std::endl;
        if (! failures.isEmpty())
            setApplicationReturnValue (1);
    }
    quit();
}

void QelChordsApplication::shutdown()
{
    snapshotTimer.stopTimer();
    shutDownProgram (mainWindow);
}
} // namespace qel
