// Shows the toolkit's controls in one window and saves it in both theme variants, so that a
// person can check the look: widgets_gallery <output folder> (writes gallery-dark.png and
// gallery-light.png). Run it on a real display or under xvfb-run.

#include "widgets/src/application.h"
#include "widgets/src/clickablelabel.h"
#include "widgets/src/elidedlabel.h"
#include "widgets/src/flagcombobox.h"
#include "widgets/src/throbber.h"
#include "ui/common/throbbericonbutton.h"

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QResource>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <cstdio>

namespace {

// Base names without a state suffix; iconTable() makes four paths out of each.
const char* const kIconNames[] = {
    "close", "erase-text", "calendar", "combobox-expand", "happy", "item-expand", "item-contract",
    "next", "previous", "forward", "back", "info-check", "info-error", "copy", "eye", "eye-off",
    "harddrive", "refresh", "add-item", "import", "discover", "ellipsis", "ellipsis-vertical",
    "settings", "paste-link", "edit-pencil", "details", "link", "folder", "generic-folder",
    "generic-file", "generic-symlink", "share-folder", "watch-folder", "theme-dark", "theme-light",
};

// These come from velmorant.rc, which main() registers before the tables are built.
const char* const kApplicationIcons[] = {
    "integrity-pass", "integrity-fail", "pending", "location", "links", "folder-watch",
    "send-receive", "transfer", "software", "help", "diagnostic", "connection-nat", "owner-key",
};

// A button rather than a label with a pixmap, so that the icon follows a theme switch.
QToolButton* iconButton(const QString& path)
{
    auto* button = new QToolButton;
    button->setIcon(AppTheme::icon(path));
    button->setIconSize(QSize(24, 24));
    button->setToolTip(path);
    // Without frame and background the icon stands alone on the window's colour, which makes a
    // poor contrast easy to see.
    button->setStyleSheet("QToolButton { border: none; background: transparent; padding: 2px; }");
    return button;
}

// One row per state: normal, hover, pressed and disabled images of every icon.
QGroupBox* iconTable(const QString& title, const QString& folder, const char* const* names, int count)
{
    auto* box = new QGroupBox(title);
    auto* grid = new QGridLayout(box);
    grid->setSpacing(4);
    const char* const states[] = {"", "-hover", "-pressed", "-disabled"};
    // The 4 is the length of the states array and has to change with it.
    for (int row = 0; row < 4; ++row)
        for (int i = 0; i < count; ++i)
            grid->addWidget(iconButton(folder + names[i] + states[row]), row, i);
    return box;
}

// The grid belongs to the box, and adding a widget to it makes the box its parent, so nothing here
// needs deleting. The same holds for inputs().
QGroupBox* buttons()
{
    auto* box = new QGroupBox("Buttons");
    auto* grid = new QGridLayout(box);
    auto* normal = new QPushButton("Cancel");
    auto* primary = new QPushButton("Start transfer");
    // Stands out in the light picture; in the dark variant the primary property is off.
    AppTheme::setPrimaryStyle(primary);
    auto* checked = new QPushButton("Checked");
    checked->setCheckable(true);
    checked->setChecked(true);
    auto* disabled = new QPushButton("Disabled");
    disabled->setEnabled(false);
    grid->addWidget(normal, 0, 0);
    grid->addWidget(primary, 0, 1);
    grid->addWidget(checked, 0, 2);
    grid->addWidget(disabled, 0, 3);

    auto* tool = new QToolButton;
    tool->setText("Refresh");
    tool->setIcon(AppTheme::icon(":/zx/svg/refresh"));
    tool->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Properties are set before the window is shown, because style sheet rules that select on a
    // property are not applied again when it changes later.
    tool->setProperty("subIconStyle", true);
    auto* pending = new ThrobberIconButton;
    pending->setLabelAndIcon("Pending item", ":/application/pending");
    pending->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    pending->setCount(3);
    // Playing with a count of 3, next to an idle button with the same label and icon, so that one
    // picture shows both states.
    pending->throbber()->play();
    auto* idle = new ThrobberIconButton;
    idle->setLabelAndIcon("Pending item", ":/application/pending");
    idle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    auto* on = new QCheckBox("Switch on");
    on->setChecked(true);
    auto* off = new QCheckBox("Switch off");
    auto* offDisabled = new QCheckBox("Disabled");
    offDisabled->setEnabled(false);
    auto* radio = new QRadioButton("Radio on");
    radio->setChecked(true);
    grid->addWidget(tool, 1, 0);
    grid->addWidget(pending, 1, 1);
    grid->addWidget(idle, 1, 2);
    grid->addWidget(on, 2, 0);
    grid->addWidget(off, 2, 1);
    grid->addWidget(offDisabled, 2, 2);
    grid->addWidget(radio, 2, 3);
    // Shares its parent with the checked radio button, so the two exclude each other and this one
    // stays off.
    grid->addWidget(new QRadioButton("Radio off"), 3, 0);
    // Column 4 is empty and takes up the spare width, which keeps the controls at their natural
    // size on the left.
    grid->setColumnStretch(4, 1);
    return box;
}

QGroupBox* inputs()
{
    auto* box = new QGroupBox("Inputs and labels");
    auto* grid = new QGridLayout(box);
    auto* header = new QLabel("Header label");
    header->setProperty("headerStyle", true);
    auto* compact = new QLabel("Compact label");
    compact->setProperty("compactStyle", true);
    auto* clickable = new zx::ClickableLabel;
    clickable->setText("<u>Clickable label</u>");
    auto* elided = new zx::ElidedLabel;
    elided->setText("/a/long/path/that/does/not/fit/into/the/label/at/all/file.txt");
    // Narrower than the path, so that the label has to shorten it.
    elided->setMaximumWidth(200);
    grid->addWidget(header, 0, 0);
    grid->addWidget(compact, 0, 1);
    grid->addWidget(clickable, 0, 2);
    grid->addWidget(elided, 0, 3);

    auto* combo = new QComboBox;
    combo->addItems({"Plain choice", "Other"});
    auto* flags = new zx::FlagComboBox;
    flags->setItems({"Active", "Complete", "Error"});
    // Two items are checked, to show how the closed box presents more than one choice.
    flags->setItemChecked(1);
    flags->setItemChecked(2);
    flags->setMinimumWidth(160);
    auto* headerCombo = new QComboBox;
    headerCombo->setProperty("headerStyle", true);
    headerCombo->addItem("Header combo");
    auto* disabledCombo = new QComboBox;
    disabledCombo->addItem("Disabled combo");
    disabledCombo->setEnabled(false);
    grid->addWidget(combo, 1, 0);
    grid->addWidget(flags, 1, 1);
    grid->addWidget(headerCombo, 1, 2);
    grid->addWidget(disabledCombo, 1, 3);

    auto* edit = new QLineEdit("Line edit");
    // The clear button appears while the field holds text, which is why the edit starts with some.
    edit->setClearButtonEnabled(true);
    auto* spin = new QSpinBox;
    spin->setValue(42);
    auto* progress = new QProgressBar;
    progress->setValue(60);
    // Has no text of its own: what it shows must come from the throbber attached to it.
    auto* throbberLabel = new QLabel;
    auto* throbber = new zx::Throbber(2, throbberLabel);
    throbber->attachLabel(throbberLabel);
    throbber->play();
    auto* smallLabel = new QLabel;
    auto* small = new zx::Throbber(0, smallLabel);
    small->attachLabel(smallLabel);
    small->play();
    grid->addWidget(edit, 2, 0);
    grid->addWidget(spin, 2, 1);
    grid->addWidget(progress, 2, 2);
    // Created without a parent; addLayout() below hands it to the grid, and the box becomes the
    // parent of both labels.
    auto* throbbers = new QHBoxLayout;
    throbbers->addWidget(throbberLabel);
    throbbers->addWidget(smallLabel);
    throbbers->addStretch();
    grid->addLayout(throbbers, 2, 3);
    return box;
}

QTreeView* table()
{
    auto* model = new QStandardItemModel(0, 3);
    model->setHorizontalHeaderLabels({"Name", "Size", "Status"});
    const char* rows[][3] = {{"reports", "12.4 M", "Complete"}, {"video.mov", "1.02 G", "Active"},
                             {"notes.txt", "4.1 K", "Error"}};
    for (const auto& row : rows) {
        QList<QStandardItem*> items;
        for (const char* text : row)
            items << new QStandardItem(text);
        model->appendRow(items);
    }
    // Gives "reports" a child row, so that the view draws an expander. This must happen before
    // sorting, while row 0 is still "reports".
    model->item(0)->appendRow(new QStandardItem("inside.pdf"));
    auto* view = new QTreeView;
    view->setModel(model);
    // setModel() does not take ownership, so the model is tied to the view's lifetime here.
    model->setParent(view);
    view->setSortingEnabled(true);
    // Sorting reorders the model's rows at once to "notes.txt", "reports", "video.mov". Row 1,
    // made current next, is therefore "reports" and not "video.mov".
    view->sortByColumn(0, Qt::AscendingOrder);
    view->setCurrentIndex(model->index(1, 0));
    // Keeps the layout from squeezing the table until its rows are cut off.
    view->setMinimumHeight(170);
    return view;
}

bool save(QWidget& window, const QString& path)
{
    // Runs the event loop for a moment, so that the window is laid out and painted and the
    // animations have started before the picture is taken.
    QTest::qWait(350);
    // grab() renders the widget itself and not the screen, so windows lying over it do not matter.
    // The image format follows from the file's extension.
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

// Returns 2 for a missing argument, 1 if a picture could not be written and 0 if both were saved.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: widgets_gallery <output folder>\n");
        return 2;
    }
    // Empty values select the dark variant and the smallest font size, so the first picture does
    // not depend on a user's stored settings.
    AppTheme::loadThemeSettings(QVariant(), QVariant());
    zx::Application app(argc, argv, QStringLiteral(VELMORANT_RESOURCES_DIR));
    // Comes before any widget is built, as the application icons are looked up by these resource
    // paths.
    QResource::registerResource(QStringLiteral(VELMORANT_RESOURCES_DIR "/velmorant.rc"));
    const QString output = QString::fromLocal8Bit(argv[1]);
    // Creates missing parent folders too and accepts an existing one. If it fails, save() reports
    // the file it cannot write.
    QDir().mkpath(output);

    // Declared after the application, so it is destroyed before it; widgets must not outlive the
    // application object.
    QWidget window;
    window.setWindowTitle("Widget gallery");
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(buttons());
    layout->addWidget(inputs());
    layout->addWidget(table());
    layout->addWidget(iconTable("Library icons: normal, hover, pressed, disabled", ":/zx/svg/", kIconNames,
                                int(std::size(kIconNames))));
    layout->addWidget(iconTable("Application icons", ":/application/", kApplicationIcons,
                                int(std::size(kApplicationIcons))));
    window.show();

    bool ok = save(window, output + "/gallery-dark.png");
    // Switches the same open window, so the second picture also shows whether the existing
    // controls and icons follow the change.
    app.applyTheme(AppTheme::Light);
    // The call stands on the right of &=, so the light picture is attempted even when the dark one
    // failed.
    ok &= save(window, output + "/gallery-light.png");
    return ok ? 0 : 1;
}
