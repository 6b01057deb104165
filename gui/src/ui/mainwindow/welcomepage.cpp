/*
 * Shows a greeting, three clickable cards and an optional note, and turns clicks into signals that
 * ask for another page or dialog. The constructor builds the widgets, then styles the cards and
 * installs itself as their event filter. A click on a card is passed to that card's GO button, so
 * both ways end in the same signal. The greeting and note are chosen again at each show from the
 * number of locations, and the note's colours follow the theme.
 */
#include "ui/mainwindow/welcomepage.h"

#include "core/locations/locationcount.h"
#include "widgets/src/contrast.h"
#include "widgets/src/application.h"
#include "widgets/src/apptheme.h"
#include "widgets/theme/themeicons.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QToolButton>
#include <QVBoxLayout>

WelcomePage::WelcomePage(QWidget* parent)
    : QWidget(parent)
    , mGradient(AppTheme::icon(QStringLiteral(":/application/velmorant-gradient")))
{
    buildForm();
    setObjectName(QStringLiteral("welcomePage"));
    AppTheme::applyStyleSheet(this, QStringLiteral("#welcomePage { border: none; }"));
    for (QWidget* card : mCards) {
        // The card's object name replaces both %1 marks, giving for card 0 the rules #widget0 and
        // #widget0[hovered="true"]; setHovered() switches between them.
        AppTheme::applyStyleSheet(card, QStringLiteral("#%1 { border: 1px solid palette(Mid); border-radius: 6px; }"
                                                       "#%1[hovered=\"true\"] { border-color: $INTERACTION; }")
                                            .arg(card->objectName()));
        card->setCursor(Qt::PointingHandCursor);
        card->installEventFilter(this);
        // Presses on the text fall through to the card, where the event filter sees them; the GO
        // button still takes its own clicks.
        for (QLabel* label : card->findChildren<QLabel*>())
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    mWelcomeLabel->setContentsMargins(20, 0, 0, 0);
    mNoteLabel->setContentsMargins(20, 0, 0, 0);
    mHideWelcomePage->setContentsMargins(40, 0, 0, 0);

    updateNoteText();
    if (auto* app = qobject_cast<zx::Application*>(QCoreApplication::instance()))
        connect(app, &zx::Application::themeChanged, this, &WelcomePage::updateNoteText);

    // The index links a button to its signal and has to follow the order of the buildCard() calls
    // in buildForm().
    connect(mGoButtons[0], &QToolButton::clicked, this, &WelcomePage::showSendReceivePanel);
    connect(mGoButtons[1], &QToolButton::clicked, this, &WelcomePage::showTransfersPanel);
    connect(mGoButtons[2], &QToolButton::clicked, this, &WelcomePage::openPasteLinkDialog);
    connect(mNoteLabel, &QLabel::linkActivated, this, &WelcomePage::showLocationsPanel);
    connect(mHideWelcomePage, &QCheckBox::stateChanged, this,
            [this](int state) { mShowAtStartup = state != Qt::Checked; });
}

void WelcomePage::buildForm()
{
    setWindowTitle(QStringLiteral("Form"));
    auto* outer = new QHBoxLayout(this);
    outer->setObjectName(QStringLiteral("horizontalLayout"));
    outer->setSpacing(0);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addSpacerItem(new QSpacerItem(61, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* column = new QVBoxLayout;
    column->setObjectName(QStringLiteral("vLayout"));
    column->setSpacing(20);
    outer->addLayout(column);
    outer->addSpacerItem(new QSpacerItem(60, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    column->addSpacerItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    mWelcomeLabel = new QLabel(this);
    mWelcomeLabel->setObjectName(QStringLiteral("welcomeLabel"));
    column->addWidget(mWelcomeLabel);
    mNoteLabel = new QLabel(this);
    mNoteLabel->setObjectName(QStringLiteral("noteLabel"));
    column->addWidget(mNoteLabel);

    auto* cards = new QHBoxLayout;
    cards->setObjectName(QStringLiteral("hLayout"));
    cards->setSpacing(15);
    cards->setContentsMargins(0, 20, 0, 20);
    cards->addWidget(buildCard(0, tr("<h2>Send Files</h2>"),
                               tr("<p>Choose which files to send and<br/>where they need to go.")));
    cards->addWidget(buildCard(1, tr("<h2>Manage Transfers</h2>"),
                               tr("<p>View, manage, and prioritize<br/>your transfers.")));
    cards->addWidget(buildCard(2, tr("<h2>Paste Shared Link</h2>"),
                               tr("<p>Enter a shared Velmorant link<br/>to download or upload files.")));
    column->addLayout(cards);

    mHideWelcomePage = new QCheckBox(tr("Hide this page at startup"), this);
    mHideWelcomePage->setObjectName(QStringLiteral("hideWelcomePage"));
    mHideWelcomePage->setMinimumHeight(40);
    column->addWidget(mHideWelcomePage);
    column->addSpacerItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

// The index must be 0 to 2, as it selects a layout name and the slots in mCards and mGoButtons. It
// also forms the object names, which the constructor's card sheets rely on.
QWidget* WelcomePage::buildCard(int index, const QString& title, const QString& description)
{
    static const char* const kLayoutNames[] = {"verticalLayout", "verticalLayout_2", "verticalLayout_3"};
    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("widget%1").arg(index));
    auto* layout = new QVBoxLayout(card);
    layout->setObjectName(QLatin1String(kLayoutNames[index]));
    layout->setSpacing(10);
    layout->setContentsMargins(20, 20, 20, 20);

    auto* titleLabel = new QLabel(title, card);
    titleLabel->setObjectName(QStringLiteral("titleLabel%1").arg(index));
    layout->addWidget(titleLabel, 0, Qt::AlignHCenter);
    auto* descLabel = new QLabel(description, card);
    descLabel->setObjectName(QStringLiteral("descLabel%1").arg(index));
    descLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(descLabel);
    layout->addSpacing(10);

    auto* button = new QToolButton(card);
    button->setObjectName(QStringLiteral("goButton%1").arg(index));
    button->setText(tr("GO"));
    button->setMinimumSize(50, 30);
    button->setProperty("welcomeButton", true);
    layout->addWidget(button, 0, Qt::AlignHCenter);

    mCards[index] = card;
    mGoButtons[index] = button;
    return card;
}

void WelcomePage::updateNoteText()
{
    // The light page needs a darker red than the theme's accent, and a dark link, to be read.
    const QColor page = QGuiApplication::palette().color(QPalette::Window);
    const QString colour = contrast::readableOn(AppTheme::color("accent_4"), page).name();
    const QString link = contrast::readableOn(AppTheme::color("ui_contrast"), page).name();
    // The link target is a dummy: a click is handled through linkActivated, which the constructor
    // connects to showLocationsPanel. The %1 colour is used twice, so arg() fills three places
    // from two values.
    mNoteLabel->setText(
        tr("<p><span style=\"font-size:12pt; color:%1;\">It looks like a location isn't detected. To configure a file "
           "source and/or destination, <a href=\"dummy\"><span style=\"text-decoration: underline; color:%2;\">"
           "click here</span></a></span><span style=\"font-size:12pt; color:%1;\"><br/>Note: Locations are not "
           "required to Paste Shared Link</span></p>")
            .arg(colour, link));
}

void WelcomePage::showEvent(QShowEvent* event)
{
    // A count of 0 or 1 gives the first greeting and the note, 2 or more the second without it.
    // Testing here rather than in the constructor picks up locations added while the page was
    // hidden.
    if (locationCount() <= 1) {
        mWelcomeLabel->setText(tr("<h1>Welcome to Velmorant.</h1>"));
        mNoteLabel->show();
    } else {
        mWelcomeLabel->setText(tr("<h1>Welcome Back.</h1>"));
        mNoteLabel->hide();
    }
    QWidget::showEvent(event);
}

void WelcomePage::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    // A custom QWidget subclass doesn't draw its style sheet by itself, so the style is asked to;
    // the gradient then goes on top of that and below the child widgets.
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    paintGradient(painter);
}

// Drawn here rather than named in the page's sheet: a sheet's image is read when the page is
// polished, before the window shows, and this one is the largest image of the start. Placed as
// the sheet placed it: right and centred within a 30-pixel padding, shrunk to fit, never grown.
void WelcomePage::paintGradient(QPainter& painter)
{
    const int padding = 30;
    // On a page of 800 by 600 this leaves an area of 740 by 540 starting at (30, 30).
    mGradient.paint(&painter, rect().adjusted(padding, padding, -padding, -padding), Qt::AlignRight | Qt::AlignVCenter);
}

int WelcomePage::cardIndex(QObject* object) const
{
    for (int i = 0; i < 3; ++i) {
        if (mCards[i] == object)
            return i;
    }
    return -1;
}

// Treats a card as one large button: a left press marks it, and a left release on the same card
// inside its bounds clicks its GO button. Events of other objects and unhandled ones go on to
// QWidget.
bool WelcomePage::eventFilter(QObject* watched, QEvent* event)
{
    const int index = cardIndex(watched);
    if (index < 0)
        return QWidget::eventFilter(watched, event);
    QWidget* card = mCards[index];
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            mPressedCard = card;
            return true;
        }
        break;
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && card == mPressedCard) {
            // Cleared before the click, which may switch pages and hide the card.
            mPressedCard = nullptr;
            // Qt sends the release to the pressed widget even when the pointer has left it, so the
            // position decides: on a card 200 wide, a release at x = 250 activates nothing.
            if (card->rect().contains(mouse->position().toPoint())) {
                mGoButtons[index]->click();
                return true;
            }
            break;
        }
        // Another button's release cancels a pending press, so a left release after it activates
        // nothing.
        mPressedCard = nullptr;
        break;
    }
    case QEvent::Enter:
        setHovered(card, true);
        break;
    case QEvent::Leave:
        setHovered(card, false);
        break;
    case QEvent::Hide:
        // Hiding drops the highlight and a half-finished press, so neither is left over at the
        // next show.
        setHovered(card, false);
        mPressedCard = nullptr;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void WelcomePage::setHovered(QWidget* card, bool hovered)
{
    // An unset property reads as false, so a card that was never hovered skips the restyling.
    if (card->property("hovered").toBool() == hovered)
        return;
    card->setProperty("hovered", hovered);
    // Rules that depend on a property are evaluated when a widget is polished, so the new value
    // needs this round trip to show.
    card->style()->unpolish(card);
    card->style()->polish(card);
    card->update();
}
