/*
 * Fills a modal form with a link's description and expiry and hands the values back through
 * description() and expiry(). Times come in and go out as microseconds, while the editor works in
 * milliseconds of local time. An expiry the user did not touch is therefore returned from the
 * stored original and not read back from the editor.
 */
#include "ui/links/updatelinkdialog.h"

#include "core/links/linktimelimit.h"
#include "ui/common/dialogs/dialoggeometry.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui/common/validatedlineedit.h"
#include "ui_updatelinkdialog.h"

#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>

namespace {

QDateTime localTime(uint64_t microseconds)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(microseconds / 1000));
}

} // namespace

UpdateLinkDialog::UpdateLinkDialog(QWidget* parent, const QString& description, uint64_t expiryTime,
                                   uint64_t minimumTime)
    : QDialog(parent)
    , ui(std::make_unique<Ui::UpdateLinkDialog>())
    , mInitialExpiry(expiryTime)
{
    Q_ASSERT(parent);
    setModal(true);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setSizeGripEnabled(true);
    setWindowTitle(tr("Update Link"));
    ui->setupUi(new QWidget(this));

    mFrame = new ScrollablePropertyWidget(tr("Update Link"), this);
    mFrame->mContentLayout->addWidget(ui->SettingsSection);
    mFrame->finishScroll();
    mFrame->mMainLayout->addWidget(ui->buttonsGroup);
    setLayout(mFrame->mMainLayout);
    restoreDialogGeometry(this, parent, QSize(600, 400), QSize());

    ui->description->lineEdit()->setText(description);
    // A time limit counts whole seconds from the creation in 32 bits: later dates cannot be sent.
    ui->expiryDateTime->setDateTimeRange(localTime(minimumTime), localTime(latestLinkExpiryUs(minimumTime)));
    // Set after the range, which clamps it: an expiryTime of 0 lies in 1970 and shows as the
    // minimum when that is later.
    ui->expiryDateTime->setDateTime(localTime(expiryTime));
    // Connected after the initial value is set, so that filling the editor does not count as an
    // edit. Without an edit, an expiry of 0 comes back as 0 and not as the clamped date.
    connect(ui->expiryDateTime, &QDateTimeEdit::dateTimeChanged, this, [this] { mExpiryEdited = true; });

    connect(ui->buttons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->buttons->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, &QDialog::reject);
    connect(mFrame, &ScrollablePropertyWidget::close, this, &QDialog::reject);
}

UpdateLinkDialog::~UpdateLinkDialog() = default;

QString UpdateLinkDialog::description() const
{
    return ui->description->lineEdit()->text();
}

uint64_t UpdateLinkDialog::expiry() const
{
    if (!mExpiryEdited)
        return mInitialExpiry;
    // Digits below a millisecond are lost here: 5000123 microseconds are shown as 5000 ms and
    // would come back as 5000000.
    return uint64_t(ui->expiryDateTime->dateTime().toMSecsSinceEpoch()) * 1000;
}
