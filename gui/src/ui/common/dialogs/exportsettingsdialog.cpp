/*
 * Asks for the export folder and the password choice, using sections of a generated form placed
 * inside a scrollable frame. The initial folder and later choices both pass through
 * updateMessage(), which sets the message and the state of OK together. The password choice starts
 * from a static value and is written back only when the dialog is accepted.
 */
#include "ui/common/dialogs/exportsettingsdialog.h"

#include "core/common/seam.h"
#include "core/values/texts/tooltiptext.h"
#include "ui/common/dialogs/dialoggeometry.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui/common/userquestions.h"
#include "ui_exportsettingsdialog.h"
#include "widgets/src/apptheme.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

// Passwords are left out until the user has accepted an export with the box ticked.
bool ExportSettingsDialog::sIncludePasswords = false;

namespace {

bool usableFolder(const QString& folder)
{
    const QFileInfo info(folder);
    // isDir() is false for a path that does not exist, so a missing folder needs no test of its
    // own.
    return !folder.isEmpty() && info.isDir() && info.isWritable();
}

} // namespace

ExportSettingsDialog::ExportSettingsDialog(QWidget* parent, const QString& title, const QString& folder)
    : QDialog(parent)
    , ui(std::make_unique<Ui::ExportSettingsDialog>())
{
    setModal(true);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setSizeGripEnabled(false);

    // The form is built on a helper widget owned by the dialog; its sections are then handed to
    // the frame's layouts, and the frame's main layout becomes the dialog's.
    ui->setupUi(new QWidget(this));
    mFrame = new ScrollablePropertyWidget(title, this);
    mFrame->mContentLayout->addWidget(ui->SettingsSection);
    mFrame->setScrollAreaMinimumSize(ui->SettingsSection->minimumSize());
    mFrame->setScrollBarPolicies(Qt::ScrollBarAsNeeded, Qt::ScrollBarAlwaysOff);
    mFrame->finishScroll();
    mFrame->mMainLayout->addWidget(ui->buttonsGroup);
    setLayout(mFrame->mMainLayout);

    ui->chooseFolderButton->setToolTip(toolTipText(25));
    ui->includePasswords->setToolTip(toolTipText(27));
    ui->includePasswords->setChecked(sIncludePasswords);
    // Exported passwords are protected with the key every installation shares, so that another
    // one can import them: the file itself is all it takes to read them.
    AppTheme::applyStyleSheet(ui->passwordWarning, QStringLiteral("QLabel { color: $STATUS_ERROR; }"));
    // Set by hand because the connection below is made after setChecked() and reports later
    // changes only.
    ui->passwordWarning->setVisible(sIncludePasswords);
    connect(ui->includePasswords, &QCheckBox::toggled, ui->passwordWarning, &QLabel::setVisible);

    // A default QSize is -1 x -1 and counts as unusable, so this call only centres the dialog and
    // fits it to the screen.
    restoreDialogGeometry(this, parent, QSize(), QSize());

    connect(mFrame, &ScrollablePropertyWidget::close, this, &QDialog::reject);
    connect(ui->buttons->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->buttons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, &QDialog::accept);
    // Cancel and the frame's close button go through reject(), which leaves the remembered choice
    // untouched.
    connect(this, &QDialog::accepted, this, [this] { sIncludePasswords = ui->includePasswords->isChecked(); });
    connect(ui->chooseFolderButton, &QToolButton::clicked, this, &ExportSettingsDialog::chooseFolder);

    mExportFolder = folder;
    // An unusable starting folder is kept and named in the message with OK disabled, so
    // exportFolder() is meaningful only after acceptance.
    updateMessage();
}

ExportSettingsDialog::~ExportSettingsDialog() = default;

bool ExportSettingsDialog::includePasswords() const
{
    // Read live from the check box, so the caller must ask while the dialog still exists.
    return ui->includePasswords->isChecked();
}

void ExportSettingsDialog::chooseFolder()
{
    UserQuestions* questions = Seam<UserQuestions>::get();
    // With no UserQuestions available the answer is empty, just as for a cancelled choice; both
    // keep the previous folder. The current folder is passed along with the question.
    const QString chosen = questions ? questions->chooseFolder(this, tr("Export Settings"), mExportFolder) : QString();
    if (chosen.isEmpty())
        return;
    mExportFolder = chosen;
    updateMessage();
}

void ExportSettingsDialog::updateMessage()
{
    // Files, possibly with passwords, must not land somewhere unintended: only an existing,
    // writable folder is accepted.
    const bool usable = usableFolder(mExportFolder);
    ui->buttons->button(QDialogButtonBox::Ok)->setEnabled(usable);
    if (usable) {
        // A sheet holding nothing but a comment replaces the error colour that an earlier failed
        // check may have set.
        ui->exportMessage->setStyleSheet(QStringLiteral("/**/"));
        ui->exportMessage->setText(tr("Exporting to: ") + mExportFolder);
        return;
    }
    AppTheme::applyStyleSheet(ui->exportMessage, QStringLiteral("QLabel { color: $STATUS_ERROR; }"));
    // An empty folder means nothing was chosen yet, so it gets a request instead of an error about
    // a nameless path.
    if (mExportFolder.isEmpty())
        ui->exportMessage->setText(tr("Select an export location."));
    else
        ui->exportMessage->setText(tr("Cannot export to %1: the folder does not exist or cannot be written.")
                                       .arg(mExportFolder));
}
