/*
 * Tests MenuBarController by showing it MenuModels and reading back its rows: titles, visibility,
 * enabled and checked marks, bar images and the calls each row makes. RecordingActions is the
 * delegate, logging each call by name and handing out a preset model whenever the controller asks
 * for one. MenuFixture builds the controller over an English and a German text table in which
 * missing keys show as the keys themselves, a manual clock, a zero-offset zone, a settable login
 * status, an optional tray and icon place, and an icon painter that counts its drawings.
 */
#include "Pupnik/LanguageChange.hpp"
#include "Pupnik/MenuBarController.hpp"
#include "app-core/ClipSelector.hpp"
#include "platform/Time/FixedOffsetTimeZone.hpp"
#include "platform/testing/ManualClock.hpp"

#include <gtest/gtest.h>
#include <limits>

using namespace Pupnik;
using PupnikCore::Clip;
using PupnikCore::Language;
using PupnikCore::Localizer;
using PupnikCore::LoginItemStatus;
using PupnikCore::MenuModel;

namespace {

// Records every call the menu makes, and hands out the model it is given.
class RecordingActions final : public MenuBarActions {
public:
    // Copied out on every makeMenuModel call; tests fill it before the controller is expected to
    // ask.
    MenuModel model;
    std::vector<std::string> calls;
    // How many times the controller asked for a model; only opening the main menu or a press on
    // the icon is expected to raise it.
    int modelsMade { 0 };

    MenuModel makeMenuModel() override
    {
        ++modelsMade;
        return model;
    }
    void toggleVisible() override { calls.push_back("toggleVisible"); }
    void togglePinned() override { calls.push_back("togglePinned"); }
    void toggleTop() override { calls.push_back("toggleTop"); }
    void toggleDiscreet() override { calls.push_back("toggleDiscreet"); }
    void toggleSounds() override { calls.push_back("toggleSounds"); }
    void previewSound() override { calls.push_back("previewSound"); }
    // The height is truncated to whole points, so 128.0 is logged as "setHeight 128".
    void setHeight(double points) override { calls.push_back("setHeight " + std::to_string(int(points))); }
    void setSkin(PupnikCore::Skin skin) override { calls.push_back("setSkin " + std::string(PupnikCore::rawValue(skin))); }
    void setLanguage(std::optional<Language> language) override
    {
        // No language means following the system and is logged as "setLanguage system".
        calls.push_back("setLanguage " + (language ? std::string(language->rawValue()) : std::string("system")));
    }
    // No clip means stopping the demo, logged as "demo stop".
    void demo(std::optional<Clip> clip) override { calls.push_back("demo " + (clip ? std::string(PupnikCore::rawValue(*clip)) : std::string("stop"))); }
    void toggleLogin() override { calls.push_back("toggleLogin"); }
    void connect() override { calls.push_back("connect"); }
    void disconnect() override { calls.push_back("disconnect"); }
    void updateHooks() override { calls.push_back("updateHooks"); }
    void toggleCodex() override { calls.push_back("toggleCodex"); }
    void toggleProcess() override { calls.push_back("toggleProcess"); }
    void toggleSync() override { calls.push_back("toggleSync"); }
    void feedback() override { calls.push_back("feedback"); }
    void about() override { calls.push_back("about"); }
    void quit() override { calls.push_back("quit"); }
};

// Only a few keys have texts, so most rows show their key, such as "menu.show"; "app.name" is
// English only, and the German table covers exactly the size, language, small-size and quit rows
// so a language change shows on those.
Localizer::Tables tables()
{
    Localizer::Tables tables;
    tables[Language::en] = { { "menu.size", "Size" }, { "menu.language", "Language" }, { "size.small", "Small" }, { "menu.quit", "Quit" },
        { "app.name", "Pupnik" } };
    tables[Language::de] = { { "menu.size", "Größe" }, { "menu.language", "Sprache" }, { "size.small", "Klein" }, { "menu.quit", "Beenden" } };
    return tables;
}

// A controller over fixed texts (keys stand for the missing ones) and a fixed clock and zone.
struct MenuFixture {
    Localizer localizer { Language::en, tables() };
    Platform::ManualClock clock { 1'800'000'000 };
    Platform::FixedOffsetTimeZone zone { 0 };
    std::shared_ptr<RecordingActions> actions = std::make_shared<RecordingActions>();
    LoginItemStatus login { LoginItemStatus::notRegistered };
    int iconsDrawn { 0 };
    std::unique_ptr<MenuBarController> controller;

    // Where the tray puts the icon; a tray that does not say gives an empty rectangle.
    QRect iconPlace;

    // A tray of false or true says whether there is one, and no value says neither. Without a
    // place no iconGeometry service is set; with one, the service returns iconPlace, which an
    // empty QRect leaves without a size.
    explicit MenuFixture(std::optional<bool> tray = false, std::optional<QRect> place = std::nullopt)
        : iconPlace(place.value_or(QRect()))
    {
        MenuBarController::Services services;
        services.localizer = &localizer;
        services.loginStatus = [this] { return login; };
        services.trayAvailable = tray;
        if (place)
            services.iconGeometry = [this] { return iconPlace; };
        // Each drawing is counted; the image is 20 by 18 points times the scale, black with a
        // badge and transparent without, so the redraw tests can tell from iconsDrawn alone
        // whether the controller painted again.
        auto draw = [this](std::optional<QImage> const&, bool badge, int scale) {
            ++iconsDrawn;
            QImage image(20 * scale, 18 * scale, QImage::Format_ARGB32_Premultiplied);
            image.fill(badge ? Qt::black : Qt::transparent);
            return image;
        };
        controller = std::make_unique<MenuBarController>(QImage(40, 30, QImage::Format_ARGB32_Premultiplied), draw, clock, zone, services);
        controller->setActions(actions);
    }

    MenuBarController::Rows const& rows() const { return controller->rows(); }
    QMenu* submenu(QAction* row) const { return row->menu(); }
    void show(MenuModel const& model) { controller->update(model); }

    // Titles of a menu's rows as shown: separators as "-", hidden rows left out.
    static std::vector<std::string> visibleTitles(QMenu* menu)
    {
        std::vector<std::string> titles;
        for (QAction* row : menu->actions())
            if (row->isVisible())
                titles.push_back(row->isSeparator() ? "-" : row->text().toStdString());
        return titles;
    }
    // Lists checked rows whether shown or not, in menu order; an empty list means no row is
    // checked.
    static std::vector<std::string> checkedTitles(QMenu* menu)
    {
        std::vector<std::string> titles;
        for (QAction* row : menu->actions())
            if (row->isChecked())
                titles.push_back(row->text().toStdString());
        return titles;
    }
};

// Discreet mode is turned off so the info rows show the state rather than only the application's
// name, as the discreet case shows.
MenuModel quietModel()
{
    MenuModel model;
    model.settings.discreet = false;
    return model;
}

// Only the five-hour share is set, as a percentage: 50 fills half a bar and 100 all of it.
PawletKit::QuotaInfo fiveHour(double used)
{
    PawletKit::QuotaInfo quota;
    quota.fiveHourUsed = used;
    return quota;
}

}

TEST(MenuBarController, BuildsTheMenuInOrderAndBuildingAgainDuplicatesNothing)
{
    MenuFixture f;
    // Before any model is shown, the two info rows at the top have no text; "Language (English)"
    // adds the current language's name to the "Language" text.
    std::vector<std::string> const expected { "", "", "-", "menu.show", "menu.pin", "menu.alwaysOnTop", "menu.discreet", "menu.sounds", "Size",
        "Language (English)", "menu.skin", "menu.demo", "-", "menu.launchAtLogin", "menu.sources", "menu.sync", "-", "menu.feedback", "menu.about",
        "Quit" };
    // Widget rows, the three quota bars, are left out of the titles, which is why the action
    // counts below are three higher than the list.
    auto titles = [&] {
        std::vector<std::string> all;
        for (QAction* row : f.controller->menu()->actions())
            if (!qobject_cast<QWidgetAction*>(row))
                all.push_back(row->isSeparator() ? "-" : row->text().toStdString());
        return all;
    };
    EXPECT_EQ(titles(), expected);
    EXPECT_EQ(f.controller->menu()->actions().size(), expected.size() + 3);
    // Two rebuilds in a row must leave the same rows and count, not add a second set.
    f.controller->rebuildMenu();
    f.controller->rebuildMenu();
    EXPECT_EQ(titles(), expected);
    EXPECT_EQ(f.controller->menu()->actions().size(), expected.size() + 3);
    EXPECT_EQ(MenuFixture::visibleTitles(f.submenu(f.rows().sources)).size(), 6u);
    // Each size row joins its name and its height in points with two spaces; only the small size
    // has a text in the table.
    EXPECT_EQ(MenuFixture::visibleTitles(f.submenu(f.rows().size)),
        (std::vector<std::string> { "Small  72 pt", "size.medium  96 pt", "size.large  128 pt" }));
    EXPECT_EQ(f.controller->menu()->actions().back()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Every persistent row sits in exactly one menu after the builds.
    for (QAction* row : f.controller->persistentItems())
        EXPECT_EQ(row->associatedObjects().size(), 1) << row->text().toStdString();
}

TEST(MenuBarController, CheckmarksFollowTheSettings)
{
    struct Case {
        char const* name;
        double height;
        PupnikCore::Skin skin;
        std::vector<std::string> sizes;
        std::vector<std::string> skins;
    };
    // 100 is none of the preset heights 72, 96 and 128, so no size row is checked, while the skin
    // row still is.
    Case const cases[] = {
        { "medium", 96, PupnikCore::Skin::soft, { "size.medium  96 pt" }, { "skin.soft" } },
        { "no preset", 100, PupnikCore::Skin::geo, {}, { "skin.geo" } },
        { "small", 72, PupnikCore::Skin::pixel, { "Small  72 pt" }, { "skin.pixel" } },
    };
    MenuFixture f;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        MenuModel model = quietModel();
        model.settings.height = c.height;
        model.settings.skin = c.skin;
        model.settings.pinned = true;
        model.settings.alwaysOnTop = false;
        model.settings.sounds = true;
        f.show(model);
        EXPECT_EQ(MenuFixture::checkedTitles(f.submenu(f.rows().size)), c.sizes);
        EXPECT_EQ(MenuFixture::checkedTitles(f.submenu(f.rows().skin)), c.skins);
        // The show row is checked although the cases never set visibility, and discreet stays
        // unchecked because quietModel turns it off.
        EXPECT_TRUE(f.rows().show->isChecked());
        EXPECT_TRUE(f.rows().pin->isChecked());
        EXPECT_FALSE(f.rows().top->isChecked());
        EXPECT_FALSE(f.rows().discreet->isChecked());
        EXPECT_TRUE(f.rows().soundsToggle->isChecked());
    }
}

TEST(MenuBarController, LanguageRowsCheckTheChoiceAndTheSystemRowWithoutOne)
{
    MenuFixture f;
    // With no choice stored, the system row, which has no table text, is the checked one, and a
    // separator follows it at index 1.
    f.localizer.setChoice(std::nullopt, {});
    f.show(quietModel());
    auto* languages = f.submenu(f.rows().language);
    EXPECT_EQ(MenuFixture::checkedTitles(languages), std::vector<std::string> { "language.system" });
    EXPECT_TRUE(languages->actions()[1]->isSeparator());
    // Choosing German also switches the localizer, so on the next update the top row's title is
    // rebuilt as "Sprache (Deutsch)".
    f.localizer.setChoice(Language::de, {});
    f.show(quietModel());
    EXPECT_EQ(MenuFixture::checkedTitles(languages), std::vector<std::string> { "Deutsch" });
    EXPECT_EQ(f.rows().language->text().toStdString(), "Sprache (Deutsch)");
}

TEST(MenuBarController, DemoRowsCheckThePlayingClipAndShowTheStopRowOnlyThen)
{
    MenuFixture f;
    MenuModel model = quietModel();
    f.show(model);
    auto* demo = f.submenu(f.rows().demo);
    EXPECT_TRUE(MenuFixture::checkedTitles(demo).empty());
    // Without a playing clip the submenu shows 8 rows; with one it shows 10, ending in the stop
    // row, and the status line starts with the "demo.prefix" key, which the rfind at position 0
    // tests.
    EXPECT_EQ(MenuFixture::visibleTitles(demo).size(), 8u);
    model.demoClip = Clip::sick;
    model.state = PupnikCore::ClipSelector::demoState(Clip::sick);
    f.show(model);
    EXPECT_EQ(MenuFixture::checkedTitles(demo), std::vector<std::string> { "state.sick" });
    EXPECT_EQ(MenuFixture::visibleTitles(demo).back(), "menu.demo.stop");
    EXPECT_EQ(MenuFixture::visibleTitles(demo).size(), 10u);
    EXPECT_EQ(f.rows().statusLine->text().toStdString().rfind("demo.prefix", 0), 0u);
}

TEST(MenuBarController, HookRowsFollowInstalledUpgradeAndCodex)
{
    struct Case {
        char const* name;
        bool installed;
        bool upgrade;
        bool codexAvailable;
        bool codexSetting;
        char const* connectTitle;
        bool connectEnabled;
        bool disconnectShown;
        bool updateShown;
        char const* codexTitle;
        bool codexEnabled;
        bool codexChecked;
    };
    // Once installed, the connect row says "menu.connected", is checked and disabled, and
    // disconnect shows; the update row needs both installed and an upgrade; Codex unavailable
    // forces the ".unavailable" title, disabled and unchecked even with the setting on, and
    // otherwise its check follows sourceCodex.
    Case const cases[] = {
        { "not installed", false, false, true, true, "menu.connect", true, false, false, "menu.source.codex", true, true },
        { "installed", true, false, true, false, "menu.connected", false, true, false, "menu.source.codex", true, false },
        { "installed, outdated", true, true, false, true, "menu.connected", false, true, true, "menu.source.codex.unavailable", false, false },
        { "upgrade without install", false, true, false, false, "menu.connect", true, false, false, "menu.source.codex.unavailable", false, false },
    };
    MenuFixture f;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        MenuModel model = quietModel();
        model.installed = c.installed;
        model.needsHookUpgrade = c.upgrade;
        model.codexAvailable = c.codexAvailable;
        model.settings.sourceCodex = c.codexSetting;
        f.show(model);
        EXPECT_EQ(f.rows().connect->text().toStdString(), c.connectTitle);
        EXPECT_EQ(f.rows().connect->isEnabled(), c.connectEnabled);
        EXPECT_EQ(f.rows().connect->isChecked(), c.installed);
        EXPECT_EQ(f.rows().disconnect->isVisible(), c.disconnectShown);
        EXPECT_EQ(f.rows().updateHooks->isVisible(), c.updateShown);
        EXPECT_EQ(f.rows().codex->text().toStdString(), c.codexTitle);
        EXPECT_EQ(f.rows().codex->isEnabled(), c.codexEnabled);
        EXPECT_EQ(f.rows().codex->isChecked(), c.codexChecked);
        EXPECT_TRUE(f.rows().sources->isEnabled());
    }
}

TEST(MenuBarController, InfoRowsAndBarsFollowTheStateAndDiscreetMode)
{
    // A NaN share still counts as a source with a bar, as the "codex and process" case shows.
    double const nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        char const* name;
        bool discreet;
        std::map<std::string, PawletKit::QuotaInfo> quota;
        bool quotaLineShown;
        std::vector<std::string> barSources;
    };
    // One bar is shown per source, up to the three bar rows, and unused bars are hidden with a
    // null image and no text; discreet mode hides the quota line and every bar and leaves only
    // "Pupnik" in the status line.
    Case const cases[] = {
        { "no quota", false, {}, false, {} },
        { "claude and codex", false, { { "claude", fiveHour(50) }, { "codex", fiveHour(1) } }, true, { "claude", "codex" } },
        { "codex and process", false, { { "process", fiveHour(100) }, { "codex", fiveHour(nan) } }, true, { "codex", "process" } },
        { "discreet", true, { { "claude", fiveHour(50) } }, false, {} },
    };
    MenuFixture f;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        MenuModel model = quietModel();
        model.settings.discreet = c.discreet;
        model.state.quotaBySource = c.quota;
        // The overall quota is the first source's in map order, so claude's in the second case and
        // codex's in the third.
        if (!c.quota.empty())
            model.state.quota = c.quota.begin()->second;
        f.show(model);
        EXPECT_FALSE(f.rows().statusLine->text().isEmpty());
        EXPECT_FALSE(f.rows().statusLine->isEnabled());
        if (c.discreet) {
            EXPECT_EQ(f.rows().statusLine->text().toStdString(), "Pupnik");
        }
        EXPECT_EQ(f.rows().quotaLine->isVisible(), c.quotaLineShown);
        EXPECT_EQ(f.rows().quotaLine->text().isEmpty(), !c.quotaLineShown);
        for (size_t i = 0; i < 3; ++i) {
            QWidgetAction* row = f.rows().quotaBars[i];
            auto* widget = qobject_cast<QuotaBarWidget*>(row->defaultWidget());
            ASSERT_NE(widget, nullptr);
            bool const shown = i < c.barSources.size();
            EXPECT_EQ(row->isVisible(), shown) << i;
            EXPECT_EQ(widget->bar().isNull(), !shown) << i;
            EXPECT_EQ(row->text().isEmpty(), !shown) << i;
        }
    }
}

TEST(MenuBarController, BarImagesAreSizedAndColouredBySource)
{
    MenuFixture f;
    MenuModel model = quietModel();
    model.state.quotaBySource = { { "claude", fiveHour(50) }, { "codex", fiveHour(0.5) }, { "process", fiveHour(100) } };
    f.show(model);
    auto bar = [&](size_t i) { return qobject_cast<QuotaBarWidget*>(f.rows().quotaBars[i]->defaultWidget())->bar(); };
    // Samples the middle row of the 8-point-high bar, scaling by the device pixel ratio so the
    // check holds at any density.
    auto colourAt = [](QImage const& image, double x) {
        double const ratio = image.devicePixelRatio();
        return image.pixelColor(int(x * ratio), int(4 * ratio));
    };
    // Every bar is 120 by 8 points however full it is.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(bar(i).deviceIndependentSize(), QSizeF(120, 8));
    // Half of claude's bar is orange; the rest is only the faint track.
    EXPECT_EQ(colourAt(bar(0), 30).rgb(), QColor(255, 149, 0).rgb());
    EXPECT_LT(colourAt(bar(0), 90).alpha(), 80);
    // Half a percent still shows as a green dot at the start of the track.
    EXPECT_EQ(colourAt(bar(1), 4).rgb(), QColor(52, 199, 89).rgb());
    EXPECT_LT(colourAt(bar(1), 20).alpha(), 80);
    // A full bar reaches x = 116, near the right end of 120, in grey.
    EXPECT_EQ(colourAt(bar(2), 116).rgb(), QColor(142, 142, 147).rgb());
}

TEST(MenuBarController, LoginRowFollowsTheLoginStatus)
{
    struct Case {
        LoginItemStatus status;
        char const* title;
        bool enabled;
        bool checked;
        bool mixedMark;
    };
    // Approval waiting shows its own title, unchecked, with an icon as the mixed mark; unavailable
    // disables the row; the last case returns to notRegistered to check that title and icon are
    // cleared again.
    Case const cases[] = {
        { LoginItemStatus::unavailable, "menu.launchAtLogin", false, false, false },
        { LoginItemStatus::notRegistered, "menu.launchAtLogin", true, false, false },
        { LoginItemStatus::enabled, "menu.launchAtLogin", true, true, false },
        { LoginItemStatus::requiresApproval, "menu.launchAtLogin.approval", true, false, true },
        { LoginItemStatus::notRegistered, "menu.launchAtLogin", true, false, false },
    };
    MenuFixture f;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.title);
        f.login = c.status;
        f.show(quietModel());
        EXPECT_EQ(f.rows().login->text().toStdString(), c.title);
        EXPECT_EQ(f.rows().login->isEnabled(), c.enabled);
        EXPECT_EQ(f.rows().login->isChecked(), c.checked);
        EXPECT_EQ(!f.rows().login->icon().isNull(), c.mixedMark);
    }
}

TEST(MenuBarController, EveryRowCallsItsActionWithTheRowsValue)
{
    MenuFixture f;
    MenuModel model = quietModel();
    // Installed with an upgrade due, and Codex available, puts every row below into the state in
    // which it is offered.
    model.installed = true;
    model.needsHookUpgrade = true;
    model.codexAvailable = true;
    f.show(model);
    auto const& rows = f.rows();
    // in picks a submenu row by index; last counts back from the end of a menu, 0 being the last
    // row.
    auto in = [&](QAction* parent, int index) { return f.submenu(parent)->actions()[index]; };
    auto last = [&](QMenu* menu, int fromEnd) { return menu->actions()[menu->actions().size() - 1 - fromEnd]; };
    struct Case {
        QAction* row;
        char const* call;
    };
    // Row 2 of sounds is the preview, row 2 of size the 128-point size, row 3 of skin geo, row 0
    // of language the system row and row 1 of demo the walk clip; the main menu ends with
    // feedback, about and quit.
    Case const cases[] = {
        { rows.show, "toggleVisible" },
        { rows.pin, "togglePinned" },
        { rows.top, "toggleTop" },
        { rows.discreet, "toggleDiscreet" },
        { rows.soundsToggle, "toggleSounds" },
        { in(rows.sounds, 2), "previewSound" },
        { in(rows.size, 2), "setHeight 128" },
        { in(rows.skin, 3), "setSkin geo" },
        { in(rows.language, 0), "setLanguage system" },
        { in(rows.demo, 1), "demo walk" },
        { last(f.submenu(rows.demo), 0), "demo stop" },
        { rows.login, "toggleLogin" },
        { rows.disconnect, "disconnect" },
        { rows.updateHooks, "updateHooks" },
        { rows.codex, "toggleCodex" },
        { rows.process, "toggleProcess" },
        { rows.syncToggle, "toggleSync" },
        { last(f.controller->menu(), 2), "feedback" },
        { last(f.controller->menu(), 1), "about" },
        { last(f.controller->menu(), 0), "quit" },
    };
    for (auto const& c : cases) {
        f.actions->calls.clear();
        c.row->trigger();
        EXPECT_EQ(f.actions->calls, std::vector<std::string> { c.call });
    }
    // Connecting is offered, and answered, only while nothing is installed.
    f.actions->calls.clear();
    // The connect row is disabled while installed, and triggering a disabled QAction does nothing,
    // so no call is logged until an update with installed false enables it.
    rows.connect->trigger();
    EXPECT_TRUE(f.actions->calls.empty());
    model.installed = false;
    f.show(model);
    rows.connect->trigger();
    EXPECT_EQ(f.actions->calls, std::vector<std::string> { "connect" });
    // Each language row names its language.
    for (QAction* row : f.submenu(rows.language)->actions()) {
        // Rows without data are skipped; every other row's data is the language code its call must
        // carry.
        if (row->isSeparator() || !row->data().isValid())
            continue;
        f.actions->calls.clear();
        row->trigger();
        EXPECT_EQ(f.actions->calls, std::vector<std::string> { "setLanguage " + row->data().toString().toStdString() });
    }
}

TEST(MenuBarController, RowsWithAForeignValueFallBackSafely)
{
    MenuFixture f;
    auto first = [&](QAction* parent) { return f.submenu(parent)->actions()[0]; };
    struct Case {
        QAction* row;
        QVariant value;
        std::vector<std::string> calls;
    };
    // A size or skin row with data it cannot read calls nothing, even for "96" as text or "Soft"
    // in the wrong case, while demo and language rows fall back to stopping the demo and following
    // the system.
    Case const cases[] = {
        { first(f.rows().size), QVariant(QStringLiteral("96")), {} },
        { first(f.rows().skin), QVariant(QStringLiteral("Soft")), {} },
        { first(f.rows().skin), QVariant(3.0), {} },
        { first(f.rows().demo), QVariant(QStringLiteral("dance")), { "demo stop" } },
        { first(f.rows().language), QVariant(QStringLiteral("xx")), { "setLanguage system" } },
        { first(f.rows().language), QVariant(42.0), { "setLanguage system" } },
    };
    for (auto const& c : cases) {
        f.actions->calls.clear();
        c.row->setData(c.value);
        c.row->trigger();
        EXPECT_EQ(f.actions->calls, c.calls) << c.value.toString().toStdString();
    }
}

TEST(MenuBarController, OnlyTheMainMenuAsksForAModelAndAGoneDelegateIsLeftAlone)
{
    MenuFixture f;
    f.actions->model = quietModel();
    f.actions->model.installed = true;
    // Opening a submenu asks for no model; opening the main menu asks once, and the update from
    // that model marks the connect row as connected.
    emit f.submenu(f.rows().sources)->aboutToShow();
    EXPECT_EQ(f.actions->modelsMade, 0);
    emit f.controller->menu()->aboutToShow();
    EXPECT_EQ(f.actions->modelsMade, 1);
    EXPECT_EQ(f.rows().connect->text().toStdString(), "menu.connected");

    // After the fixture drops its delegate, opening the menu and triggering rows, quit included,
    // must not reach it, and the rows keep what the last model showed.
    f.actions.reset();
    emit f.controller->menu()->aboutToShow();
    f.rows().show->trigger();
    f.controller->menu()->actions().back()->trigger();
    EXPECT_EQ(f.rows().connect->text().toStdString(), "menu.connected");
}

TEST(MenuBarController, TheIconIsRedrawnOnlyWhenTheBadgeChanges)
{
    // With a tray the icon is drawn during construction; setting the badge to its current value
    // draws nothing and only a change repaints, and the tooltip is the "app.name" text.
    MenuFixture f(true);
    ASSERT_NE(f.controller->statusItem(), nullptr);
    EXPECT_EQ(f.controller->badgeShown(), false);
    int const first = f.iconsDrawn;
    EXPECT_GT(first, 0);
    EXPECT_FALSE(f.controller->statusItem()->icon().isNull());
    f.controller->setBadge(false);
    EXPECT_EQ(f.iconsDrawn, first);
    f.controller->setBadge(true);
    int const second = f.iconsDrawn;
    EXPECT_GT(second, first);
    f.controller->setBadge(true);
    EXPECT_EQ(f.iconsDrawn, second);
    EXPECT_EQ(f.controller->statusItem()->toolTip().toStdString(), "Pupnik");
}

TEST(MenuBarController, TheIconIsPutUpEvenBeforeTheDesktopHasATray)
{
    // The test platform has no tray; one that starts later takes the shown icon.
    MenuFixture f(std::nullopt);
    // The icon is shown with the menu as its context menu although no tray was reported.
    ASSERT_NE(f.controller->statusItem(), nullptr);
    EXPECT_TRUE(f.controller->statusItem()->isVisible());
    EXPECT_FALSE(f.controller->statusItem()->icon().isNull());
    EXPECT_EQ(f.controller->statusItem()->contextMenu(), f.controller->menu());
}

// A press another window of ours took while it held the pointer is handed on: on the icon, the
// buttons that open the menu there open it at the press, with a fresh model.
TEST(MenuBarController, APressTakenElsewhereOpensTheMenuOnlyOnTheIcon)
{
    // QRect's right and bottom are its last pixels, so the icon covers x 500 to 523 and y 570 to
    // 593: the center (512, 582) and bottomRight (523, 593) are on it, bottomLeft plus one row,
    // (500, 594), is not.
    QRect const place(500, 570, 24, 24);
    struct Case {
        char const* name;
        std::optional<bool> tray;
        std::optional<QRect> place;
        QPoint where;
        Qt::MouseButton button;
        bool opened;
    };
    for (auto const& c : {
             Case { "right button on the icon", true, place, place.center(), Qt::RightButton, true },
             Case { "left button on the icon's last pixel", true, place, place.bottomRight(), Qt::LeftButton, true },
             Case { "middle button on the icon", true, place, place.center(), Qt::MiddleButton, false },
             Case { "right button just below the icon", true, place, place.bottomLeft() + QPoint(0, 1), Qt::RightButton, false },
             Case { "a tray that does not say where the icon is", true, QRect(), QPoint(0, 0), Qt::RightButton, false },
             Case { "no tray", false, place, place.center(), Qt::RightButton, false },
         }) {
        SCOPED_TRACE(c.name);
        MenuFixture f(c.tray, c.place);
        f.actions->model = quietModel();
        f.actions->model.installed = true;
        // An opened menu asks for exactly one model and calls no action; the menu is hidden again
        // before the fixture goes.
        EXPECT_EQ(f.controller->openMenuForIconPress(c.where, c.button), c.opened);
        EXPECT_EQ(f.controller->menu()->isVisible(), c.opened);
        EXPECT_EQ(f.actions->modelsMade, c.opened ? 1 : 0);
        EXPECT_TRUE(f.actions->calls.empty());
        f.controller->menu()->hide();
    }
}

TEST(MenuBarController, WithoutATrayTheMenuStillWorksAndTheBadgeIsRemembered)
{
    MenuFixture f(false);
    // Without a tray there is no status item and nothing is painted, not even for a badge, yet the
    // badge state is kept and the rows still call their actions.
    EXPECT_EQ(f.controller->statusItem(), nullptr);
    EXPECT_EQ(f.iconsDrawn, 0);
    f.controller->setBadge(true);
    EXPECT_EQ(f.controller->badgeShown(), true);
    EXPECT_EQ(f.iconsDrawn, 0);
    f.rows().pin->trigger();
    EXPECT_EQ(f.actions->calls, std::vector<std::string> { "togglePinned" });
}

TEST(MenuBarController, ALanguageChangeRebuildsEveryRowInTheNewLanguage)
{
    MenuFixture f;
    std::vector<std::string> steps;
    LanguageChange change;
    // The stored choice is the language code, logged as "none" when following the system.
    change.storeChoice = [&](std::optional<std::string> code) { steps.push_back("store " + code.value_or("none")); };
    change.localizer = &f.localizer;
    change.preferredLanguages = std::vector<std::string> { "en-US" };
    change.menuBar = f.controller.get();
    change.makeMenuModel = [&] {
        steps.push_back("model");
        return quietModel();
    };
    change.refreshPetTooltip = [&] { steps.push_back("tooltip"); };
    change.relocalizeOnboarding = [&] { steps.push_back("onboarding"); };
    change.relocalizeApprovalPopover = [&] { steps.push_back("popover"); };
    // apply stores the choice, asks for a model, then refreshes the tooltip, onboarding and
    // approval popover in that order, and the menu comes back in German with Deutsch checked.
    change.apply(Language::de);
    EXPECT_EQ(steps, (std::vector<std::string> { "store de", "model", "tooltip", "onboarding", "popover" }));
    EXPECT_EQ(f.localizer.language(), Language::de);
    EXPECT_EQ(f.rows().size->text().toStdString(), "Größe");
    EXPECT_EQ(f.rows().language->text().toStdString(), "Sprache (Deutsch)");
    EXPECT_EQ(f.submenu(f.rows().size)->actions()[0]->text().toStdString(), "Klein  72 pt");
    EXPECT_EQ(f.controller->menu()->actions().back()->text().toStdString(), "Beenden");
    EXPECT_EQ(MenuFixture::checkedTitles(f.submenu(f.rows().language)), std::vector<std::string> { "Deutsch" });

    steps.clear();
    // Clearing the choice follows the preferred list, and with "en-US" the English texts return.
    change.apply(std::nullopt);
    EXPECT_EQ(steps.front(), "store none");
    EXPECT_EQ(f.localizer.choice(), std::nullopt);
    EXPECT_EQ(f.rows().size->text().toStdString(), "Size");

    // Following the system means following its preferred languages.
    change.preferredLanguages = std::vector<std::string> { "de-AT" };
    // With "de-AT" preferred the German texts come back from the preferred list alone, while the
    // checked row stays the system one since no choice is stored.
    change.apply(std::nullopt);
    EXPECT_EQ(f.rows().size->text().toStdString(), "Größe");
    EXPECT_EQ(MenuFixture::checkedTitles(f.submenu(f.rows().language)), std::vector<std::string> { "language.system" });
}
