/*
 * Tests the Qt window that shows the approval requests held by a PupnikCore::ApprovalPopover. A
 * Harness joins a popover on a manual clock to the window, records every decision and terminal
 * request, and anchors the window to a shown pet widget. Each test opens a list of requests and
 * lets the clock pass the settle time. It then checks labels, list rows, the coloured summary
 * document, sizes and scroll bars, keys and buttons, placement and pixels. The popover holds the
 * selection and whether it is shown; the window reads that state and passes clicks back through
 * the popover's callbacks, and either of the two may be destroyed first.
 */
#include "Pupnik/ApprovalPopoverWindow.hpp"

#include "app-core/ApprovalTexts.hpp"
#include "app-core/Localized.hpp"
#include "app-core/Localizer.hpp"
#include "platform/testing/ManualClock.hpp"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Pupnik;
using PawletKit::ApprovalDecision;
using PawletKit::ApprovalRequest;
using PupnikCore::SummaryLine;

namespace {

// Converts a UTF-8 std::string to a QString, so that expectations built from std::string compare
// against widget texts.
QString q(std::string const& text) { return QString::fromStdString(text); }

// Has headers, a hunk line, context lines, one removal and one addition. There is no trailing
// newline, so the text view's plain text can equal it exactly.
constexpr char const* editDiff = "--- a/src/notes.txt\n"
                                 "+++ b/src/notes.txt\n"
                                 "@@ -1,3 +1,3 @@\n"
                                 " first line\n"
                                 "-second line\n"
                                 "+second line, edited\n"
                                 " third line";

// The target lies inside a cwd that ends in a slash. The label test expects the file name and the
// cwd's last folder even so. The session id is derived from the request id.
ApprovalRequest editRequest(std::string const& id)
{
    ApprovalRequest r;
    r.id = id;
    r.tool = "Edit";
    r.target = "/home/dev/project/src/notes.txt";
    r.cwd = "/home/dev/project/";
    r.summary = editDiff;
    r.sessionId = "s-" + id;
    return r;
}

// The summary equals the target, and the cwd has no trailing slash.
ApprovalRequest bashRequest(std::string const& id)
{
    ApprovalRequest r;
    r.id = id;
    r.tool = "Bash";
    r.target = "npm test";
    r.cwd = "/home/dev/web";
    r.summary = "npm test";
    return r;
}

// One recorded onDecide call. The defaulted equality lets whole vectors of decisions be compared
// in EXPECT_EQ.
struct Decision {
    std::string id;
    ApprovalDecision decision;
    bool operator==(Decision const&) const = default;
};

// A popover on a manual clock, its window, and a stand-in for the pet to anchor to.
struct Harness {
    Harness()
    {
        // Like a driver, this drops the answered request from `pending` and pushes the shorter
        // list back through update(). That is how the next request moves up in
        // TwoRequestsAnsweredOneAfterTheOther.
        popover->onDecide = [this](std::string const& id, ApprovalDecision decision) {
            decisions.push_back({ id, decision });
            if (driverAnswersAtOnce) {
                std::erase_if(pending, [&](auto const& r) { return r.id == id; });
                popover->update(pending);
            }
        };
        popover->onOpenTerminal = [this](ApprovalRequest const& r) {
            terminalRequests.push_back(r.id);
            // Recorded at call time. ButtonsAndKeys expects false here, so the window must already
            // be hidden when it calls onOpenTerminal.
            shownWhenTerminalOpened = window->isVisible();
        };
        // The pet gets a fixed geometry and is shown, so it has a real screen position for the
        // window to anchor to.
        pet.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
        pet.setGeometry(300, 400, 120, 96);
        pet.show();
        window->setAnchor(&pet);
    }
    Harness(Harness const&) = delete;
    Harness& operator=(Harness const&) = delete;

    // `pending` keeps a copy for the onDecide handler. Advancing the clock 0.6 s passes the settle
    // window: without it, allow and deny clicks are ignored, as the "too soon" case shows.
    // processEvents lets the show and layout happen before any checks.
    void open(std::vector<ApprovalRequest> list, bool settle = true)
    {
        pending = list;
        popover->show(list);
        if (settle)
            clock.advance(0.6);
        QCoreApplication::processEvents();
    }

    void key(int key, bool autoRepeat = false)
    {
        // A plain key press with no modifiers and no text. autoRepeat marks it as a held-down
        // repeat.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
        // Sent to the focused deny button, from where an unused key travels up to the popup.
        QApplication::sendEvent(window->denyButton(), &press);
    }

    // Entry 0 of listRows() is the heading label, so request rows start at 1. Out of range,
    // value() gives null, and qobject_cast also gives null for anything that is not a button.
    QPushButton* row(int index) const { return qobject_cast<QPushButton*>(window->listRows().value(index + 1)); }

    // Moves only when a test advances it; the popover reads its settle timing from it.
    Platform::ManualClock clock;
    // Members are built in declaration order, so the clock exists before the popover, and the
    // popover before the window that takes it.
    std::shared_ptr<PupnikCore::ApprovalPopover> popover = std::make_shared<PupnikCore::ApprovalPopover>(clock);
    std::unique_ptr<ApprovalPopoverWindow> window = std::make_unique<ApprovalPopoverWindow>(popover);
    QWidget pet;
    std::vector<ApprovalRequest> pending;
    // When true, each decision removes its request from `pending` and updates the popover at once.
    bool driverAnswersAtOnce { true };
    std::vector<Decision> decisions;
    std::vector<std::string> terminalRequests;
    // Starts true, so a false value proves that onOpenTerminal ran while the window was hidden.
    bool shownWhenTerminalOpened { true };
};

// Gives one entry per text block: the block's text and the foreground colour of its first fragment
// only. An empty block has no fragment and keeps a default, invalid QColor.
std::vector<std::pair<QString, QColor>> documentLines(QTextDocument const& document)
{
    std::vector<std::pair<QString, QColor>> lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QColor colour;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            colour = it.fragment().charFormat().foreground().color();
            break;
        }
        lines.emplace_back(block.text(), colour);
    }
    return lines;
}

}

TEST(ApprovalPopoverWindow, OneRequestShowsNoList)
{
    Harness h;
    h.open({ editRequest("a") });

    ASSERT_TRUE(h.window->isVisible());
    // With a single request the list box stays hidden and has no rows at all.
    EXPECT_TRUE(h.window->listBox()->isHidden());
    EXPECT_TRUE(h.window->listRows().isEmpty());
    EXPECT_EQ(h.window->toolLabel()->text(), "Edit");
    // The file name, a separator, then the last folder of the cwd.
    EXPECT_EQ(h.window->targetLabel()->text(), q("notes.txt  \xC2\xB7  project"));
    EXPECT_EQ(h.window->textView()->toPlainText(), editDiff);
    EXPECT_TRUE(h.window->truncationLabel()->isHidden());
    EXPECT_EQ(h.window->allowButton()->text(), q(PupnikCore::localized("approval.allow")));
    EXPECT_EQ(h.window->denyButton()->text(), q(PupnikCore::localized("approval.deny")));
    EXPECT_EQ(h.window->terminalButton()->text(), q(PupnikCore::localized("approval.terminal")));
    // Deny holds keyboard focus, which is why the key() helper sends its events there.
    EXPECT_EQ(QApplication::focusWidget(), h.window->denyButton());
}

TEST(ApprovalPopoverWindow, ButtonsFollowTheLanguageChosenAfterTheWindowWasBuilt)
{
    auto& localizer = PupnikCore::Localizer::shared();
    // The localizer is a shared singleton, so the current choice is saved here and restored before
    // any EXPECT can fail.
    auto const before = localizer.choice();
    std::vector<std::string> const english { "en-US" };
    // Every setChoice call passes the same preferred-language list, so only the chosen language
    // changes.
    localizer.setChoice(PupnikCore::Language::en, english);
    Harness h;
    // As at start with a stored language: the window exists before the language is read.
    localizer.setChoice(PupnikCore::Language::de, english);
    // A change heard before any request was shown, while the views are not built yet.
    h.window->relocalize();
    h.open({ bashRequest("a") });
    // These views were built after the German relocalize, so they must pick up the language that
    // relocalize stored before the views existed.
    std::vector<QString> const german { h.window->denyButton()->text(), h.window->terminalButton()->text(), h.window->allowButton()->text() };
    localizer.setChoice(PupnikCore::Language::fr, english);
    // This second relocalize has to rewrite button texts that are already built.
    h.window->relocalize();
    std::vector<QString> const french { h.window->denyButton()->text(), h.window->terminalButton()->text(), h.window->allowButton()->text() };
    localizer.setChoice(before, english);

    EXPECT_EQ(german, (std::vector<QString> { q("Ablehnen"), q("Terminal öffnen"), q("Erlauben") }));
    EXPECT_EQ(french[0], q("Refuser"));
}

TEST(ApprovalPopoverWindow, TwoRequestsListBothAndARowSelects)
{
    Harness h;
    // Both requests show, and the first one starts out selected.
    h.open({ editRequest("a"), bashRequest("b") });

    EXPECT_FALSE(h.window->listBox()->isHidden());
    auto rows = h.window->listRows();
    ASSERT_EQ(rows.size(), 3);
    auto* heading = qobject_cast<QLabel*>(rows[0]);
    ASSERT_TRUE(heading);
    // The heading text comes from ApprovalTexts for a count of 2.
    EXPECT_EQ(heading->text(), q(PupnikCore::ApprovalTexts::heading(2)));
    // The selected row has a marker prefix and a heavier font. Unselected rows start with three
    // spaces instead. The Edit row shows only the target's file name.
    EXPECT_EQ(h.row(0)->text(), q("\xE2\x96\xB8  Edit  notes.txt"));
    EXPECT_EQ(h.row(1)->text(), q("   Bash  npm test"));
    EXPECT_GT(h.row(0)->font().weight(), h.row(1)->font().weight());

    // Clicking a row changes the popover's selection, and the detail views reload from the request
    // that is now selected.
    h.row(1)->click();

    EXPECT_EQ(h.popover->selectedID(), "b");
    EXPECT_EQ(h.row(0)->text(), q("   Edit  notes.txt"));
    EXPECT_EQ(h.row(1)->text(), q("\xE2\x96\xB8  Bash  npm test"));
    EXPECT_EQ(h.window->toolLabel()->text(), "Bash");
    EXPECT_EQ(h.window->targetLabel()->text(), q("npm test  \xC2\xB7  web"));
    EXPECT_EQ(h.window->textView()->toPlainText(), "npm test");
    // Picking a row starts a new settle window.
    h.window->allowButton()->click();
    // The clock had already passed 0.6 s, but the row click started a new settle window, so this
    // allow is ignored.
    EXPECT_TRUE(h.decisions.empty());
}

TEST(ApprovalPopoverWindow, SummaryColouredByDiffRole)
{
    Harness h;
    QPalette const palette = h.window->textView()->palette();
    // The extra lines probe the edge cases. By the table below, three signs followed by a space or
    // by the end of the line form a header, while "++x" and "--y" count as changes. A leading
    // space makes any line context.
    auto const document = h.window->attributedSummary(std::string(editDiff) + "\n+++ c\n++x\n--y\n---\n@@ z\n +a\n -b");
    struct Line {
        char const* text;
        SummaryLine::Tone tone;
    } const expected[] = {
        { "--- a/src/notes.txt", SummaryLine::Tone::secondary },
        { "+++ b/src/notes.txt", SummaryLine::Tone::secondary },
        { "@@ -1,3 +1,3 @@", SummaryLine::Tone::secondary },
        { " first line", SummaryLine::Tone::plain },
        { "-second line", SummaryLine::Tone::removed },
        { "+second line, edited", SummaryLine::Tone::added },
        { " third line", SummaryLine::Tone::plain },
        { "+++ c", SummaryLine::Tone::secondary },
        { "++x", SummaryLine::Tone::added },
        { "--y", SummaryLine::Tone::removed },
        { "---", SummaryLine::Tone::secondary },
        { "@@ z", SummaryLine::Tone::secondary },
        { " +a", SummaryLine::Tone::plain },
        { " -b", SummaryLine::Tone::plain },
    };
    auto const lines = documentLines(*document);
    // Asserted first, so the index loop below cannot run past either array.
    ASSERT_EQ(lines.size(), std::size(expected));
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].first, expected[i].text);
        // The line text is streamed so that a failure names the line whose colour is wrong.
        EXPECT_EQ(lines[i].second, ApprovalPopoverWindow::toneColour(expected[i].tone, palette)) << expected[i].text;
    }
    // Four roles that can be told apart: green additions, red removals, dimmed headers.
    QColor const added = ApprovalPopoverWindow::toneColour(SummaryLine::Tone::added, palette);
    QColor const removed = ApprovalPopoverWindow::toneColour(SummaryLine::Tone::removed, palette);
    QColor const plain = ApprovalPopoverWindow::toneColour(SummaryLine::Tone::plain, palette);
    QColor const secondary = ApprovalPopoverWindow::toneColour(SummaryLine::Tone::secondary, palette);
    EXPECT_GT(added.green(), added.red());
    EXPECT_GT(removed.red(), removed.green());
    EXPECT_NE(secondary, plain);
    // Context lines use the palette's ordinary text colour.
    EXPECT_EQ(plain, palette.color(QPalette::Text));

    // An empty summary still gives one block, holding the localized no-summary text.
    auto const empty = documentLines(*h.window->attributedSummary(""));
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].first, q(PupnikCore::localized("approval.noSummary")));
}

TEST(ApprovalPopoverWindow, TruncationNote)
{
    struct Case {
        bool truncated;
        int64_t lines;
        std::optional<std::string> expected;
    } const cases[] = {
        { false, 4, std::nullopt },
        { true, 0, PupnikCore::localized("approval.truncated.short") },
        { true, 12, PupnikCore::localizedFormat("approval.truncated", { int64_t(12) }) },
    };
    for (auto const& c : cases) {
        // A fresh Harness for each case, so no earlier label state carries over.
        Harness h;
        auto r = editRequest("a");
        r.truncated = c.truncated;
        r.truncatedLines = c.lines;
        h.open({ r });
        // The label is hidden exactly when the case expects no text.
        EXPECT_EQ(h.window->truncationLabel()->isHidden(), !c.expected) << c.lines;
        if (c.expected) {
            EXPECT_EQ(h.window->truncationLabel()->text(), q(*c.expected)) << c.lines;
        }
    }
}

TEST(ApprovalPopoverWindow, SizeAndScrolling)
{
    std::string manyLines;
    // Each line ends in a newline, giving 200 addition lines.
    for (int i = 0; i < 200; ++i)
        manyLines += "+line " + std::to_string(i) + "\n";
    std::string const longLine = "+" + std::string(400, 'x');
    struct Case {
        char const* name;
        std::string summary;
        int minimumSummary;
        int maximumSummary;
        bool scrollsDown;
        bool scrollsSideways;
    } const cases[] = {
        { "one short line", "ls", 72, 72, false, false },
        { "a small diff shows whole", editDiff, 72, 259, false, false },
        { "two hundred lines", manyLines, 260, 260, true, false },
        { "one long line is not wrapped", longLine, 72, 259, false, true },
    };
    for (auto const& c : cases) {
        Harness h;
        auto r = editRequest("a");
        r.summary = c.summary;
        // A second request is opened so the list box takes space as well; the width stays fixed at
        // 460 even so.
        h.open({ r, bashRequest("b") });
        // A second pass handles layout work queued during the first.
        QCoreApplication::processEvents();
        auto* text = h.window->textView();
        EXPECT_EQ(h.window->width(), 460) << c.name;
        EXPECT_GE(h.window->height(), 160) << c.name;
        EXPECT_GE(text->height(), c.minimumSummary) << c.name;
        EXPECT_LE(text->height(), c.maximumSummary) << c.name;
        EXPECT_EQ(text->verticalScrollBar()->maximum() > 0, c.scrollsDown) << c.name;
        EXPECT_EQ(text->horizontalScrollBar()->maximum() > 0, c.scrollsSideways) << c.name;
        // The block count equals the line count only when no block wraps onto more than one visual
        // line.
        EXPECT_EQ(text->document()->blockCount(), text->document()->lineCount()) << c.name;
    }
}

TEST(ApprovalPopoverWindow, ButtonsAndKeys)
{
    struct Case {
        char const* name;
        bool settled;
        std::function<void(Harness&)> act;
        std::vector<Decision> decisions;
        bool shownAfter;
        std::vector<std::string> terminal;
    } const cases[] = {
        { "allow button", true, [](Harness& h) { h.window->allowButton()->click(); }, { { "a", ApprovalDecision::allow } }, false, {} },
        { "deny button", true, [](Harness& h) { h.window->denyButton()->click(); }, { { "a", ApprovalDecision::deny } }, false, {} },
        { "Return answers nothing", true, [](Harness& h) { h.key(Qt::Key_Return); }, {}, true, {} },
        { "keypad Enter answers nothing", true, [](Harness& h) { h.key(Qt::Key_Enter); }, {}, true, {} },
        { "Escape closes", true, [](Harness& h) { h.key(Qt::Key_Escape); }, {}, false, {} },
        { "allow button too soon", false, [](Harness& h) { h.window->allowButton()->click(); }, {}, true, {} },
        { "terminal button at once", false, [](Harness& h) { h.window->terminalButton()->click(); }, {}, false, { "a" } },
    };
    for (auto const& c : cases) {
        Harness h;
        h.open({ editRequest("a") }, c.settled);
        // Anything written to stderr during the action is captured and then thrown away.
        testing::internal::CaptureStderr();
        c.act(h);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(h.decisions, c.decisions) << c.name;
        EXPECT_EQ(h.window->isVisible(), c.shownAfter) << c.name;
        // The window's visibility and the popover's shown state must agree after every action.
        EXPECT_EQ(h.popover->isShown(), c.shownAfter) << c.name;
        EXPECT_EQ(h.terminalRequests, c.terminal) << c.name;
        if (!c.terminal.empty()) {
            EXPECT_FALSE(h.shownWhenTerminalOpened) << c.name;
        }
    }
}

TEST(ApprovalPopoverWindow, TwoRequestsAnsweredOneAfterTheOther)
{
    Harness h;
    h.open({ editRequest("a"), bashRequest("b") });

    // With driverAnswersAtOnce, "a" leaves the list. One request remains, so the list box hides
    // and Bash moves up.
    h.window->allowButton()->click();
    ASSERT_TRUE(h.window->isVisible());
    EXPECT_EQ(h.window->toolLabel()->text(), "Bash");
    EXPECT_TRUE(h.window->listBox()->isHidden());

    // The request that moved up waits out its own settle window.
    testing::internal::CaptureStderr();
    h.window->allowButton()->click();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(h.decisions, (std::vector<Decision> { { "a", ApprovalDecision::allow } }));
    EXPECT_TRUE(h.window->isVisible());

    // Once its own 0.6 s have passed, the second allow counts. It is the last request, so the
    // window hides.
    h.clock.advance(0.6);
    h.window->allowButton()->click();
    EXPECT_EQ(h.decisions, (std::vector<Decision> { { "a", ApprovalDecision::allow }, { "b", ApprovalDecision::allow } }));
    EXPECT_FALSE(h.window->isVisible());
}

TEST(ApprovalPopoverWindow, AnchoredAboveThePetOrBelowWithoutRoom)
{
    Harness h;
    // The cases are placed within the pet screen's available area.
    QRect const available = h.pet.screen()->availableGeometry();
    struct Case {
        char const* name;
        int petY;
        bool above;
    } const cases[] = {
        { "room above", available.bottom() - 150, true },
        { "at the top of the screen", available.top(), false },
    };
    for (auto const& c : cases) {
        // Each case starts from a dismissed window, and processEvents lets the pet's move take
        // effect before opening.
        h.window->dismiss();
        h.pet.move(available.left() + 200, c.petY);
        QCoreApplication::processEvents();
        h.open({ editRequest("a") });
        // The pet's rectangle in global coordinates, to compare with the window's frame, which
        // includes its border.
        QRect const pet(h.pet.mapToGlobal(QPoint(0, 0)), h.pet.size());
        QRect const popup = h.window->frameGeometry();
        if (c.above) {
            EXPECT_LE(popup.bottom(), pet.top()) << c.name;
        } else {
            EXPECT_GE(popup.top(), pet.bottom()) << c.name;
        }
        // Horizontally, the window is centred on the pet to within one pixel.
        EXPECT_NEAR(popup.center().x(), pet.center().x(), 1) << c.name;
    }
}

TEST(ApprovalPopoverWindow, AgentTextsShowAsTyped)
{
    Harness h;
    auto a = editRequest("a");
    a.tool = "<b>Bash</b>";
    a.target = "R&D <i>notes</i>";
    h.open({ a, bashRequest("b") });

    // Both labels use plain text, so markup in agent-supplied strings shows literally.
    EXPECT_EQ(h.window->toolLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(h.window->targetLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(h.window->toolLabel()->text(), "<b>Bash</b>");
    // A button shows "&&" as one ampersand and takes no shortcut from it.
    EXPECT_EQ(h.row(0)->text(), q("\xE2\x96\xB8  <b>Bash</b>  R&&D <i>notes</i>"));
}

TEST(ApprovalPopoverWindow, EmptyListOpensNothing)
{
    Harness h;
    // show() with no list opens nothing and records no time shown.
    h.popover->show();
    EXPECT_FALSE(h.window->isVisible());
    EXPECT_FALSE(h.popover->shownAt());
}

TEST(ApprovalPopoverWindow, EitherSideMayGoFirst)
{
    {
        Harness h;
        h.open({ editRequest("a") });
        // Destroying the window first must clear the popover's presenter, and a later update must
        // not mark the popover as shown.
        h.window.reset();
        EXPECT_EQ(h.popover->presenter(), nullptr);
        h.popover->update({ editRequest("a"), bashRequest("b") });
        EXPECT_FALSE(h.popover->isShown());
    }
    {
        Platform::ManualClock clock;
        auto popover = std::make_shared<PupnikCore::ApprovalPopover>(clock);
        ApprovalPopoverWindow window(popover);
        bool decided = false;
        popover->onDecide = [&](auto const&, auto) { decided = true; };
        // Here the popover goes first while the window lives on. An allow click afterwards must
        // not reach onDecide.
        popover.reset();
        window.allowButton()->click();
        EXPECT_FALSE(decided);
    }
}

// Looks at the pixels: the diff's colours reach the screen, and a plain command shows none of them.
TEST(ApprovalPopoverWindow, DiffColoursOnScreen)
{
    // Counts the pixels of an image that pass a colour test.
    auto countPixels = [](QImage const& image, std::function<bool(QColor const&)> const& test) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                count += test(image.pixelColor(x, y)) ? 1 : 0;
        }
        return count;
    };
    // Green or red must clearly exceed the other channels, so anti-aliased grey text does not
    // count.
    auto greenish = [](QColor const& c) { return c.green() > c.red() + 50 && c.green() > c.blue() + 30; };
    auto reddish = [](QColor const& c) { return c.red() > c.green() + 80 && c.red() > c.blue() + 60; };

    // The folder is created so the grabbed images can be saved under the build directory for
    // inspection.
    QDir().mkpath(PUPNIK_BUILD_DIR "/test-output");
    struct Case {
        char const* name;
        std::vector<ApprovalRequest> requests;
        bool coloured;
    } const cases[] = {
        { "approval-popover-diff", { editRequest("a") }, true },
        { "approval-popover-two", { editRequest("a"), bashRequest("b") }, true },
        { "approval-popover-command", { bashRequest("b") }, false },
    };
    for (auto const& c : cases) {
        Harness h;
        h.open(c.requests);
        // Renders the whole window to an image and saves one PNG per case.
        QImage const whole = h.window->grab().toImage();
        whole.save(QStringLiteral(PUPNIK_BUILD_DIR "/test-output/%1.png").arg(c.name));
        // Only the summary area is examined, so the colours of buttons and list rows do not count.
        QImage const summary = whole.copy(h.window->textView()->geometry());
        EXPECT_EQ(countPixels(summary, greenish) > 0, c.coloured) << c.name;
        EXPECT_EQ(countPixels(summary, reddish) > 0, c.coloured) << c.name;
        // Text is drawn at all.
        EXPECT_GT(countPixels(summary, [](QColor const& c) { return c.lightness() < 100; }), 0) << c.name;
    }
}
