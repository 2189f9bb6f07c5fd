/*
 * A disabled test, run by hand, that fills a fixed MenuModel, builds a MenuBarController on the
 * system clock and time zone, and drives it with Qt single-shot timers. The timers open the menu,
 * optionally one submenu, then grab the screen if asked and quit the event loop. Every action is a
 * no-op, so clicking in the preview changes nothing, and the menu always shows the model set here.
 */
#include "Pupnik/MenuBarController.hpp"
#include "Pupnik/SpriteStore.hpp"
#include "app-core/Localizer.hpp"
#include "app-core/PreferredLanguages.hpp"
#include "platform/Time/SystemTimeZone.hpp"

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Pupnik;

namespace {

// makeMenuModel returns the public model, which the test fills before the controller is built;
// every other action does nothing.
class PreviewActions final : public MenuBarActions {
public:
    PupnikCore::MenuModel model;
    PupnikCore::MenuModel makeMenuModel() override { return model; }
    void toggleVisible() override { }
    void togglePinned() override { }
    void toggleTop() override { }
    void toggleDiscreet() override { }
    void toggleSounds() override { }
    void previewSound() override { }
    void setHeight(double) override { }
    void setSkin(PupnikCore::Skin) override { }
    void setLanguage(std::optional<PupnikCore::Language>) override { }
    void demo(std::optional<PupnikCore::Clip>) override { }
    void toggleLogin() override { }
    void connect() override { }
    void disconnect() override { }
    void updateHooks() override { }
    void toggleCodex() override { }
    void toggleProcess() override { }
    void toggleSync() override { }
    void feedback() override { }
    void about() override { }
    void quit() override { }
};

// Builds a QuotaInfo with only the five-hour and seven-day usage set.
PawletKit::QuotaInfo usage(double fiveHour, double sevenDay)
{
    PawletKit::QuotaInfo quota;
    quota.fiveHourUsed = fiveHour;
    quota.sevenDayUsed = sevenDay;
    return quota;
}

}

// Shows the tray icon and opens the menu on a real display for a person to look at; run by hand
// under a window manager with a tray. PUPNIK_PREVIEW_LANG picks the language, PUPNIK_PREVIEW_SHOT
// names a PNG of the whole screen to write, PUPNIK_PREVIEW_SUBMENU (sources, sync,
// language or demo) opens that submenu too.
TEST(MenuPreview, DISABLED_ShowsTheTrayIconAndTheOpenMenu)
{
    // The language code falls back to "en". It is set on the shared localiser before the
    // controller exists, so the menu's texts are built in that language.
    auto const language = PupnikCore::Language::fromCode(qEnvironmentVariable("PUPNIK_PREVIEW_LANG", "en").toStdString());
    PupnikCore::Localizer::shared().setChoice(language, PupnikCore::PreferredLanguages::ofSystem());

    auto actions = std::make_shared<PreviewActions>();
    auto& model = actions->model;
    model.state.gait = PawletKit::Gait::walk;
    model.state.busySessions = 2;
    model.state.knownSessions = 2;
    model.state.sourceCounts = { { "claude", 1 }, { "codex", 1 } };
    model.state.quota = usage(63, 20);
    // The per-source values span almost nothing, part use and a full 100/100 for process.
    model.state.quotaBySource = { { "claude", usage(63, 20) }, { "codex", usage(0.5, 4) }, { "process", usage(100, 100) } };
    model.connection = PupnikCore::ConnectionState::connected;
    model.settings.discreet = false;
    model.settings.sounds = true;
    model.settings.skin = PupnikCore::Skin::geo;
    model.installed = true;
    model.needsHookUpgrade = true;
    model.codexAvailable = true;
    // The last sync is set 120 seconds before the real current time.
    model.syncStatus = PupnikCore::SyncStatus::ready(PawletKit::Date::fromSeconds(PawletKit::Date::now().secondsSince1970 - 120));

    // The icon is the first geo idle frame under PUPNIK_SHARE_DIR, matching the geo skin chosen
    // above.
    QImage const sprite(QString(PUPNIK_SHARE_DIR) + "/Sprites/geo/idle/00.png");
    MenuBarController::Services services;
    services.loginStatus = [] { return PupnikCore::LoginItemStatus::requiresApproval; };
    Platform::SystemClock clock;
    Platform::SystemTimeZone zone;
    MenuBarController controller(sprite, &SpriteStore::menuBarIconImage, clock, zone, services);
    controller.setActions(actions);
    controller.setBadge(true);

    QString const which = qEnvironmentVariable("PUPNIK_PREVIEW_SUBMENU");
    auto const& rows = controller.rows();
    // An unset or unknown PUPNIK_PREVIEW_SUBMENU gives nullptr, and then no submenu is opened.
    QAction* const submenu = which == "sources" ? rows.sources
        : which == "sync"                       ? rows.sync
        : which == "language"                   ? rows.language
        : which == "demo"                       ? rows.demo
                                                : nullptr;
    // The lambdas capture locals by reference; this holds because QApplication::exec below blocks
    // until the 3500 ms timer quits the loop. The menu opens 40 points in from the bottom-right of
    // the primary screen.
    QTimer::singleShot(1500, [&] {
        QRect const screen = QGuiApplication::primaryScreen()->geometry();
        controller.menu()->popup(QPoint(screen.right() - 40, screen.bottom() - 40));
        if (submenu)
            QTimer::singleShot(500, [&] {
                controller.menu()->setActiveAction(submenu);
                // The submenu is placed beside its row: the row's top-left moved into screen
                // coordinates by the menu's position, then shifted right by the menu's width less
                // 4.
                submenu->menu()->popup(controller.menu()->actionGeometry(submenu).topLeft() + controller.menu()->pos()
                    + QPoint(controller.menu()->width() - 4, 0));
            });
    });
    // At 3.5 s both popups have had time to open, so the grab shows them before the menu is hidden
    // and the loop ends.
    QTimer::singleShot(3500, [&] {
        if (qEnvironmentVariableIsSet("PUPNIK_PREVIEW_SHOT"))
            QGuiApplication::primaryScreen()->grabWindow(0).save(qEnvironmentVariable("PUPNIK_PREVIEW_SHOT"), "PNG");
        controller.menu()->hide();
        QApplication::quit();
    });
    QApplication::exec();
    // The only automatic check is that the controller made a tray item; everything else is judged
    // by eye.
    EXPECT_NE(controller.statusItem(), nullptr);
}
