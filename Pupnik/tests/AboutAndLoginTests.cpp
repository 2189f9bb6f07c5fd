/*
 * Tests the about, feedback and launch-at-login actions against a temporary folder that holds an
 * installation prefix and an autostart folder. A scripted alert presenter stands in the desktop's
 * alerts, and a lambda records each opened URL. Each test builds a fresh AboutAndLogin from an
 * optional install layout and then checks several things: which layouts may start at login, that
 * toggling writes and removes the autostart entry, how a failure is reported, and what the about
 * alert and the feedback mail contain.
 */
#include "PawletKit/tests/TestSupport.hpp"
#include "Pupnik/AboutAndLogin.hpp"
#include "Pupnik/tests/ScriptedAlertPresenter.hpp"
#include "app-core/Localized.hpp"
#include "app-core/Localizer.hpp"

#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace Pupnik;
using Platform::AutostartEntry;
using Platform::InstallLayout;
using PupnikCore::localized;
using PupnikCore::localizedFormat;
using TestSupport::readFile;
using TestSupport::writeFile;
namespace fs = std::filesystem;

namespace {

class Login : public testing::Test {
protected:
    // English is chosen before each test, so the texts expected through localized are the ones the
    // actions produce.
    void SetUp() override { PupnikCore::Localizer::shared().setChoice(PupnikCore::Language::en, {}); }

    fs::path root() const { return m_root.path(); }
    fs::path prefix() const { return root() / "opt" / "pupnik"; }
    fs::path program() const { return prefix() / "bin" / "Pupnik"; }
    fs::path autostartFile() const { return root() / "config" / "autostart" / "pupnik.desktop"; }

    // A prefix laid out as an installation: the program and its desktop entry.
    InstallLayout installed() const
    {
        writeFile(program(), "");
        writeFile(prefix() / "share" / "applications" / "pupnik.desktop", "[Desktop Entry]\n");
        // The layout is found from the program's path. The first case below shows that this prefix
        // may start at login, and the third shows that it may not once a CMakeCache.txt lies in
        // it.
        return InstallLayout::aroundExecutable(program());
    }

    AboutAndLogin actions(std::optional<InstallLayout> layout)
    {
        // Build "2.3.4" and "77" are what the about test expects in the title. The opener only
        // appends to m_opened, so no mail program starts.
        return AboutAndLogin(LaunchAtLogin(std::move(layout), AutostartEntry(autostartFile())), BuildInfo { "2.3.4", "77" }, m_alerts,
            [this](QUrl const& url) { m_opened.push_back(url); });
    }

    ScriptedAlertPresenter m_alerts;
    std::vector<QUrl> m_opened;

private:
    TestSupport::TemporaryDirectory m_root;
};

}

TEST_F(Login, OnlyAnInstalledCopyCanStartAtLogin)
{
    struct Case {
        char const* name;
        std::function<std::optional<InstallLayout>()> layout;
        bool available;
    };
    Case const cases[] = {
        { "installed", [this] { return installed(); }, true },
        { "the build tree", [] { return InstallLayout::aroundExecutable(fs::path(PUPNIK_BUILD_DIR) / "bin" / "Pupnik"); }, false },
        { "a build tree that staged a desktop entry",
            [this] {
                auto layout = installed();
                writeFile(prefix() / "CMakeCache.txt", "");
                return layout;
            },
            false },
        { "a loose executable", [this] { return InstallLayout::aroundExecutable(root() / "Downloads" / "Pupnik"); }, false },
        { "no executable known", [] { return std::optional<InstallLayout>(); }, false },
    };
    for (auto const& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case starts from an empty prefix and a fresh presenter, so neither files nor alerts
        // carry over from the previous case.
        fs::remove_all(root() / "opt");
        m_alerts = ScriptedAlertPresenter();
        auto about = actions(test.layout());
        EXPECT_EQ(about.launchAtLogin().isAvailable(), test.available);

        // Toggling is tried in every case. An unavailable copy must answer with the warning notice
        // and write nothing. An available one becomes enabled and is toggled back, so no case
        // leaves an autostart file behind.
        about.toggleLogin();

        if (test.available) {
            EXPECT_TRUE(m_alerts.shown().empty());
            EXPECT_TRUE(about.launchAtLogin().isEnabled());
            about.toggleLogin();
        } else {
            ASSERT_EQ(m_alerts.shown().size(), 1u);
            EXPECT_EQ(m_alerts.shown()[0],
                Alert::notice(localized("login.fail.title"), localized("login.fail.needsBundle"), Alert::Style::warning));
        }
        EXPECT_FALSE(fs::exists(autostartFile()));
    }
}

TEST_F(Login, TogglingWritesAndRemovesTheAutostartEntry)
{
    auto about = actions(installed());
    about.toggleLogin();
    EXPECT_EQ(AutostartEntry(autostartFile()).status(), AutostartEntry::Status::enabled);
    auto entry = readFile(autostartFile());
    // The Exec line must be exactly the value execValue makes for the program. With value_or, the
    // search still runs if no value can be made, and then it finds nothing.
    EXPECT_NE(entry.find("\nExec=" + AutostartEntry::execValue(program()).value_or("?") + "\n"), std::string::npos) << entry;
    EXPECT_EQ(TestSupport::fileMode(autostartFile()), 0644u);

    about.toggleLogin();
    EXPECT_FALSE(fs::exists(autostartFile()));
    // Only the entry goes; its folder stays in place.
    EXPECT_TRUE(fs::is_directory(autostartFile().parent_path()));
    EXPECT_TRUE(m_alerts.shown().empty());
}

TEST_F(Login, AnEntrySwitchedOffElsewhereIsSwitchedOnAgain)
{
    // Hidden=true switches an entry off elsewhere. Toggling must rewrite the whole file to the
    // contents made for this program, which replaces the old Exec path too.
    writeFile(autostartFile(), "[Desktop Entry]\nExec=/old/Pupnik\nHidden=true\n");
    auto about = actions(installed());
    EXPECT_FALSE(about.launchAtLogin().isEnabled());
    about.toggleLogin();
    EXPECT_TRUE(about.launchAtLogin().isEnabled());
    EXPECT_EQ(readFile(autostartFile()), *AutostartEntry::contents(program()));
}

TEST_F(Login, AFailureIsTheErrorAlertAndChangesNothing)
{
    // A file where the autostart folder belongs (this also holds for root, who may write anywhere).
    writeFile(autostartFile().parent_path(), "not a folder");
    auto about = actions(installed());
    about.toggleLogin();
    ASSERT_EQ(m_alerts.shown().size(), 1u);
    auto const& alert = m_alerts.shown()[0];
    EXPECT_EQ(alert.title, localized("login.fail.title"));
    EXPECT_EQ(alert.style, Alert::Style::critical);
    EXPECT_EQ(alert.buttons, std::vector<std::string> { localized("ok") });
    EXPECT_FALSE(alert.text.empty());
    // The failed toggle left the blocking file's contents as they were.
    EXPECT_EQ(readFile(autostartFile().parent_path()), "not a folder");
}

TEST_F(Login, AboutShowsVersionBuildAndTheFixedTexts)
{
    actions(std::nullopt).about();
    ASSERT_EQ(m_alerts.shown().size(), 1u);
    auto const& alert = m_alerts.shown()[0];
    EXPECT_EQ(alert.title, localizedFormat("about.version", { std::string("2.3.4"), std::string("77") }));
    // The version must come before the build in the title, whatever order the format string would
    // allow.
    EXPECT_LT(alert.title.find("2.3.4"), alert.title.find("77"));
    EXPECT_EQ(alert.text, localized("about.privacy") + "\n\n" + localized("about.feedback") + "\n" + localized("about.closing"));
    EXPECT_EQ(alert.style, Alert::Style::informational);
    EXPECT_EQ(alert.buttons, std::vector<std::string> { localized("ok") });
}

TEST_F(Login, FeedbackOpensAMailToTheMakers)
{
    actions(std::nullopt).feedback();
    ASSERT_EQ(m_opened.size(), 1u);
    auto const& url = m_opened[0];
    EXPECT_EQ(url.scheme(), "mailto");
    EXPECT_EQ(url.path().toStdString(), AboutAndLogin::feedbackAddress);
    // Compared fully decoded, so the check holds whatever percent-encoding the URL's query uses.
    EXPECT_EQ(QUrlQuery(url).queryItemValue("subject", QUrl::FullyDecoded), QString::fromUtf8("Pupnik 反馈"));
    EXPECT_TRUE(m_alerts.shown().empty());
}
