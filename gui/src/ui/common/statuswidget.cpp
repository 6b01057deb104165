/*
 * Shows one status text at a time with an optional link, over a background that fades to the
 * colour of its level. A message or warning is dropped while mLevel is higher; otherwise the text
 * goes through showText, which places the label and arms the timer, and animateBackground starts
 * the fade. The animation writes the backgroundColour property, whose setter repaints the bar.
 * clearMessage, reached by the timer or a click on the text, resets mLevel and so lets lesser
 * messages in again.
 */
#include "ui/common/statuswidget.h"

#include "widgets/src/application.h"
#include "widgets/src/apptheme.h"
#include "widgets/src/contrast.h"
#include "widgets/src/elidedlabel.h"
#include "widgets/theme/themecolors.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>

#include <cmath>

const char* const kStatusOkStyle = "QLabel { color: $STATUS_OK; }";
const char* const kStatusWarningStyle = "QLabel { color: $STATUS_WARN; }";
const char* const kStatusErrorStyle = "QLabel { color: $STATUS_ERROR; }";

namespace {
// Default display times in milliseconds, used when a message brings no positive time of its own; a
// link adds five seconds.
constexpr int kMessageTime = 10000;
constexpr int kMessageLinkTime = 15000;
constexpr int kWarningTime = 15000;
constexpr int kWarningLinkTime = 20000;
} // namespace

StatusWidget::StatusWidget(QWidget* parent)
    : QStatusBar(parent)
    , mMessageLabel(new zx::ElidedLabel(this))
    , mLinkLabel(new QLabel(this))
    , mAnimation(new QPropertyAnimation(this, "backgroundColour", this))
{
    // Message texts come from servers and users: never interpret them as markup.
    mMessageLabel->setTextFormat(Qt::PlainText);
    mMessageLabel->setElideMode(Qt::ElideLeft);
    mMessageLabel->setIndent(9);
    mMessageLabel->installEventFilter(this);
    mMessageLabel->hide();
    mLinkLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    mLinkLabel->setIndent(9);
    mLinkLabel->setTextFormat(Qt::RichText);
    addPermanentWidget(mLinkLabel);
    connect(mLinkLabel, &QLabel::linkActivated, this, &StatusWidget::linkActivated);

    mAnimation->setDuration(250);
    mDisplayTimer.setSingleShot(true);
    connect(&mDisplayTimer, &QTimer::timeout, this, &StatusWidget::clearMessage);

    readThemeColours();
    mBackgroundColour = mMessageColour;
    if (auto* app = qobject_cast<zx::Application*>(QCoreApplication::instance()))
        connect(app, &zx::Application::themeChanged, this, &StatusWidget::applyThemeColours, Qt::UniqueConnection);
}

void StatusWidget::setBackgroundColour(const QColor& colour)
{
    mBackgroundColour = colour;
    update();
}

// clearMessage leaves the old text in the label, which removeWidget merely hides, so the hidden
// state decides whether there is a message.
QString StatusWidget::messageText() const
{
    return mMessageLabel->isHidden() ? QString() : mMessageLabel->text();
}

QString StatusWidget::linkLabelText() const
{
    return mLinkLabel->text();
}

int StatusWidget::displayTime() const
{
    return mDisplayTimer.isActive() ? mDisplayTimer.interval() : 0;
}

void StatusWidget::readThemeColours()
{
    mMessageColour = readableBackground(AppTheme::color("log_strip"));
    mWarningColour = readableBackground(AppTheme::color("accent_3"));
    mErrorColour = readableBackground(AppTheme::color("accent_4"));
}

void StatusWidget::showText(const QString& text, int displayTimeMs, int defaultTimeMs)
{
    // Placed once per shown message run: the bar keeps a list entry for every addWidget.
    if (!mLabelInBar) {
        addWidget(mMessageLabel, 1);
        mLabelInBar = true;
    }
    mMessageLabel->show();
    mMessageLabel->setText(text);
    mMessageLabel->updateElidedText();
    updateToolTip(text);
    // For a warning with a link, a time of 0 gives 20000 ms and a time of 3000 stays 3000. Errors
    // pass a default of 0, so without a time of their own they start no timer.
    const int effective = displayTimeMs > 0 ? displayTimeMs : defaultTimeMs;
    // An earlier message's timer, if left running, would clear an error that is meant to stay.
    mDisplayTimer.stop();
    if (effective > 0)
        mDisplayTimer.start(effective);
}

void StatusWidget::showMessage(const QString& text, int displayTimeMs)
{
    if (mLevel > Message)
        return;
    showText(text.simplified(), displayTimeMs, kMessageTime);
    mLevel = Message;
    mLinkLabel->clear();
    animateBackground(mMessageColour);
}

void StatusWidget::showStatusMessage(const StatusMessage& message)
{
    if (mLevel > Message)
        return;
    showText(message.text, message.displayTimeMs, message.hasLink ? kMessageLinkTime : kMessageTime);
    mLevel = Message;
    mLinkLabel->setText(message.linkHtml(QString()));
    animateBackground(message.hasOwnColour ? readableBackground(message.colour) : mMessageColour);
}

void StatusWidget::showStatusWarning(const StatusMessage& message)
{
    if (mLevel > Warning)
        return;
    showText(message.text, message.displayTimeMs, message.hasLink ? kWarningLinkTime : kWarningTime);
    mLevel = Warning;
    mAlert = message;
    showAlertLink(mWarningColour);
    // Set after showText has built the tooltip, so the tip of a new warning still names the
    // previous alert as the last error.
    mLastError = message.text;
    animateBackground(mWarningColour);
}

void StatusWidget::showStatusError(const StatusMessage& message)
{
    showText(message.text, message.displayTimeMs, 0);
    mLevel = Error;
    mAlert = message;
    showAlertLink(mErrorColour);
    mLastError = message.text;
    animateBackground(mErrorColour);
}

void StatusWidget::clearMessage()
{
    mDisplayTimer.stop();
    mLevel = Nothing;
    updateToolTip(QString());
    // This hides the label without deleting it; with mLabelInBar reset, the next showText adds it
    // to the bar again.
    removeWidget(mMessageLabel);
    mLabelInBar = false;
    mLinkLabel->clear();
    animateBackground(mMessageColour);
}

void StatusWidget::updateToolTip(const QString& text)
{
    QString tip = text;
    // The last error is left out while it is itself the text shown; after a clear it stands alone
    // in the tip.
    if (!mLastError.isEmpty() && mLastError != text) {
        if (!text.isEmpty())
            tip += QLatin1Char('\n');
        tip += QStringLiteral("Last error: %2").arg(mLastError);
    }
    setToolTip(tip);
}

QString StatusWidget::textColourFor(const QColor& background)
{
    const double luminance = 0.2126 * std::pow(background.redF(), 2.2) + 0.7151 * std::pow(background.greenF(), 2.2)
                             + 0.0721 * std::pow(background.blueF(), 2.2);
    // At 0.18 both contrasts are about equal: 0.23 / 0.05 = 4.6 against black, 1.05 / 0.23 = 4.57
    // against white. Pure red gives 0.2126 and so black text, pure blue 0.0721 and so white.
    return luminance > 0.18 ? QStringLiteral("black") : QStringLiteral("white");
}

QColor StatusWidget::readableBackground(const QColor& colour)
{
    // The light theme's red and amber are as far from black as from white (about 4.5:1 with
    // either): shaded a little, the text chosen for them reads with a margin.
    const QColor text = textColourFor(colour) == QLatin1String("black") ? QColor(Qt::black) : QColor(Qt::white);
    return contrast::readableOn(colour, text);
}

void StatusWidget::setTextColourFor(const QColor& background)
{
    // The bar paints its own background (paintEvent); the base sheet's background for status
    // bars would cover it and leave the text colour chosen for a colour nobody sees.
    setStyleSheet(QStringLiteral("QStatusBar { background-color: transparent; } QLabel { color: %1; }")
                      .arg(textColourFor(background)));
}

void StatusWidget::showAlertLink(const QColor& background)
{
    // On amber and red the link takes the message's own colour, chosen to read there.
    mLinkLabel->setText(mAlert.linkHtml(textColourFor(background)));
}

void StatusWidget::animateBackground(const QColor& target)
{
    setTextColourFor(target);
    mAnimation->stop();
    // Starting from the colour now painted, not from the last target, avoids a jump when a message
    // arrives in mid-fade.
    mAnimation->setStartValue(mBackgroundColour);
    mAnimation->setEndValue(target);
    mAnimation->start();
}

void StatusWidget::applyThemeColours()
{
    // A fade still running would go on writing the old theme's colours over the one chosen below.
    mAnimation->stop();
    readThemeColours();
    if (mLevel == Error)
        mBackgroundColour = mErrorColour;
    else if (mLevel == Warning)
        mBackgroundColour = mWarningColour;
    else
        mBackgroundColour = mMessageColour;
    // The new variant's colour may need the other text colour.
    setTextColourFor(mBackgroundColour);
    // The link gets its colour through linkHtml, not through the style sheet set above, so its
    // text is built again from mAlert.
    if (mLevel >= Warning)
        showAlertLink(mBackgroundColour);
    update();
}

void StatusWidget::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before the base class paints: Qt allows one active
        // painter at a time on a widget.
        QPainter painter(this);
        painter.fillRect(rect(), mBackgroundColour);
    }
    QStatusBar::paintEvent(event);
}

bool StatusWidget::eventFilter(QObject* object, QEvent* event)
{
    // A click dismisses a message of any level, errors included.
    if (object == mMessageLabel && event->type() == QEvent::MouseButtonPress)
        clearMessage();
    return QStatusBar::eventFilter(object, event);
}
