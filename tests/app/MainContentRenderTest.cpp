/*
 * Renders the shell into PNG files in the app output folder and checks sizes and positions. The
 * pictures are not compared with anything, so a change in looks alone fails no test. One test
 * plays a scale chord as application and as plug-in, the other goes through the tabs.
 */
#include "MainContentTestSupport.h"

using namespace qel;
using namespace qel::test::shell;
using qel::test::pump;

namespace
{
juce::Image renderAndSave (juce::Component& component, const juce::String& name)
{
    auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    const auto file = appOutputFolder().getChildFile (name + ".png");
    // JUCE's FileOutputStream writes at the end of an existing file, so without this a new picture
    // would land behind the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    // An expectation and not an assertion, because a gtest assertion cannot be used in a function
    // that returns a value.
    EXPECT_TRUE (out.openedOk()) << file.getFullPathName();
    juce::PNGImageFormat().writeImageToStream (image, out);
    return image;
}
} // namespace

TEST_F (MainContentTest, RendersAtItsDesignSizeAfterAScaleChord)
{
    for (const bool plugin : { false, true })
    {
        auto& shell = make (plugin);
        // The plug-in's page takes no digit keys: its chords come from the mouse and the host.
        keys.down.insert ('1');
        if (plugin)
            shell.getScalePage().selectDegree (0);
        else
            ASSERT_TRUE (shell.getScalePage().keyPressed (juce::KeyPress ('1')));
        EXPECT_EQ (shell.getSoundingSource(), MainContent::scaleSource);
        EXPECT_FALSE (sent.empty());
        pump (50);

        const auto image = renderAndSave (shell, plugin ? "main-content-plugin-scale-chord" : "main-content-scale-chord");
        EXPECT_EQ (image.getWidth(), shell.getDesignWidth());
        EXPECT_EQ (image.getHeight(), shell.getDesignHeight());

        // The toolbar fills its 148 px, the page starts right below it with no tab bar.
        EXPECT_EQ (shell.getTabs().getTabbedButtonBar().getHeight(), 0);
        EXPECT_EQ (shell.getScalePage().getScreenY() - shell.getScreenY(), 148);
        keys.down.clear();
    }
}

TEST_F (MainContentTest, RendersEveryTabForReview)
{
    auto& shell = make();
    auto& tabs = shell.getTabs();
    for (int i = 0; i < tabs.getNumTabs(); ++i)
    {
        tabs.setCurrentTabIndex (i, true);
        // Lets messages waiting after the tab change run before the picture is taken.
        pump (20);
        const auto name = tabs.getTabNames()[i].toLowerCase();
        const auto image = renderAndSave (shell, "main-content-tab-" + name);
        EXPECT_EQ (tabs.getCurrentContentComponent()->getY(), 0) << name;
        // The page gets what the 148 px toolbar leaves.
        EXPECT_EQ (tabs.getCurrentContentComponent()->getHeight(), shell.getHeight() - 148) << name;
    }
}
