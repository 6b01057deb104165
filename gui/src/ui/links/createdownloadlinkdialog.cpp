/*
 * Collects the options of a download link in a frameless modal dialog and leaves the caller to
 * read them after acceptance. The constructor moves the form's sections into a scrolling frame,
 * then sets up addresses, expiry and validators in turn. The expiry is held as the text of the
 * date field: setExpiryDate writes it and expiryDate parses it back. Acceptance also runs
 * rememberChoices, which stores the address in the caller's Location and the expiry in a static,
 * so that the next dialog starts from them; cancelling leaves both unchanged.
 */
#include "ui/links/createdownloadlinkdialog.h"

#include "core/links/linkchoices.h"
#include "core/locations/location.h"
#include "core/values/texts/tooltiptext.h"
#include "ui/common/dialogs/dialoggeometry.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui/common/validators/stringlengthvalidator.h"
#include "ui/links/linkaddresscombo.h"
#include "widgets/src/apptheme.h"

#include "ui_createdownloadlinkdialog.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QPushButton>
#include <QStyle>

// With 14, the first dialog of a run proposes a date two weeks ahead.
int CreateDownloadLinkDialog::sLastExpiryDays = 14;

namespace {

// setExpiryDate writes dates in this form and expiryDateFromText has to read them back, so the two
// must agree.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
// Appended to an icon sheet by styleExpiryButton. It repeats the QToolButton selectors but sets
// other properties, so the icon rules stay in force. The $ names are not Qt syntax, so the sheet
// must go through AppTheme::applyStyleSheet.
const QString kButtonSheet = QStringLiteral(
    " QToolButton { border-radius: 4px; } QToolButton:hover { background-color: $UI_6; }"
    " QToolButton:pressed { background-color: $UI_5; }");

} // namespace

// Neither parent nor location may be null. The dialog keeps the location pointer and writes
// through it on acceptance, so the Location must outlive the dialog.
CreateDownloadLinkDialog::CreateDownloadLinkDialog(QWidget* parent, Location* location, const QString& address,
                                                   const QString& expectedAddress, const QString& preferredAddress,
                                                   bool hasWebShare)
    : QDialog(parent)
    , ui(std::make_unique<Ui::CreateDownloadLinkDialog>())
    , mLocation(location)
    , mHasWebShare(hasWebShare)
{
    Q_ASSERT(parent && location);
    setModal(true);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setSizeGripEnabled(true);
    // The form is built on a plain child widget, from which the settings and the buttons are then
    // moved into the frame's layouts.
    ui->setupUi(new QWidget(this));

    mFrame = new ScrollablePropertyWidget(tr("Create Download Link"), this);
    mFrame->mContentLayout->addWidget(ui->SettingsSection);
    mFrame->finishScroll();
    mFrame->mMainLayout->addWidget(ui->buttonsGroup);
    setLayout(mFrame->mMainLayout);
    restoreDialogGeometry(this, parent, QSize(650, 530), QSize());

    AppTheme::applyStyleSheet(ui->SettingsSection,
                              QStringLiteral("QWidget#SettingsSection { background-color: $UI_8; }"));
    AppTheme::applyStyleSheet(ui->serverWarningLabel, QStringLiteral("QLabel { color: $ACCENT_3; }"));
    // Hidden before setupAddresses, which hands the label to fillLinkAddressCombo; hiding it
    // afterwards would undo a warning shown there.
    ui->serverWarningLabel->hide();

    setupAddresses(address, expectedAddress, preferredAddress);
    setupExpiry();
    setupValidators();
}

// Defined here because the unique_ptr needs the complete Ui class to delete it, and the header
// only declares that class.
CreateDownloadLinkDialog::~CreateDownloadLinkDialog() = default;

void CreateDownloadLinkDialog::setupAddresses(const QString& address, const QString& expectedAddress,
                                              const QString& preferredAddress)
{
    const LinkAddressOptions options =
        linkAddressOptions(address, expectedAddress, preferredAddress, mLocation->mPreviousLinkAddress);
    fillLinkAddressCombo(ui->serverAddressComboBox, ui->serverWarningLabel, options);
}

// Builds the expiry row and its popup calendar. The calendar must exist before the event filters
// are installed, since updateExpiryFocus uses mCalendar without a null check.
void CreateDownloadLinkDialog::setupExpiry()
{
    ui->expiryDate->setToolTip(
        tr("<p>The link stops working at 11:59 pm on this date. Clear the date and the link does not expire.</p>"));
    AppTheme::applyStyleSheet(ui->expiryRow,
                              QStringLiteral("QFrame#expiryRow { border: none; border-bottom: 2px solid $INPUT_UNDERLINE; }"
                                             " QFrame#expiryRow[focused=\"true\"] { border-bottom-color: $INPUT_FOCUS; }"));
    AppTheme::applyStyleSheet(ui->expiryDate, QStringLiteral("QLineEdit { border: none; }"));
    // A single arg call replaces every %1, so the three images are :zx/svg/close,
    // :zx/svg/close-hover and :zx/svg/close-pressed.
    styleExpiryButton(ui->expiryClear,
                      QStringLiteral("QToolButton { border: none; background: transparent; image: url(%1); }"
                                     " QToolButton:hover { image: url(%1-hover); }"
                                     " QToolButton:pressed { image: url(%1-pressed); }")
                          .arg(QStringLiteral(":zx/svg/close")));
    styleExpiryButton(ui->expiryPick, QStringLiteral("QToolButton { border: none; background: transparent;"
                                                     " image: url(:zx/svg/calendar); }"));

    mCalendar = new QCalendarWidget(this);
    // As a popup the calendar is a window of its own, which closes when the user clicks outside
    // it.
    mCalendar->setWindowFlags(Qt::Popup);
    mCalendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    const QDate today = QDate::currentDate();
    mCalendar->setDateRange(today, today.addDays(kMaxExpiryDays));
    const auto pick = [this](const QDate& date) {
        setExpiryDate(date);
        mCalendar->hide();
    };
    // A mouse click emits clicked, while Return or a double click emits activated. Both lead to
    // the same handler, and setting the same date twice changes nothing.
    connect(mCalendar, &QCalendarWidget::clicked, this, pick);
    connect(mCalendar, &QCalendarWidget::activated, this, pick);
    ui->expiryDate->installEventFilter(this);
    mCalendar->installEventFilter(this);

    connect(ui->expiryClear, &QToolButton::clicked, this, [this] { setExpiryDate(QDate()); });
    connect(ui->expiryPick, &QToolButton::clicked, this, &CreateDownloadLinkDialog::showCalendar);
    // A remembered 14 on 2 March gives 16 March; a remembered -1 gives a null date and so an empty
    // field.
    setExpiryDate(sLastExpiryDays < 0 ? QDate() : today.addDays(sLastExpiryDays));
}

void CreateDownloadLinkDialog::styleExpiryButton(QWidget* button, const QString& iconSheet)
{
    button->setFixedSize(28, 28);
    button->setCursor(Qt::PointingHandCursor);
    AppTheme::applyStyleSheet(button, iconSheet + kButtonSheet);
}

void CreateDownloadLinkDialog::setupValidators()
{
    QPushButton* ok = ui->buttons->button(QDialogButtonBox::Ok);
    // Ties a validator's verdict to one flag and refreshes OK after each change. The lambdas keep
    // a pointer to a member, which stays valid because the connections end with the dialog. Call
    // it before setValidator, so that a verdict given on attaching is not missed.
    const auto track = [this](Validator* validator, bool* valid) {
        connect(validator, &Validator::accepted, this, [this, valid] {
            *valid = true;
            updateOkButton();
        });
        connect(validator, &Validator::rejected, this, [this, valid] {
            *valid = false;
            updateOkButton();
        });
    };

    auto* description = new StringLengthValidator(this);
    description->mMaxLength = 140;
    track(description, &mDescriptionValid);
    ui->description->lineEdit()->setPlaceholderText(tr("enter a brief description of the download"));
    ui->description->setToolTip(toolTipText(11));
    ui->description->setValidator(description);

    auto* passphrase = new StringLengthValidator(this);
    passphrase->mMaxLength = 140;
    track(passphrase, &mPassphraseValid);
    ui->passphrase->lineEdit()->setPlaceholderText(tr("set passphrase"));
    ui->passphrase->setToolTip(toolTipText(14));
    ui->passphrase->setSecret(true);
    ui->passphrase->setValidator(passphrase);
    connect(ui->passphrase->lineEdit(), &QLineEdit::textChanged, this,
            &CreateDownloadLinkDialog::updatePassphraseHint);
    // textChanged has not fired for the empty field, so the first hint is set by hand.
    updatePassphraseHint();

    AppTheme::setPrimaryStyle(ok);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->buttons->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, &QDialog::reject);
    connect(mFrame, &ScrollablePropertyWidget::close, this, &QDialog::reject);
    connect(this, &QDialog::accepted, this, &CreateDownloadLinkDialog::rememberChoices);
    updateOkButton();
}

// Both flags start as true, so untouched fields do not block OK; one rejected field is enough to
// disable it.
void CreateDownloadLinkDialog::updateOkButton()
{
    ui->buttons->button(QDialogButtonBox::Ok)->setEnabled(mDescriptionValid && mPassphraseValid);
}

QDate CreateDownloadLinkDialog::expiryDate() const
{
    return expiryDateFromText(ui->expiryDate->text());
}

// Keeps the text, the clear button and the hint in step, so changes of date should go through
// here. A null date empties the field and hides the clear button.
void CreateDownloadLinkDialog::setExpiryDate(const QDate& date)
{
    ui->expiryDate->setText(date.isValid() ? date.toString(kDateFormat) : QString());
    ui->expiryClear->setVisible(date.isValid());
    ui->expiryHint->setText(expiryHintText(QDate::currentDate(), date));
}

void CreateDownloadLinkDialog::showCalendar()
{
    // The range is set again on each opening, because the dialog may have stayed open past
    // midnight.
    const QDate today = QDate::currentDate();
    mCalendar->setDateRange(today, today.addDays(kMaxExpiryDays));
    const QDate date = expiryDate();
    mCalendar->setSelectedDate(date.isValid() ? date : today);
    // The popup is a top-level window, so move needs screen coordinates; its top left corner goes
    // to the field's bottom left.
    mCalendar->move(ui->expiryDate->mapToGlobal(ui->expiryDate->rect().bottomLeft()));
    mCalendar->show();
    mCalendar->setFocus();
}

bool CreateDownloadLinkDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->expiryDate) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            ui->expiryDate->setFocus();
            showCalendar();
            // The press is consumed, so a click opens the calendar instead of placing the text
            // cursor.
            return true;
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            updateExpiryFocus();
            break;
        default:
            break;
        }
    } else if (watched == mCalendar && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        updateExpiryFocus();
    }
    return QDialog::eventFilter(watched, event);
}

// Opening the calendar takes the focus from the field, so the row also counts as focused while the
// calendar is visible; otherwise the underline would fade during the choice.
void CreateDownloadLinkDialog::updateExpiryFocus()
{
    const bool focused = ui->expiryDate->hasFocus() || mCalendar->isVisible();
    // A property that was never set reads as false, so an unfocused row needs no restyling at the
    // start.
    if (ui->expiryRow->property("focused").toBool() == focused)
        return;
    ui->expiryRow->setProperty("focused", focused);
    // Qt does not re-evaluate property selectors when a dynamic property changes; unpolish and
    // polish make the [focused] rule take effect.
    ui->expiryRow->style()->unpolish(ui->expiryRow);
    ui->expiryRow->style()->polish(ui->expiryRow);
}

void CreateDownloadLinkDialog::updatePassphraseHint()
{
    // A typed passphrase takes precedence over the web share warning. With neither, the empty text
    // removes an earlier hint.
    if (!ui->passphrase->lineEdit()->text().isEmpty())
        ui->passphrase->setHint(tr("Take note of the passphrase since it cannot be recovered later."), 0);
    else if (mHasWebShare)
        ui->passphrase->setHint(
            tr("This share has no passphrase, so anyone with the web link can download the files."), 1);
    else
        ui->passphrase->setHint(QString(), 0);
}

void CreateDownloadLinkDialog::rememberChoices()
{
    mLocation->mPreviousLinkAddress = ui->serverAddressComboBox->currentText();
    // Stores a distance, not a date: an expiry accepted 10 days ahead is proposed as 10 days ahead
    // again, even on a later day.
    sLastExpiryDays = rememberedExpiryDays(QDate::currentDate(), expiryDate());
}
