/*
 * Shows pending tool-approval requests in a frameless popup and passes the user's choices to a
 * shared ApprovalPopover model that it holds only weakly. The window makes itself the model's
 * presenter when built, and lets go only if it is still that presenter. Its views are built on the
 * first render. Each render picks the request to show and rebuilds the list when there are two or
 * more. It then fills in the tool, target and coloured summary, sizes the summary and the window,
 * and places the window again if it is visible. Clicks reach the model only through withPopover,
 * and Escape and Return are caught before the base frame handles them.
 */
#include "Pupnik/ApprovalPopoverWindow.hpp"

#include "Pupnik/PopoverPlacement.hpp"
#include "app-core/ApprovalSummary.hpp"
#include "app-core/ApprovalTexts.hpp"
#include "app-core/Localized.hpp"

#include <QApplication>
#include <QCursor>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Pupnik {

using PawletKit::ApprovalDecision;
using PawletKit::ApprovalRequest;
using PupnikCore::SummaryLine;

namespace {

// Converts by explicit byte length, so the whole string is taken, including any embedded NUL
// bytes.
QString text(std::string const& utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

// Looks the key up at call time, so relocalize picks up whatever language is current.
QString localized(char const* key) { return text(PupnikCore::localized(key)); }

// Starts from the application font to keep the platform's family, and overrides only the pixel
// size and the weight.
QFont systemFont(int pixelSize, QFont::Weight weight)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// The same monospaced font builds the summary document and measures it in fitSummaryHeight, so
// both agree on line height and width.
QFont summaryFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(11);
    font.setWeight(QFont::Normal);
    return font;
}

// Blends each channel linearly and rounds to the nearest value; alpha is dropped, so the result is
// opaque. Example: weight 0.55 with red 0 and 255 gives 255*0.45+0.5 = 115.25, so 115.
QColor mixed(QColor const& a, QColor const& b, double weightOfA)
{
    auto channel = [&](int x, int y) { return static_cast<int>(x * weightOfA + y * (1 - weightOfA) + 0.5); };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()));
}

// Lightness runs from 0 to 255; anything below the midpoint counts as a dark theme.
bool isDark(QColor const& background) { return background.lightness() < 128; }

// Dimmed text for headings and the target line, opaque so it stays crisp without compositing.
QColor secondaryLabelColour(QPalette const& palette) { return mixed(palette.color(QPalette::WindowText), palette.color(QPalette::Window), 0.55); }

// A lighter orange on dark backgrounds and a darker one on light backgrounds, so the truncation
// note keeps its contrast.
QColor warningColour(QPalette const& palette) { return isDark(palette.color(QPalette::Window)) ? QColor(0xf0, 0x88, 0x3e) : QColor(0xbc, 0x4c, 0x00); }

QLabel* makeLabel(QFont const& font, std::optional<QColor> colour = std::nullopt)
{
    auto* label = new QLabel;
    // Tool names, targets and paths come from the coding agent: never read them as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    if (colour) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, *colour);
        label->setPalette(palette);
    }
    return label;
}

QPushButton* makeButton()
{
    auto* button = new QPushButton;
    // No button is pressed by Return, whichever has the focus.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

// Measures with the font the label actually uses, so the text fits the given pixel width;
// ElideMiddle keeps both ends of a long path.
QString elided(QFont const& font, std::string const& value, Qt::TextElideMode mode, int width)
{
    return QFontMetrics(font).elidedText(text(value), mode, width);
}

}

// Qt::Popup makes the window close on a press outside itself. The window keeps the minimum size
// until render measures its content.
ApprovalPopoverWindow::ApprovalPopoverWindow(std::shared_ptr<PupnikCore::ApprovalPopover> const& popover)
    : QFrame(nullptr, Qt::Popup | Qt::FramelessWindowHint)
    , m_popover(popover)
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    setAutoFillBackground(true);
    setFixedSize(popoverWidth, minimumHeight);

    // A null popover leaves the window unattached, and every button then does nothing.
    if (popover)
        popover->attach(this);
}

ApprovalPopoverWindow::~ApprovalPopoverWindow()
{
    // Clears the presenter only if the model still points at this window, so a window attached
    // later is not detached.
    if (auto popover = m_popover.lock(); popover && popover->presenter() == this)
        popover->attach(nullptr);
}

void ApprovalPopoverWindow::buildViews()
{
    // Most runs never see a request: the views are built, in the language of the moment, when the
    // first one is shown.
    if (m_listBox)
        return;
    // Widgets are added below in top-to-bottom order: list, tool, target, summary, truncation
    // note, buttons.
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(14, 12, 14, 12);
    main->setSpacing(6);

    m_listBox = new QWidget;
    m_listStack = new QVBoxLayout(m_listBox);
    m_listStack->setContentsMargins(0, 0, 0, 0);
    m_listStack->setSpacing(2);
    m_listBox->setFixedWidth(contentWidth);
    // Stays hidden until render finds at least two requests.
    m_listBox->hide();

    m_toolLabel = makeLabel(systemFont(13, QFont::DemiBold));
    m_toolLabel->setMaximumWidth(contentWidth);
    m_targetLabel = makeLabel(systemFont(11, QFont::Normal), secondaryLabelColour(palette()));
    m_targetLabel->setMaximumWidth(contentWidth);

    m_textView = new QPlainTextEdit;
    m_textView->setReadOnly(true);
    m_textView->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_textView->setWordWrapMode(QTextOption::NoWrap);
    m_textView->setFont(summaryFont());
    m_textView->setFrameShape(QFrame::Box);
    m_textView->setFrameShadow(QFrame::Plain);
    m_textView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_textView->setFixedWidth(contentWidth);
    // Starts at the minimum; fitSummaryHeight sets the real height once a summary is loaded.
    m_textView->setFixedHeight(minimumSummaryHeight);
    {
        QPalette palette = m_textView->palette();
        palette.setColor(QPalette::WindowText, mixed(palette.color(QPalette::WindowText), palette.color(QPalette::Window), 0.3));
        m_textView->setPalette(palette);
    }

    m_truncationLabel = makeLabel(systemFont(11, QFont::Medium), warningColour(palette()));
    m_truncationLabel->hide();

    m_denyButton = makeButton();
    m_terminalButton = makeButton();
    m_allowButton = makeButton();
    // Must follow the creation of the three buttons, because relocalize returns early while
    // m_denyButton is null.
    relocalize();
    // Each button goes through withPopover, so a click after the model is gone does nothing.
    connect(m_denyButton, &QPushButton::clicked, this, [this] { withPopover([](auto& popover) { popover.decide(ApprovalDecision::deny); }); });
    connect(m_terminalButton, &QPushButton::clicked, this, [this] { withPopover([](auto& popover) { popover.openTerminal(); }); });
    connect(m_allowButton, &QPushButton::clicked, this, [this] { withPopover([](auto& popover) { popover.decide(ApprovalDecision::allow); }); });
    auto* buttonRow = new QWidget;
    auto* buttons = new QHBoxLayout(buttonRow);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    // Deny stands alone at the leading edge, away from allow.
    buttons->addWidget(m_denyButton);
    buttons->addStretch(1);
    buttons->addWidget(m_terminalButton);
    buttons->addWidget(m_allowButton);
    buttonRow->setFixedWidth(contentWidth);

    main->addWidget(m_listBox, 0, Qt::AlignLeft);
    main->addWidget(m_toolLabel, 0, Qt::AlignLeft);
    main->addWidget(m_targetLabel, 0, Qt::AlignLeft);
    main->addWidget(m_textView, 0, Qt::AlignLeft);
    main->addWidget(m_truncationLabel, 0, Qt::AlignLeft);
    main->addWidget(buttonRow, 0, Qt::AlignLeft);
    // Resets to the minimum; render grows the window to the layout's size hint.
    setFixedSize(popoverWidth, minimumHeight);
}

void ApprovalPopoverWindow::relocalize()
{
    // Views not built yet take the language of the moment when they are.
    if (!m_denyButton)
        return;
    m_denyButton->setText(localized("approval.deny"));
    m_terminalButton->setText(localized("approval.terminal"));
    m_allowButton->setText(localized("approval.allow"));
}

// Uses the Base colour, not Window, because summary lines are drawn inside the text view. Plain
// lines fall through to the palette's text colour.
QColor ApprovalPopoverWindow::toneColour(SummaryLine::Tone tone, QPalette const& palette)
{
    QColor const textColour = palette.color(QPalette::Text);
    bool const dark = isDark(palette.color(QPalette::Base));
    switch (tone) {
    case SummaryLine::Tone::secondary:
        return mixed(textColour, palette.color(QPalette::Base), 0.55);
    case SummaryLine::Tone::added:
        return dark ? QColor(0x3f, 0xb9, 0x50) : QColor(0x1a, 0x7f, 0x37);
    case SummaryLine::Tone::removed:
        return dark ? QColor(0xf8, 0x51, 0x49) : QColor(0xcf, 0x22, 0x2e);
    case SummaryLine::Tone::plain:
        break;
    }
    return textColour;
}

std::unique_ptr<QTextDocument> ApprovalPopoverWindow::attributedSummary(std::string const& summary)
{
    // Builds the views first, because tone colours are read from m_textView's palette.
    buildViews();
    auto document = std::make_unique<QTextDocument>();
    // A QPlainTextEdit takes only documents with this plain-text layout.
    document->setDocumentLayout(new QPlainTextDocumentLayout(document.get()));
    QFont const font = summaryFont();
    document->setDefaultFont(font);
    document->setDocumentMargin(4);
    QTextCursor cursor(document.get());
    bool first = true;
    for (auto const& line : PupnikCore::ApprovalSummary::lines(summary)) {
        QTextCharFormat format;
        format.setFont(font);
        format.setForeground(toneColour(line.tone, m_textView->palette()));
        // Each summary line becomes one block. The first line reuses the document's initial empty
        // block, so there is no blank leading line and blockCount equals the line count.
        if (!first)
            cursor.insertBlock(QTextBlockFormat(), format);
        cursor.setCharFormat(format);
        cursor.insertText(text(line.text), format);
        first = false;
    }
    return document;
}

QList<QWidget*> ApprovalPopoverWindow::listRows() const
{
    QList<QWidget*> rows;
    // Yields nothing before the views are built. Once the list exists, the heading label comes
    // first among the widgets.
    for (int i = 0; m_listStack && i < m_listStack->count(); ++i) {
        if (auto* widget = m_listStack->itemAt(i)->widget())
            rows.append(widget);
    }
    return rows;
}

void ApprovalPopoverWindow::rebuildList(std::vector<ApprovalRequest> const& requests, ApprovalRequest const* shown)
{
    // Empties the layout. Widgets are hidden at once but deleted later by the event loop, because
    // the click that triggered the rebuild may still be running on one of them.
    while (auto* item = m_listStack->takeAt(0)) {
        if (auto* widget = item->widget()) {
            // A row may be rebuilt from inside its own click.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // With zero or one request no rows are built; render hides the box as well.
    if (requests.size() < 2)
        return;
    auto* heading = makeLabel(systemFont(11, QFont::DemiBold), secondaryLabelColour(palette()));
    heading->setText(text(PupnikCore::ApprovalTexts::heading(requests.size())));
    m_listStack->addWidget(heading, 0, Qt::AlignLeft);
    for (auto const& request : requests) {
        // Compares by address, so shown must point into this same vector, as pick returns.
        bool const current = &request == shown;
        QFont const font = systemFont(12, current ? QFont::DemiBold : QFont::Normal);
        QColor const colour = current ? palette().color(QPalette::Highlight) : palette().color(QPalette::WindowText);
        auto* row = new QPushButton;
        row->setFlat(true);
        row->setAutoDefault(false);
        row->setFont(font);
        row->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 1px 2px; color: %1; }").arg(colour.name()));
        // "&" would otherwise turn the next letter into a shortcut and vanish.
        row->setText(elided(font, PupnikCore::ApprovalTexts::rowTitle(request, current), Qt::ElideRight, contentWidth - 8).replace('&', QStringLiteral("&&")));
        row->setProperty("requestId", text(request.id));
        // Captures the id by value, so the click still selects that request after the vector is
        // gone.
        connect(row, &QPushButton::clicked, this, [this, id = request.id] { withPopover([id](auto& popover) { popover.select(id); }); });
        m_listStack->addWidget(row, 0, Qt::AlignLeft);
    }
}

// Example: 3 lines of height 14, frame width 1 and margin 4 give chrome = 2+8 = 10 and height =
// 42+10+2 = 54; the scroll bar's extent is added if the widest line plus chrome overflows, and the
// result is then clamped.
void ApprovalPopoverWindow::fitSummaryHeight()
{
    // The summary area grows with the text between its bounds, then scrolls.
    QFontMetricsF const metrics(summaryFont());
    double const lineHeight = std::ceil(metrics.height());
    QTextDocument const* const document = m_textView->document();
    int const lines = document->blockCount();
    double widest = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        widest = std::max(widest, metrics.horizontalAdvance(block.text()));
    int const chrome = 2 * m_textView->frameWidth() + 2 * static_cast<int>(std::ceil(document->documentMargin()));
    int height = static_cast<int>(std::ceil(lines * lineHeight)) + chrome + 2;
    // A horizontal scroll bar takes space at the bottom; adding its extent keeps the last line
    // from being covered.
    if (widest + chrome > contentWidth)
        height += m_textView->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_textView->horizontalScrollBar());
    m_textView->setFixedHeight(std::clamp(height, minimumSummaryHeight, maximumSummaryHeight));
}

void ApprovalPopoverWindow::render(std::vector<ApprovalRequest> const& requests, std::optional<std::string> const& selectedID)
{
    buildViews();
    // The window outlives language changes, and is made before the stored language is read.
    relocalize();
    // pick may yield null, for example with no requests; the list is still rebuilt, but the
    // details keep their previous content.
    ApprovalRequest const* shown = PupnikCore::ApprovalPopover::pick(requests, selectedID);
    m_listBox->setVisible(requests.size() >= 2);
    rebuildList(requests, shown);
    if (!shown)
        return;

    m_toolLabel->setText(elided(m_toolLabel->font(), shown->tool, Qt::ElideRight, contentWidth));
    m_targetLabel->setText(elided(m_targetLabel->font(), PupnikCore::ApprovalTexts::targetLine(*shown), Qt::ElideMiddle, contentWidth));

    // The view owns the summaries it shows; it lets go of the old one before that is destroyed.
    // (The view's first document belongs to the view itself, which deletes it on replacement.)
    QTextDocument* const previous = m_textView->document();
    bool const ownsPrevious = previous && previous->parent() == m_textView;
    // From here the document is owned by the view as its Qt parent, and is freed with the view or
    // on a later render.
    QTextDocument* const document = attributedSummary(shown->summary).release();
    document->setParent(m_textView);
    m_textView->setDocument(document);
    // Deleted only after setDocument has switched, so the view never points at a freed document.
    if (ownsPrevious)
        delete previous;
    // Each newly shown request starts scrolled to its top-left.
    m_textView->moveCursor(QTextCursor::Start);
    m_textView->horizontalScrollBar()->setValue(0);
    m_textView->verticalScrollBar()->setValue(0);
    fitSummaryHeight();

    if (auto note = PupnikCore::ApprovalTexts::truncationNote(*shown)) {
        m_truncationLabel->setText(text(*note));
        m_truncationLabel->show();
    } else {
        m_truncationLabel->hide();
    }

    // Forces the layout to recompute now, so the size hint reflects the new texts and summary
    // height before the size is fixed.
    layout()->activate();
    setFixedSize(popoverWidth, std::max(layout()->sizeHint().height(), minimumHeight));
    // A hidden window is placed by present when it is next shown.
    if (isVisible())
        place();
}

void ApprovalPopoverWindow::place()
{
    if (beforePlacing)
        beforePlacing();
    // Chooses the anchor's screen, then the screen under the cursor, then the primary screen. With
    // no screen at all, it falls back to a rectangle at the origin.
    QScreen* screen = m_anchor ? m_anchor->screen() : QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    QRect const available = screen ? screen->availableGeometry() : QRect(0, 0, popoverWidth, height());
    // Without an anchor, the popover is placed against a 1×1 point at the centre of the available
    // area.
    QRect const anchorRect = m_anchor ? QRect(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size()) : QRect(available.center(), QSize(1, 1));
    move(PopoverPlacement::topLeft(anchorRect, size(), available, anchorGap));
}

void ApprovalPopoverWindow::withPopover(std::function<void(PupnikCore::ApprovalPopover&)> const& operation) const
{
    // Does nothing once the model has been destroyed.
    if (auto const popover = m_popover.lock())
        operation(*popover);
}

bool ApprovalPopoverWindow::isShown() const { return isVisible(); }

void ApprovalPopoverWindow::present()
{
    // Placed before showing, so the window first appears in its final spot; activating it lets
    // Escape and Return reach keyPressEvent.
    place();
    QFrame::show();
    raise();
    activateWindow();
}

void ApprovalPopoverWindow::focusDeny()
{
    // Does nothing while hidden or before the views exist.
    if (isVisible() && m_denyButton)
        m_denyButton->setFocus(Qt::PopupFocusReason);
}

void ApprovalPopoverWindow::dismiss() { close(); }

void ApprovalPopoverWindow::mousePressEvent(QMouseEvent* event)
{
    // Computed before the base handler, which may close the popup. The callback fires only for a
    // press outside that actually closed the window, and it receives the global point and the
    // button.
    bool const outside = !rect().contains(event->position().toPoint());
    // A popup closes on a press outside itself.
    QFrame::mousePressEvent(event);
    if (outside && !isVisible() && onPressOutside)
        onPressOutside(event->globalPosition().toPoint(), event->button());
}

void ApprovalPopoverWindow::keyPressEvent(QKeyEvent* event)
{
    auto const popover = m_popover.lock();
    int const key = event->key();
    // The model gets the first say on Escape; if it declines, the key goes to the base frame.
    if (popover && key == Qt::Key_Escape && popover->handleEscape()) {
        event->accept();
        return;
    }
    // No button answers Return: a key pressed while the popover appears must never allow a tool.
    if (popover && popover->isShown() && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

}
