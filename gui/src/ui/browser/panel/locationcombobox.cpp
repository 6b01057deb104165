/*
 * Paints the Location picker by hand and splits its mouse presses in two: the left part opens the
 * action popup, the rest reaches the ordinary combo box. The current row's kIdRole value is the
 * key for the edit, test and configure actions, which go to LocationModel with it when they run.
 * An id that has no Location there ends the test and configure actions quietly. Disconnect is only
 * passed on as a signal.
 */
#include "ui/browser/panel/locationcombobox.h"

#include "core/locations/locationmodel.h"
#include "ui/browser/panel/locationcontrols.h"
#include "ui/common/dialogs/modaldimmer.h"
#include "ui/diagnostics/connectiontestdialog.h"
#include "ui/locations/locationdialog.h"
#include "widgets/src/application.h"
#include "widgets/theme/themecolors.h"
#include "widgets/theme/themeicons.h"

#include <QMainWindow>
#include <QMouseEvent>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QToolButton>

namespace {

// Prefers the main window, and without one takes the window that holds the fallback widget.
QWidget* dialogParent(QWidget* fallback)
{
    QWidget* main = zx::Application::mainWindow();
    return main ? main : fallback->window();
}

} // namespace

LocationComboBox::LocationComboBox(QWidget* parent)
    : qv::NoWheelComboBox(parent)
    , mEllipsisIcon(AppTheme::icon(QStringLiteral(":/zx/svg/ellipsis")))
    , mControls(new LocationControls(this))
{
    setItemDelegate(new QStyledItemDelegate(this));
    setPlaceholderText(tr("Choose a Location"));
    connect(mControls, &LocationControls::editClicked, this, &LocationComboBox::editLocation);
    connect(mControls, &LocationControls::testClicked, this, &LocationComboBox::testLocation);
    connect(mControls, &LocationControls::configClicked, this, &LocationComboBox::configureLocation);
    connect(mControls, &LocationControls::disconnectClicked, this, &LocationComboBox::requestDisconnect);
}

QUuid LocationComboBox::currentLocationId() const
{
    if (currentIndex() < 0)
        return {};
    return itemData(currentIndex(), kIdRole).toUuid();
}

void LocationComboBox::setCurrentLocationId(const QUuid& id)
{
    // An id that no row carries leaves the selection as it was.
    for (int row = 0; row < count(); ++row) {
        if (itemData(row, kIdRole).toUuid() == id)
            setCurrentIndex(row);
    }
}

void LocationComboBox::mousePressEvent(QMouseEvent* event)
{
    // A press at x 55 opens the popup, one at 56 goes to the list.
    if (event->position().x() >= kTextStartX) {
        qv::NoWheelComboBox::mousePressEvent(event);
        return;
    }
    openControls();
}

void LocationComboBox::openControls()
{
    // Its actions act on the shown Location; with none shown there is nothing to act on.
    if (currentLocationId().isNull())
        return;
    const QPoint position = mapToGlobal(QPoint(0, 0)) + QPoint(4, 4);
    // A countdown left from an earlier showing would otherwise close the popup just opened.
    mControls->stopHoverTimer();
    // Set at each opening, because the selection may have moved between the local Location and a
    // remote one.
    const bool remote = !Location::isLocalId(currentLocationId());
    mControls->configButton()->setEnabled(remote);
    mControls->disconnectButton()->setEnabled(remote);
    mControls->move(position);
    mControls->show();
}

void LocationComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox frame;
    // initFrom fills in state and size but no text, so the style draws the frame here and the name
    // follows separately.
    frame.initFrom(this);
    painter.drawComplexControl(QStyle::CC_ComboBox, frame);

    const QRect area = rect();
    const QPixmap ellipsis = mEllipsisIcon.pixmap(QSize(24, 24), QIcon::Normal, QIcon::Off);
    // The 24 pixel icon starts at 16 and ends at 40, clear of the name at 56.
    style()->drawItemPixmap(&painter, area.adjusted(16, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, ellipsis);

    QPalette textPalette = palette();
    textPalette.setColor(QPalette::HighlightedText, AppTheme::color("accent_1"));
    // The hover colour travels in the HighlightedText slot of a local palette; NoRole keeps the
    // painter's own pen.
    const QPalette::ColorRole role = frame.state.testFlag(QStyle::State_MouseOver) ? QPalette::HighlightedText
                                                                                   : QPalette::NoRole;
    style()->drawItemText(&painter, area.adjusted(kTextStartX, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          textPalette, isEnabled(), currentIndex() < 0 ? placeholderText() : currentText(), role);
}

void LocationComboBox::showEvent(QShowEvent* event)
{
    // The panel learns the real current row: announcing row 0 (the Local Location) while another
    // one is shown would offer the local home folder to a remote server.
    if (count() > 0)
        emit currentIndexChanged(currentIndex());
    qv::NoWheelComboBox::showEvent(event);
}

void LocationComboBox::editLocation()
{
    if (LocationModel* model = LocationModel::sSingleton)
        model->editLocation(currentLocationId());
}

void LocationComboBox::testLocation()
{
    Location location;
    if (!LocationModel::copyById(currentLocationId(), location))
        return;
    runConnectionTestDialog(location, dialogParent(this));
}

void LocationComboBox::configureLocation()
{
    Location location;
    if (!LocationModel::copyById(currentLocationId(), location))
        return;
    // Has to be a named local so that it lasts until runSideTrip returns.
    ModalDimmer dimmer;
    LocationDialog::runSideTrip(LocationDialog::SideTrip::Config, location, dialogParent(this));
}
