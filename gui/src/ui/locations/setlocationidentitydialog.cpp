/*
 * Edits the identity pinned for a location and lets OK through only for an acceptable text. The
 * PEM editor is the single source: typing, the stored identity and a fetched one all go through it
 * to updateDetails(), which derives mIdentity, the details and the OK button's state. autoDetect()
 * starts a fetch in a thread, and onIdentityFetched() puts its result into the editor. The dialog
 * works on its own copy of the Location and does not write the identity back; identity() hands it
 * out.
 */
#include "ui/locations/setlocationidentitydialog.h"

#include "apisocket/ApiSecurityContext.h"
#include "core/locations/certificatesummary.h"
#include "core/locations/identityfetcher.h"
#include "core/values/texts/tooltiptext.h"
#include "ui/common/dialogs/dialoggeometry.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui/locations/editordialogsize.h"
#include "ui_setlocationidentitydialog.h"
#include "widgets/src/throbber.h"
#include "widgets/theme/themecolors.h"

#include <QPushButton>

SetLocationIdentityDialog::SetLocationIdentityDialog(QWidget* parent, const Location& location)
    : QDialog(parent)
    , ui(std::make_unique<Ui::SetLocationIdentityDialog>())
    , mLocation(location)
{
    setModal(true);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setSizeGripEnabled(true);

    // The form is built on a helper widget owned by the dialog. The parts in use are then moved
    // into the frame's layouts, which gives them a new parent.
    ui->setupUi(new QWidget(this));
    ui->setIdentityBanner->hide();
    ui->setIdentityBannerTitle->setText(QStringLiteral("Set Identity for Location ") + location.mName);
    mFrame = new ScrollablePropertyWidget(QStringLiteral("Set Location Identity"), this);
    mFrame->mContentLayout->addWidget(ui->setIdentityBannerTitle);
    mFrame->mContentLayout->addWidget(ui->SettingsSection);
    mFrame->finishScroll();
    mFrame->mMainLayout->addWidget(ui->buttonsGroup);
    setLayout(mFrame->mMainLayout);
    // The title holds the location's name, so markup in that name must show as plain characters.
    ui->setIdentityBannerTitle->setTextFormat(Qt::PlainText);
    ui->setIdentityBannerTitle->setContentsMargins(16, 8, 16, 0);
    placeEditorDialog(this, parent);

    QPushButton* ok = ui->buttons->button(QDialogButtonBox::Ok);
    QPushButton* cancel = ui->buttons->button(QDialogButtonBox::Cancel);
    ok->setToolTip(toolTipText(22));
    cancel->setToolTip(toolTipText(20));

    mThrobber = new zx::Throbber(0, this);
    mThrobber->attachLabel(ui->detectIdentityThrobber);
    ui->detectIdentityThrobber->hide();

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(mFrame, &ScrollablePropertyWidget::close, this, &QDialog::reject);
    // Connected before the first setPlainText(). The direct updateDetails() call below covers a
    // stored identity that is empty, where the text may not change and no signal need come.
    connect(ui->pemTextEdit, &QPlainTextEdit::textChanged, this, &SetLocationIdentityDialog::updateDetails);
    connect(ui->detectIdentityButton, &QToolButton::clicked, this, &SetLocationIdentityDialog::autoDetect);

    ui->pemTextEdit->setPlainText(location.mHostIdentity);
    updateDetails();
}

// A fetch still running reports to nobody once the dialog is gone; it ends on its own.
SetLocationIdentityDialog::~SetLocationIdentityDialog() = default;

void SetLocationIdentityDialog::appendNote(const char* colourName, const QString& text)
{
    // The text is escaped because append() would otherwise read markup in it, and both places are
    // filled in one arg() call so that a "%1" in the text is not replaced.
    ui->certTextEdit->append(QStringLiteral("<p style=\"white-space:pre-wrap;color:%1\">%2</p>")
                                 .arg(AppTheme::color(colourName).name(), text.toHtmlEscaped()));
}

void SetLocationIdentityDialog::updateDetails()
{
    // Cleared first, so a text that fails to parse never leaves the previous identity behind for
    // identity() to return.
    mIdentity.clear();
    ui->certTextEdit->clear();
    const QString pem = ui->pemTextEdit->toPlainText();
    bool valid = false;
    if (!pem.isEmpty()) {
        const std::string details = certificatesAsText(pem.toStdString());
        if (!details.empty()) {
            const QStringList summary = certificateSummaryLines(pem);
            ui->certTextEdit->setPlainText(summary.join(QLatin1Char('\n')) + QStringLiteral("\n\n")
                                           + QString::fromStdString(details));
            // The text is kept exactly as entered, surrounding whitespace included.
            mIdentity = pem;
            valid = true;
        }
    }
    // An empty text passes only after a fetch has reported that no identity is needed, and
    // mIdentity then stays empty. A non-empty text that does not parse is refused even then.
    if (!valid && pem.isEmpty() && mIdentityNotRequired) {
        appendNote("accent_1", QStringLiteral("Identity not required for local connection"));
        valid = true;
    } else if (!valid) {
        appendNote("accent_4", QStringLiteral("Invalid certificate"));
    }
    ui->buttons->button(QDialogButtonBox::Ok)->setEnabled(valid);
}

void SetLocationIdentityDialog::autoDetect()
{
    ui->detectIdentityThrobber->show();
    mThrobber->play();
    // Disabled until onIdentityFetched() runs, so one dialog has at most one fetch under way.
    ui->detectIdentityButton->setEnabled(false);
    ui->detectIdentityMessage->setText(QStringLiteral("Fetching identity"));
    ui->detectIdentityMessage->updateElidedText();
    auto* fetcher = new IdentityFetcher(0, mLocation.mAddress, mLocation.mApiControlPort);
    // The queued connection makes the slot run in the dialog's thread, where widgets may be
    // touched, and not in the thread that emits the signal.
    connect(fetcher, &IdentityFetcher::complete, this, &SetLocationIdentityDialog::onIdentityFetched,
            Qt::QueuedConnection);
    fetcher->start(QThread::InheritPriority);
}

void SetLocationIdentityDialog::onIdentityFetched(qulonglong, bool success, const QString& value,
                                                  bool identityNotRequired)
{
    ui->detectIdentityButton->setEnabled(true);
    mThrobber->stop();
    ui->detectIdentityThrobber->hide();
    ui->detectIdentityMessage->setStyleSheet(
        QStringLiteral("color: %1;").arg(AppTheme::color(success ? "accent_1" : "accent_4").name()));
    // On failure value is the message to show; the editor and the identity in it stay untouched.
    if (!success) {
        ui->detectIdentityMessage->setText(value);
        ui->detectIdentityMessage->updateElidedText();
        return;
    }
    // A changed certificate is named as such, so the user checks the new fingerprint first.
    const bool changed = !mLocation.mHostIdentity.isEmpty() && !value.isEmpty()
        && value.trimmed() != mLocation.mHostIdentity.trimmed();
    // A first identity does not count as changed, nor does a difference in outer whitespace:
    // stored "A" with a trailing newline against fetched "A" is a plain success, while "B" brings
    // the warning.
    ui->detectIdentityMessage->setText(changed ? QStringLiteral("Certificate fetched: it differs from the pinned one. "
                                                                "Check its fingerprint before accepting it.")
                                               : QStringLiteral("Certificate fetched successfully"));
    ui->detectIdentityMessage->updateElidedText();
    // Must be set before the text, because setPlainText() can run updateDetails() at once and that
    // reads the flag.
    mIdentityNotRequired = identityNotRequired;
    ui->pemTextEdit->setPlainText(value);
    updateDetails();
}
