/*
 * Keeps a counted label beside an icon and hands the icon over to the throbber's frames while the
 * throbber is playing.
 */
#include "ui/common/throbbericonbutton.h"

#include "widgets/src/throbber.h"
#include "widgets/theme/themeicons.h"

namespace {

constexpr int kIconSize = 24;

} // namespace

ThrobberIconButton::ThrobberIconButton(QWidget* parent)
    : QToolButton(parent)
    , mThrobber(new zx::Throbber(0, this))
{
    connect(mThrobber, &zx::Throbber::signalImageChanged, this, &ThrobberIconButton::onThrobberImage);
}

void ThrobberIconButton::setLabelAndIcon(const QString& label, const QString& iconPath)
{
    const QSize size(kIconSize, kIconSize);
    mIcon = AppTheme::icon(QString());
    mIcon.addFile(iconPath, size, QIcon::Normal, QIcon::Off);
    mIcon.addFile(iconPath + QStringLiteral("-hover"), size, QIcon::Normal, QIcon::On);
    mIcon.addFile(iconPath + QStringLiteral("-disabled"), size, QIcon::Disabled, QIcon::Off);
    mHoverIcon = AppTheme::icon(QString());
    mHoverIcon.addFile(iconPath + QStringLiteral("-hover"), size, QIcon::Normal, QIcon::Off);
    setIconSize(size);
    // While the throbber plays, its frames own the icon; onThrobberImage brings in the new mIcon
    // when it stops.
    if (!mThrobber->isPlaying())
        setIcon(mIcon);
    mLabel = label;
    setCount(0);
}

void ThrobberIconButton::setCount(int count)
{
    // With the label "File", a count of 0 gives "File: 0", 1 gives "File: 1", 3 gives "Files: 3",
    // and -2 is shown as 0.
    setText(QStringLiteral("%1%2: %3")
                .arg(mLabel, count > 1 ? QStringLiteral("s") : QString(),
                     QString::number(std::max(count, 0))));
}

void ThrobberIconButton::enterEvent(QEnterEvent*)
{
    // Setting an icon during play would replace the current frame until the next one arrives.
    if (isEnabled() && !mThrobber->isPlaying())
        setIcon(mHoverIcon);
}

void ThrobberIconButton::leaveEvent(QEvent*)
{
    if (isEnabled() && !mThrobber->isPlaying())
        setIcon(mIcon);
}

void ThrobberIconButton::onThrobberImage(const QPixmap& pixmap)
{
    // A stopping throbber reports its idle image; the button's own icon takes over instead.
    setIcon(mThrobber->isPlaying() ? QIcon(pixmap) : mIcon);
}
