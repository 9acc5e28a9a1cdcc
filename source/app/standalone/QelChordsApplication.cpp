#include "app/standalone/QelChordsApplication.h"

#include "QelVersion.h"
#include "app/MainContent.h"

#include <iostream>

namespace qel
{
namespace
{
constexpr int snapshotDelayMs = 800;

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
    return snapshotRequestOf (getCommandLineParameters()).has_value();
}

void QelChordsApplication::initialise (const juce::String& commandLine)
{
    mainWindow.reset();
    mainWindow = std::make_unique<MainWindow> (getApplicationName());

    snapshotRequest = snapshotRequestOf (commandLine);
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
