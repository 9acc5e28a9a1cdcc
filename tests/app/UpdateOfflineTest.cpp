// Tests reach no update service: every main content and main window this binary builds gets
// the product's update checker offline, whatever service the build names.
#include "MainContentTestSupport.h"
#include "UpdateTestSupport.h"

#include "app/UpdateWorker.h"

using namespace qel;
using qel::test::shell::MainContentTest;

namespace
{
class ProductUpdateChecksOffline : public ::testing::Environment
{
public:
    void SetUp() override { setProductUpdateChecksOffline (true); }
    void TearDown() override { setProductUpdateChecksOffline (false); }
};

[[maybe_unused]] auto* const offline = ::testing::AddGlobalTestEnvironment (new ProductUpdateChecksOffline());

juce::File updatesFile() { return makerDataFolder().getChildFile ("Updates.json"); }
} // namespace

TEST (ProductUpdateChecks, OfflineTheyNeitherCheckOnTheirOwnNorAskAnyone)
{
    platform::ScopedTestPlatform platform;
    for (const bool plugin : { false, true })
    {
        const auto config = productUpdateCheckerConfig (plugin);
        EXPECT_FALSE (config.checksAutomatically) << plugin;
        UpdateChecker checker (config);
        checker.checkAutomatically();
        EXPECT_FALSE (checker.isBusy()) << plugin;
        EXPECT_FALSE (UpdateWorker::isRunning()) << plugin;
        EXPECT_FALSE (updatesFile().exists()) << plugin << ": no check time is recorded";
        if (checker.hasService())
        {
            // A build with a service shows as one, but Check Now asks no one either.
            checker.checkNow();
            EXPECT_TRUE (test::pumpUntil ([&] { return ! checker.isBusy(); }));
            EXPECT_EQ (checker.getStatusText(), "Can't Reach The Update Server");
        }
    }

    // Not offline, the same configuration checks once a day again.
    setProductUpdateChecksOffline (false);
    EXPECT_TRUE (productUpdateCheckerConfig (false).checksAutomatically);
    setProductUpdateChecksOffline (true);
}

TEST_F (MainContentTest, BuiltByATestNeitherFlavourChecksForUpdates)
{
    for (const bool plugin : { false, true })
    {
        auto& content = make (plugin);
        test::pumpFor (50);
        EXPECT_FALSE (content.getUpdateChecker()->getConfig().checksAutomatically) << plugin;
        EXPECT_FALSE (content.getUpdateChecker()->isBusy()) << plugin;
        EXPECT_FALSE (UpdateWorker::isRunning()) << plugin;
        EXPECT_FALSE (updatesFile().exists()) << plugin;
    }
}
