/*
 * Collects the parameters of a test transfer and keeps the user's choices for the next dialog. The
 * constructor fills the widgets from the static members, swap exchanges the two ends in place, and
 * params puts the current ends and widget states together for the caller. Accepting also runs
 * remember, which writes the choices back to the static members; cancelling leaves them as they
 * were. The Location pointers are not owned, so the caller must keep both objects alive while it
 * uses the dialog or its params.
 */
#include "ui/sendreceive/testtransfer/testtransferstartdialog.h"

#include "core/locations/location.h"
#include "ui/common/dialogs/dialogbanner.h"
#include "ui/common/dialogs/dialoggeometry.h"
#include "widgets/src/apptheme.h"

#include "ui_testtransferstartdialog.h"

#include <utility>

// The first dialog of a run thus proposes index 0, the 1 MB file, with reading and writing both
// on.
int TestTransferStartDialog::sLastSizeIndex = 0;
bool TestTransferStartDialog::sDisableRead = false;
bool TestTransferStartDialog::sDisableWrite = false;

TestTransferStartDialog::TestTransferStartDialog(zx::velmorant::SharedApi sourceApi,
                                                 zx::velmorant::SharedApi destinationApi, Location* source,
                                                 Location* destination, const zx::velmorant::RemotePath& sourcePath,
                                                 const zx::velmorant::RemotePath& destinationPath, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TestTransferStartDialog>())
    , mSourceApi(std::move(sourceApi))
    , mDestinationApi(std::move(destinationApi))
    , mSource(source)
    , mDestination(destination)
    , mSourcePath(sourcePath)
    , mDestinationPath(destinationPath)
{
    setModal(true);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setSizeGripEnabled(true);
    ui->setupUi(this);
    restoreDialogGeometry(this, parent, QSize(800, 400), QSize());

    // The boxes mean "disable": a checked box turns that side off, and params inverts them into
    // flags.
    ui->readCheckBox->setChecked(sDisableRead);
    ui->writeCheckBox->setChecked(sDisableWrite);

    ui->dialogBanner->setTitle(tr("Test Transfer"));
    connect(ui->dialogBanner, &DialogBanner::close, this, &QDialog::reject);
    // A frameless window has no title bar to drag, so the banner reports how far it was dragged
    // and the dialog moves by that much.
    connect(ui->dialogBanner, &DialogBanner::dragged, this, [this](QPoint delta) { move(pos() + delta); });

    showDirection();
    fillSizes();

    AppTheme::setPrimaryStyle(ui->startButton);
    connect(ui->startButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->swapButton, &QPushButton::clicked, this, &TestTransferStartDialog::swap);
    // The accepted signal is emitted before exec returns, so the choices are stored by the time
    // the caller reads params.
    connect(this, &QDialog::accepted, this, &TestTransferStartDialog::remember);
}

TestTransferStartDialog::~TestTransferStartDialog() = default;

// The text is what the user sees, the item data is the size in MB that params reads. Index 5, for
// example, shows "4000" and yields 4000.
void TestTransferStartDialog::fillSizes()
{
    const std::pair<const char*, int> sizes[] = {{"1", 1},           {"10", 10},     {"100", 100},
                                                 {"500", 500},       {"1000", 1000}, {"4000", 4000},
                                                 {"8000", 8000},     {"102400 (100 GB)", 102400},
                                                 {"1000000 (1 TB)", 1000000}};
    for (const auto& [text, megabytes] : sizes)
        ui->sizeComboBox->addItem(QString::fromLatin1(text), megabytes);
    // A combo box without a selection reports -1, so the remembered index is checked against both
    // ends of the list before use.
    if (sLastSizeIndex >= 0 && sLastSizeIndex < ui->sizeComboBox->count())
        ui->sizeComboBox->setCurrentIndex(sLastSizeIndex);
}

void TestTransferStartDialog::showDirection()
{
    const QString sourceName = mSource ? mSource->mName : QString();
    const QString destinationName = mDestination ? mDestination->mName : QString();
    const QString sourcePath = QString::fromStdString(mSourcePath.string());
    const QString destinationPath = QString::fromStdString(mDestinationPath.string());
    // The four values go into one arg call, which replaces them in a single pass. With chained
    // calls, a folder name containing "%2" would itself be filled in.
    ui->fromToLabel->setText(QStringLiteral("[%1] \"%2\"  \u279B  [%3] \"%4\"")
                                 .arg(sourceName, sourcePath, destinationName, destinationPath));
    ui->fromToLabel->setToolTip(
        tr("Send a test file from [%1] \"%2\" to [%3] \"%4\"").arg(sourceName, sourcePath, destinationName, destinationPath));
}

// API, location and path have to change together, or a path would be paired with the wrong server.
// Only the pointers to the locations are exchanged, not the objects. A second swap restores the
// first direction and sets mSwapped back to false.
void TestTransferStartDialog::swap()
{
    std::swap(mSourceApi, mDestinationApi);
    std::swap(mSource, mDestination);
    std::swap(mSourcePath, mDestinationPath);
    showDirection();
    mSwapped = !mSwapped;
}

void TestTransferStartDialog::remember()
{
    sLastSizeIndex = ui->sizeComboBox->currentIndex();
    sDisableRead = ui->readCheckBox->isChecked();
    sDisableWrite = ui->writeCheckBox->isChecked();
}

TestTransferStartDialog::Params TestTransferStartDialog::params() const
{
    Params params;
    params.sourceApi = mSourceApi;
    params.destinationApi = mDestinationApi;
    params.source = mSource;
    params.destination = mDestination;
    params.sourcePath = mSourcePath;
    params.destinationPath = mDestinationPath;
    params.sizeIndex = ui->sizeComboBox->currentIndex();
    params.size = ui->sizeComboBox->currentData().toUInt();
    // A checked box contributes 0. With reading disabled and writing left on, this gives 0 | 2 =
    // 2; with both boxes clear it gives 1 | 2 = 3.
    params.flags = (ui->readCheckBox->isChecked() ? 0 : 1) | (ui->writeCheckBox->isChecked() ? 0 : 2);
    return params;
}
